// Font faces by family and style.
#include "platform/FontStyles.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <cstdlib>
#include <limits>

namespace platform {

namespace {

// The width a style name gives its faces; empty for the normal width.
QString WidthOf(const QString& style) {
    // The widths are tried in order and the first one the style contains wins. "Semi Condensed"
    // gives "condensed", and "Extra Expanded" gives "expanded".
    static const QStringList kWidths{QStringLiteral("Condensed"), QStringLiteral("Narrow"),
                                     QStringLiteral("Compressed"), QStringLiteral("Expanded"),
                                     QStringLiteral("Extended")};
    for (const QString& w : kWidths)
        if (style.contains(w, Qt::CaseInsensitive)) return w.toLower();
    return QString();
}

}  // namespace

QFont FontAsNamed(const QFont& font) {
    // QFontInfo describes the face that was actually matched, which is how an alias family becomes
    // the real family.
    const QFontInfo face(font);
    QFont named(face.family());
    named.setStyleName(face.styleName());
    named.setWeight(static_cast<QFont::Weight>(face.weight()));
    named.setItalic(face.italic());
    // Falls back to 12 points when the face reports no positive point size.
    named.setPointSizeF(face.pointSizeF() > 0 ? face.pointSizeF() : 12.0);
    named.setUnderline(font.underline());
    named.setStrikeOut(font.strikeOut());
    return named;
}

QString ClosestStyle(const QString& family, const QFont& font) {
    const QFontInfo face(font);
    const QString name = face.styleName();
    const QString width = WidthOf(name);
    const QStringList styles = QFontDatabase::styles(family);
    // An exact style name wins before any costs are compared.
    if (styles.contains(name)) return name;
    QString best;
    int bestCost = std::numeric_limits<int>::max();
    for (const QString& style : styles) {
        const QFont candidate = QFontDatabase::font(family, style, 12);
        // Slant outweighs width, and width outweighs weight. Take a Bold Italic face at 700:
        // "Italic" (400, italic) costs 300, while "Bold" (700, upright) costs 10000, so "Italic"
        // is chosen.
        const int cost = (candidate.italic() != face.italic() ? 10000 : 0) +
                         (WidthOf(style) != width ? 1000 : 0) +
                         std::abs(static_cast<int>(candidate.weight()) - face.weight());
        // The strict comparison keeps the first style on ties, in the order the database lists
        // them.
        if (cost < bestCost) bestCost = cost, best = style;
    }
    return best;
}

QFont FontOfStyle(const QString& family, const QString& style, const QFont& like) {
    // The size 12 is only used for the lookup. It is replaced below, and stays only when like has
    // neither a pixel size nor a point size.
    QFont font = QFontDatabase::font(family, style, 12);
    font.setFamily(family);
    font.setStyleName(style);
    // The pixel size is checked first because a font sized in pixels reports a point size of -1.
    if (like.pixelSize() > 0)
        font.setPixelSize(like.pixelSize());
    else if (like.pointSizeF() > 0)
        font.setPointSizeF(like.pointSizeF());
    font.setUnderline(like.underline());
    font.setStrikeOut(like.strikeOut());
    return font;
}

}  // namespace platform
