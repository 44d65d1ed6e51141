// Styling the text layer's field.
#include "app/TextStyle.h"

#include <QLineEdit>

namespace {
// All four components are written as 0–255 integers, alpha included.
QString Css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}
}  // namespace

// A null field is ignored. Colours missing from the text are taken from the field's current value,
// so the sheet keeps them. The font size is the pixel size when one is set, else points at 96 per
// inch, so 12 pt becomes 16 px.
void ApplyTextStyle(QLineEdit* field, const platform::AttributedString& text) {
    if (field == nullptr) return;
    const platform::AttributedString current = platform::AttributedStringValue(field);
    const QColor foreground =
        text.foregroundColor.isValid() ? text.foregroundColor : current.foregroundColor;
    const QColor background =
        text.backgroundColor.isValid() ? text.backgroundColor : current.backgroundColor;
    // The window's style sheet styles the field: a sheet of its own keeps the
    // chosen font and colours in force (and in its palette).
    QString sheet =
        QStringLiteral(
            "QLineEdit#%1 { font-family: \"%2\"; font-size: %3px; font-weight: %4; font-style: %5;")
            .arg(field->objectName(), text.font.family())
            .arg(text.font.pixelSize() > 0 ? text.font.pixelSize()
                                           : qRound(text.font.pointSizeF() * 96.0 / 72.0))
            .arg(text.font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"),
                 text.font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"));
    // An invalid colour adds no property, so the field keeps the one it inherits.
    if (foreground.isValid()) sheet += QStringLiteral(" color: %1;").arg(Css(foreground));
    if (background.isValid()) sheet += QStringLiteral(" background: %1;").arg(Css(background));
    sheet += QStringLiteral(" }");
    field->setStyleSheet(sheet);
    // The stored text carries the resolved colours, so a later read returns what the sheet shows.
    platform::AttributedString applied = text;
    applied.foregroundColor = foreground;
    applied.backgroundColor = background;
    platform::SetAttributedStringValue(field, applied);
}

// For opaque red text this gives e.g. "Hi{NSFont = "…"; NSColor = #ffff0000;}". A colour that is
// not set adds nothing.
QString DescribeAttributedString(const platform::AttributedString& text) {
    QString description =
        text.string + QStringLiteral("{NSFont = \"%1\";").arg(text.font.toString());
    if (text.foregroundColor.isValid())
        description +=
            QStringLiteral(" NSColor = %1;").arg(text.foregroundColor.name(QColor::HexArgb));
    if (text.backgroundColor.isValid())
        description += QStringLiteral(" NSBackgroundColor = %1;")
                           .arg(text.backgroundColor.name(QColor::HexArgb));
    return description + QStringLiteral("}");
}
