// Button pictures drawn with QPainter.
#include "app/InterfaceIcons.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <initializer_list>

namespace {

// kTone is used for every stroke and fill except the trim brackets and the hint arrow's shaft and
// head, which use kAccent.
const QColor kTone(230, 232, 236);
const QColor kAccent(255, 149, 0);

// The outline through the points, closed back to the first unless asked not to.
QPainterPath Outline(std::initializer_list<QPointF> points, bool closed = true) {
    QPainterPath path;
    // Consecutive points are joined by straight lines; closeSubpath adds the edge back to the
    // first point.
    path.addPolygon(QPolygonF(points));
    if (closed) path.closeSubpath();
    return path;
}

// An isosceles triangle filling the box, with its tip at the vertical middle of the side it points
// to. For example, Triangle(5, 3, 17, 17, true) gives (5, 3), (17, 10), (5, 17).
QPainterPath Triangle(double x0, double y0, double x1, double y1, bool right) {
    const double middle = (y0 + y1) / 2;
    if (right) return Outline({{x0, y0}, {x1, middle}, {x0, y1}});
    return Outline({{x1, y0}, {x0, middle}, {x1, y1}});
}

// The trim buttons: square brackets in the accent colour and an arrow in
// the light tone.
void DrawTrimMark(QPainter& p, double bracketWidth, std::initializer_list<QPolygonF> brackets,
                  const QPainterPath& arrow) {
    // Square caps and miter joins keep the bracket corners square, unlike the rounded line pen
    // used by the other icons.
    p.setPen(QPen(kAccent, bracketWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    for (const QPolygonF& bracket : brackets) p.drawPolyline(bracket);
    // The pen is cleared before the fill, so the arrow gets no bracket-width outline.
    p.setPen(Qt::NoPen);
    p.setBrush(kTone);
    p.drawPath(arrow);
}

void Draw(QPainter& p, InterfaceIcon icon, double s) {
    // Every coordinate below lies on a 0–20 grid and is scaled to the pixmap. At size 20 and scale
    // 2, s is 40 and u is 2.
    const double u = s / 20.0;  // drawn on a 20-unit grid
    p.scale(u, u);
    // Pen widths scale with the painter as well, so this 1.8-unit line is 3.6 px wide at s 40.
    QPen line(kTone, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case InterfaceIcon::Open:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // The back of the folder is left open, because its lower edge would lie under the front.
        p.drawPath(
            Outline({{2, 16}, {2, 4}, {7.5, 4}, {9.5, 6}, {17, 6}, {17, 8.5}}, false));  // the back
        // The front of the folder is a closed slanted quadrilateral drawn over the back.
        p.drawPath(Outline({{2, 16}, {5, 8.5}, {19, 8.5}, {16, 16}}));  // the front
        break;
    case InterfaceIcon::Crop:
        p.setPen(line);
        // Two overlapping L shapes form the crop marks.
        p.drawPolyline(QPolygonF({QPointF(5, 1.5), QPointF(5, 15), QPointF(18.5, 15)}));
        p.drawPolyline(QPolygonF({QPointF(1.5, 5), QPointF(15, 5), QPointF(15, 18.5)}));
        break;
    case InterfaceIcon::Text: {
        QFont font;
        // The pixel size is in grid units too, because the font is drawn after the scale; it is 34
        // px at s 40.
        font.setPixelSize(17);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kTone);
        p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case InterfaceIcon::Watermark:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // A framed picture: an outlined rounded frame, then a filled sun and a filled mountain
        // outline with the pen off.
        p.drawRoundedRect(QRectF(2, 3.5, 16, 13), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kTone);
        p.drawEllipse(QPointF(13.5, 7.5), 1.8, 1.8);
        p.drawPath(Outline({{3.5, 15}, {8, 9}, {11.5, 13}, {13.5, 11}, {16.5, 15}}));
        break;
    case InterfaceIcon::Play:
        p.setPen(Qt::NoPen);
        p.setBrush(kTone);
        p.drawPath(Triangle(5, 3, 17, 17, true));
        break;
    case InterfaceIcon::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(kTone);
        p.drawRoundedRect(QRectF(4.5, 3, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(11.5, 3, 4, 14), 1, 1);
        break;
    case InterfaceIcon::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(kTone);
        p.drawRoundedRect(QRectF(4.5, 4.5, 11, 11), 1.5, 1.5);
        break;
    case InterfaceIcon::StepBack:
        p.setPen(Qt::NoPen);
        p.setBrush(kTone);
        // A bar at the left, followed by two left-pointing triangles that meet at x 11.
        p.drawRect(QRectF(2.5, 5, 2, 10));
        p.drawPath(Triangle(4.5, 5, 11, 15, false));
        p.drawPath(Triangle(11, 5, 17.5, 15, false));
        break;
    case InterfaceIcon::StepForward:
        p.setPen(Qt::NoPen);
        p.setBrush(kTone);
        // The mirror image of StepBack: two right-pointing triangles, then the bar at the right.
        p.drawPath(Triangle(2.5, 5, 9, 15, true));
        p.drawPath(Triangle(9, 5, 15.5, 15, true));
        p.drawRect(QRectF(15.5, 5, 2, 10));
        break;
    case InterfaceIcon::MarkStart:
        // A single bracket opening to the right, with a right-pointing arrow coming out of it.
        DrawTrimMark(p, 2.2,
                     {QPolygonF({QPointF(9, 3), QPointF(5, 3), QPointF(5, 17), QPointF(9, 17)})},
                     Triangle(9, 6.5, 16, 13.5, true));
        break;
    case InterfaceIcon::MarkEnd:
        // The mirror image of MarkStart: a bracket opening to the left, with the arrow pointing
        // left into it.
        DrawTrimMark(
            p, 2.2, {QPolygonF({QPointF(11, 3), QPointF(15, 3), QPointF(15, 17), QPointF(11, 17)})},
            Triangle(4, 6.5, 11, 13.5, false));
        break;
    case InterfaceIcon::PlaySelection:
        // Two thinner brackets enclose an arrow pointing right.
        DrawTrimMark(
            p, 2,
            {QPolygonF({QPointF(5, 3), QPointF(2, 3), QPointF(2, 17), QPointF(5, 17)}),
             QPolygonF({QPointF(15, 3), QPointF(18, 3), QPointF(18, 17), QPointF(15, 17)})},
            Triangle(7, 5, 14.5, 15, true));
        break;
    case InterfaceIcon::Done:
        // The tick uses a thicker pen than the other line icons.
        p.setPen(QPen(kTone, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3.5, 10.5), QPointF(8, 15), QPointF(16.5, 5)}));
        break;
    case InterfaceIcon::Remove:
        // A bin: lid line, handle, open-topped body and two ribs, all with the round line pen.
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(3, 5), QPointF(17, 5));
        p.drawLine(QPointF(8, 5), QPointF(8.5, 2.5));
        p.drawLine(QPointF(8.5, 2.5), QPointF(11.5, 2.5));
        p.drawLine(QPointF(11.5, 2.5), QPointF(12, 5));
        p.drawPolyline(
            QPolygonF({QPointF(5, 5), QPointF(6, 17.5), QPointF(14, 17.5), QPointF(15, 5)}));
        p.drawLine(QPointF(8.5, 8), QPointF(8.8, 14.5));
        p.drawLine(QPointF(11.5, 8), QPointF(11.2, 14.5));
        break;
    }
}

}  // namespace

QIcon MakeInterfaceIcon(InterfaceIcon icon, int size) {
    QIcon result;
    // A 1x and a 2x pixmap of the same drawing are added, so QIcon can pick the sharper one on
    // high-density screens.
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            Draw(p, icon, size * scale);
        }
        result.addPixmap(pixmap);
    }
    return result;
}

QPixmap MakeHintArrow(const QString& text) {
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text);
    // The width is the text plus a 40 px margin, never less than 120. Text 150 px wide gives 190.
    const int width = std::max(120, textWidth + 40);
    const int height = 96;
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A curved shaft from the text up to the head at the top left.
    QPen shaft(kAccent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(shaft);
    p.setBrush(Qt::NoBrush);
    QPainterPath curve;
    // The shaft runs from just above the text line, which starts at y 68, up to near the head at
    // the top left.
    curve.moveTo(44, 62);
    curve.cubicTo(40, 40, 28, 26, 16, 14);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The filled head is drawn after the shaft and covers its upper end.
    p.drawPath(Outline({{8, 6}, {26, 10}, {12, 24}}));
    p.setFont(font);
    p.setPen(kTone);
    // The text box spans x 20 to the right edge and y 68–92 inside the 96 px height.
    p.drawText(QRectF(20, 68, width - 20, 24), Qt::AlignLeft | Qt::AlignVCenter, text);
    return pixmap;
}
