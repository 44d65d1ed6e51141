// Button pictures drawn with QPainter.
#include "app/InterfaceIcons.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kTone(230, 232, 236);
const QColor kAccent(255, 149, 0);

QPainterPath Triangle(double x0, double y0, double x1, double y1, bool right) {
  QPainterPath path;
  if (right) {
    path.moveTo(x0, y0);
    path.lineTo(x1, (y0 + y1) / 2);
    path.lineTo(x0, y1);
  } else {
    path.moveTo(x1, y0);
    path.lineTo(x0, (y0 + y1) / 2);
    path.lineTo(x1, y1);
  }
  path.closeSubpath();
  return path;
}

void Draw(QPainter& p, InterfaceIcon icon, double s) {
  const double u = s / 20.0;  // drawn on a 20-unit grid
  p.scale(u, u);
  QPen line(kTone, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (icon) {
    case InterfaceIcon::Open: {
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      QPainterPath folder;
      folder.moveTo(2, 16);
      folder.lineTo(2, 4);
      folder.lineTo(7.5, 4);
      folder.lineTo(9.5, 6);
      folder.lineTo(17, 6);
      folder.lineTo(17, 8.5);
      p.drawPath(folder);
      QPainterPath front;
      front.moveTo(2, 16);
      front.lineTo(5, 8.5);
      front.lineTo(19, 8.5);
      front.lineTo(16, 16);
      front.closeSubpath();
      p.drawPath(front);
      break;
    }
    case InterfaceIcon::Crop:
      p.setPen(line);
      p.drawPolyline(QPolygonF({QPointF(5, 1.5), QPointF(5, 15), QPointF(18.5, 15)}));
      p.drawPolyline(QPolygonF({QPointF(1.5, 5), QPointF(15, 5), QPointF(15, 18.5)}));
      break;
    case InterfaceIcon::Text: {
      QFont font;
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
      p.drawRoundedRect(QRectF(2, 3.5, 16, 13), 2, 2);
      p.setPen(Qt::NoPen);
      p.setBrush(kTone);
      p.drawEllipse(QPointF(13.5, 7.5), 1.8, 1.8);
      p.drawPath([] {
        QPainterPath hill;
        hill.moveTo(3.5, 15);
        hill.lineTo(8, 9);
        hill.lineTo(11.5, 13);
        hill.lineTo(13.5, 11);
        hill.lineTo(16.5, 15);
        hill.closeSubpath();
        return hill;
      }());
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
      p.drawRect(QRectF(2.5, 5, 2, 10));
      p.drawPath(Triangle(4.5, 5, 11, 15, false));
      p.drawPath(Triangle(11, 5, 17.5, 15, false));
      break;
    case InterfaceIcon::StepForward:
      p.setPen(Qt::NoPen);
      p.setBrush(kTone);
      p.drawPath(Triangle(2.5, 5, 9, 15, true));
      p.drawPath(Triangle(9, 5, 15.5, 15, true));
      p.drawRect(QRectF(15.5, 5, 2, 10));
      break;
    case InterfaceIcon::MarkStart:
      p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(5, 3), QPointF(5, 17), QPointF(9, 17)}));
      p.setPen(Qt::NoPen);
      p.setBrush(kTone);
      p.drawPath(Triangle(9, 6.5, 16, 13.5, true));
      break;
    case InterfaceIcon::MarkEnd:
      p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.drawPolyline(QPolygonF({QPointF(11, 3), QPointF(15, 3), QPointF(15, 17), QPointF(11, 17)}));
      p.setPen(Qt::NoPen);
      p.setBrush(kTone);
      p.drawPath(Triangle(4, 6.5, 11, 13.5, false));
      break;
    case InterfaceIcon::PlaySelection:
      p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.drawPolyline(QPolygonF({QPointF(5, 3), QPointF(2, 3), QPointF(2, 17), QPointF(5, 17)}));
      p.drawPolyline(QPolygonF({QPointF(15, 3), QPointF(18, 3), QPointF(18, 17), QPointF(15, 17)}));
      p.setPen(Qt::NoPen);
      p.setBrush(kTone);
      p.drawPath(Triangle(7, 5, 14.5, 15, true));
      break;
    case InterfaceIcon::Done:
      p.setPen(QPen(kTone, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(3.5, 10.5), QPointF(8, 15), QPointF(16.5, 5)}));
      break;
    case InterfaceIcon::Remove:
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(3, 5), QPointF(17, 5));
      p.drawLine(QPointF(8, 5), QPointF(8.5, 2.5));
      p.drawLine(QPointF(8.5, 2.5), QPointF(11.5, 2.5));
      p.drawLine(QPointF(11.5, 2.5), QPointF(12, 5));
      p.drawPolyline(QPolygonF({QPointF(5, 5), QPointF(6, 17.5), QPointF(14, 17.5), QPointF(15, 5)}));
      p.drawLine(QPointF(8.5, 8), QPointF(8.8, 14.5));
      p.drawLine(QPointF(11.5, 8), QPointF(11.2, 14.5));
      break;
  }
}

}  // namespace

QIcon MakeInterfaceIcon(InterfaceIcon icon, int size) {
  QIcon result;
  for (const int scale : {1, 2}) {
    QPixmap pixmap(size * scale, size * scale);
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
  curve.moveTo(44, 62);
  curve.cubicTo(40, 40, 28, 26, 16, 14);
  p.drawPath(curve);
  QPainterPath head;
  head.moveTo(8, 6);
  head.lineTo(26, 10);
  head.lineTo(12, 24);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawPath(head);
  p.setFont(font);
  p.setPen(kTone);
  p.drawText(QRectF(20, 68, width - 20, 24), Qt::AlignLeft | Qt::AlignVCenter, text);
  return pixmap;
}
