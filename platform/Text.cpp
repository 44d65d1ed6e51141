// Styled text of text fields.
#include "platform/Text.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPalette>

namespace platform {

// Measures styled text, draws it, and moves it between an AttributedString and a QLineEdit.
// drawAtPoint converts the box from size() with RectToQt, then draws the baseline one ascent below
// the top of the converted box.
NSSize AttributedString::size() const {
    const QFontMetricsF metrics(font);
    // Empty text has zero width but keeps the font's line height, so even an empty box is one line
    // tall.
    return NSMakeSize(string.isEmpty() ? 0.0 : metrics.horizontalAdvance(string), metrics.height());
}

void AttributedString::drawAtPoint(QPainter& painter, const NSPoint& point,
                                   double viewHeight) const {
    const NSSize box = size();
    const QRectF area = RectToQt(NSMakeRect(point.x, point.y, box.width, box.height), viewHeight);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Text with zero width fills no background, even when a background colour is set.
    if (backgroundColor.isValid() && box.width > 0) painter.fillRect(area, backgroundColor);
    painter.setFont(font);
    painter.setPen(foregroundColor.isValid() ? foregroundColor : QColor(Qt::black));
    painter.drawText(QPointF(area.left(), area.top() + QFontMetricsF(font).ascent()), string);
    painter.restore();
}

AttributedString AttributedStringValue(const QLineEdit* field) {
    AttributedString text;
    if (field == nullptr) return text;
    const QPalette palette = field->palette();
    text.string = field->text();
    text.font = field->font();
    text.foregroundColor = palette.color(QPalette::Active, QPalette::Text);
    // Base counts as a background only when it is set on the field's own palette. Otherwise the
    // colour stays invalid, so copying the text back leaves the field's base alone.
    if (palette.isBrushSet(QPalette::Active, QPalette::Base))
        text.backgroundColor = palette.color(QPalette::Active, QPalette::Base);
    return text;
}

void SetAttributedStringValue(QLineEdit* field, const AttributedString& text) {
    if (field == nullptr) return;
    field->setText(text.string);
    field->setFont(text.font);
    QPalette palette = field->palette();
    // An invalid colour leaves that role of the field's palette unchanged.
    if (text.foregroundColor.isValid()) palette.setColor(QPalette::Text, text.foregroundColor);
    if (text.backgroundColor.isValid()) palette.setColor(QPalette::Base, text.backgroundColor);
    field->setPalette(palette);
}

}  // namespace platform
