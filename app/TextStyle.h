// The text layer's field styled from its attributed text: the font and the
// text and background colours put on the field in a way its style sheet
// keeps, and the text described for the log.
#pragma once

#include "platform/Text.h"

#include <QString>

class QLineEdit;

// Puts the text's font and colours on the field; colours that are not set
// leave the field's own.
void ApplyTextStyle(QLineEdit* field, const platform::AttributedString& text);
// "text{font; colour; background}" for the log.
QString DescribeAttributedString(const platform::AttributedString& text);
