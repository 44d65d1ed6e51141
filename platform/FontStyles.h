// Fonts as the font panel names them: the family, style and size of the face
// a font resolves to, and which style of another family comes closest to a
// font. Main thread only (the font database).
#pragma once

#include <QFont>
#include <QString>

namespace platform {

// The face the font is drawn with, named as the font database names it: its
// family (an alias such as "Sans Serif" becomes the family behind it), its
// style ("Bold", "Book", "Condensed Italic" ...) and its size in points.
QFont FontAsNamed(const QFont& font);

// The family's style closest to the font's face: the same style name when
// the family has it, else the style with the same slant, then the same width
// (condensed or not), then the nearest weight. Empty when the family has no
// styles.
QString ClosestStyle(const QString& family, const QFont& font);

// The font of the family's style, with the size, underline and strike-out of
// `like` (its pixel size when it has one, else its point size).
QFont FontOfStyle(const QString& family, const QString& style, const QFont& like);

}  // namespace platform
