// Styled text of a text field and its picture.
#include "platform/Text.h"

#include <QFontMetricsF>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The same QFont value serves both to set up the field and as the expected value, so the equality
// checks compare like with like.
QFont TestFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    return font;
}

TEST(AttributedString, ComesFromTheFieldAndGoesBack) {
    QLineEdit field;
    field.setText(QStringLiteral("Hello"));
    field.setFont(TestFont());
    // Text, font and colours are read from the widget. The foreground is valid because the field
    // supplies its own text colour.
    AttributedString text = AttributedStringValue(&field);
    EXPECT_EQ(text.string, QStringLiteral("Hello"));
    EXPECT_EQ(text.length(), 5);
    EXPECT_EQ(text.font, TestFont());
    EXPECT_TRUE(text.foregroundColor.isValid());
    EXPECT_FALSE(text.backgroundColor.isValid());  // the field was given none

    text.foregroundColor = Qt::red;
    text.backgroundColor = Qt::blue;
    QFont bigger = TestFont();
    bigger.setPixelSize(30);
    text.font = bigger;
    SetAttributedStringValue(&field, text);
    // After writing new colours and a bigger font, reading back gives an AttributedString equal to
    // the one written.
    EXPECT_EQ(AttributedStringValue(&field), text);

    // Colours left unset keep the field's.
    AttributedString plain;
    plain.string = QStringLiteral("x");
    plain.font = bigger;
    SetAttributedStringValue(&field, plain);
    // The red and blue expected here are those written by the earlier round trip. The invalid
    // colours in `plain` must not clear them.
    const AttributedString after = AttributedStringValue(&field);
    EXPECT_EQ(after.foregroundColor, QColor(Qt::red));
    EXPECT_EQ(after.backgroundColor, QColor(Qt::blue));
}

TEST(AttributedString, SizeIsTheTextsWidthAndLineHeight) {
    // size() is the string's horizontal advance by its font's line height, measured with
    // QFontMetricsF on the same font. An empty string measures 0 wide.
    AttributedString text{QStringLiteral("Loop"), TestFont(), {}, {}};
    const QFontMetricsF metrics(TestFont());
    EXPECT_DOUBLE_EQ(text.size().width, metrics.horizontalAdvance(QStringLiteral("Loop")));
    EXPECT_DOUBLE_EQ(text.size().height, metrics.height());
    AttributedString empty{QString(), TestFont(), {}, {}};
    EXPECT_EQ(empty.size().width, 0.0);
}

// The image is 20 px larger than the text box each way. Drawing at (0,0) with the image height as
// reference puts the box at the bottom left. That leaves a margin above and to the right that must
// stay transparent.
TEST(AttributedString, DrawnAtTheOriginItFillsTheBottomOfAnUnflippedImage) {
    AttributedString text{QStringLiteral("MMMM"), TestFont(), QColor(Qt::white), QColor(Qt::blue)};
    const NSSize box = text.size();
    QImage image(static_cast<int>(box.width) + 20, static_cast<int>(box.height) + 20,
                 QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        text.drawAtPoint(painter, NSMakePoint(0, 0), image.height());
    }
    // The background covers the text's box at the bottom left and nothing above.
    EXPECT_EQ(image.pixel(1, image.height() - 1), qRgb(0, 0, 255));
    // (1,5) lies in the top margin and (width−2, bottom row) in the right margin, both outside the
    // box.
    EXPECT_EQ(qAlpha(image.pixel(1, 5)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 2, image.height() - 1)), 0);
    // Some text pixels are white inside the box.
    int white = 0;
    // Rows from 20 down are the box, because the image is box height plus 20. White is counted
    // only there; more than 20 pixels shows the foreground colour was used for the glyphs.
    for (int y = 20; y < image.height(); ++y)
        for (int x = 0; x < static_cast<int>(box.width); ++x)
            if (image.pixel(x, y) == qRgb(255, 255, 255)) ++white;
    EXPECT_GT(white, 20);
}

}  // namespace
