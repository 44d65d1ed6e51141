// Styled text of a text field: its characters with one font, one text colour
// and, when one was set, a background colour; its size on one line; and
// drawing it in unflipped coordinates (for the text layer's picture).
#pragma once

#include "platform/Geometry.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

class QLineEdit;

namespace platform {

struct AttributedString {
    QString string;
    QFont font;
    QColor foregroundColor;  // invalid: drawn in black
    QColor backgroundColor;  // invalid: no background

    qsizetype length() const { return string.size(); }
    // Width and line height of the text in its font.
    NSSize size() const;
    // Draws the text with the bottom-left corner of its box at the point, over
    // its background colour when it has one.
    void drawAtPoint(QPainter& painter, const NSPoint& point, double viewHeight) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;
};

// The field's text with its font, text colour and, when the field was given
// one, its background colour.
AttributedString AttributedStringValue(const QLineEdit* field);
// Puts the text into the field with its font and colours; colours that are
// not set leave the field's own.
void SetAttributedStringValue(QLineEdit* field, const AttributedString& text);

}  // namespace platform
