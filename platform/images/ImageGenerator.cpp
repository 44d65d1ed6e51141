// Draws the application's pictures into a folder at build time:
//   platform-imagegen <folder> <name>...
// Every name must be one of the pictures below; the format follows the
// name's extension.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// Shared colours: the accent fills the play mark, the drag button's dot, the broken link's strokes
// and the timeline band; the dark one strokes the links; the light one draws the photo frame and
// the speaker.
const QColor kAccent(255, 149, 0);
const QColor kDark(40, 44, 52);
const QColor kLight(236, 238, 242);

// Opaque pictures get RGB32 filled with black, which their drawing then covers completely. All
// others get premultiplied ARGB filled with transparent, so any pixel left undrawn stays
// see-through in the PNG or TIFF written.
QImage Canvas(int w, int h, bool opaque = false) {
    QImage image(w, h, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
    return image;
}

// PreviewBackground and TimelineBand skip this, because they fill whole-pixel rectangles only.
void Smooth(QPainter& p) { p.setRenderHint(QPainter::Antialiasing, true); }

// A 640 × 480 opaque picture, written as JPEG: a dark vertical gradient, a film strip with holes
// along both edges, four frames and an accent triangle.
QImage StartImage() {
    QImage image = Canvas(640, 480, true);
    QPainter p(&image);
    Smooth(p);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(32, 36, 48));
    sky.setColorAt(1, QColor(12, 14, 20));
    p.fillRect(image.rect(), sky);
    // A film strip across the middle.
    const QRectF strip(60, 150, 520, 180);
    p.fillRect(strip, QColor(22, 22, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 74, 86));
    // Holes every 28 from x = 72 while x < 570: 72, 100, … 548, so 18 per row. The top row sits at
    // y 158 and the bottom row at 312, both inside the strip's 150..330.
    for (int x = 72; x < 570; x += 28) {
        p.drawRoundedRect(QRectF(x, 158, 14, 10), 2, 2);
        p.drawRoundedRect(QRectF(x, 312, 14, 10), 2, 2);
    }
    p.setBrush(QColor(48, 52, 64));
    // Frames 112 wide, stepping 124, leave gaps of 12 and span x 78..562, inside the strip's
    // 60..580.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(78 + i * 124, 178, 112, 124));
    // The play mark.
    p.setBrush(kAccent);
    // The triangle's tip at (370, 240) lies on the strip's vertical centre, 150 + 180 / 2.
    QPainterPath play;
    play.moveTo(290, 200);
    play.lineTo(370, 240);
    play.lineTo(290, 280);
    play.closeSubpath();
    p.drawPath(play);
    return image;
}

QImage PreviewBackground() {
    QImage image = Canvas(400, 300, true);
    QPainter p(&image);
    // x and y are multiples of 20, so (x + y) / 20 changes parity from square to square. For
    // example, (0, 0) gives 0 and the lighter grey, and (20, 0) gives 1 and the darker grey. That
    // makes a checkerboard of 20 × 15 squares.
    for (int y = 0; y < 300; y += 20)
        for (int x = 0; x < 400; x += 20)
            p.fillRect(x, y, 20, 20, ((x + y) / 20) % 2 ? QColor(58, 60, 66) : QColor(72, 74, 80));
    return image;
}

// A chain of two rounded links, joined or pulled apart.
QImage Link(bool broken) {
    QImage image = Canvas(20, 20);
    QPainter p(&image);
    Smooth(p);
    QPen pen(kDark, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Each rectangle is moved from the centre (10, 10) by ±gap on both axes, then rotated by -45
    // degrees. Along the rotated x axis the first spans -8.5..1.5 and the second -1.5..8.5, so
    // when joined they overlap by 3 around the centre.
    const double gap = broken ? 2.5 : 0.0;
    p.save();
    p.translate(10 - gap, 10 - gap);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-8.5, -3.2, 10, 6.4), 3.2, 3.2);
    p.restore();
    p.save();
    p.translate(10 + gap, 10 + gap);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-1.5, -3.2, 10, 6.4), 3.2, 3.2);
    p.restore();
    // Four short accent strokes, two near the top-right corner and two near the bottom-left.
    if (broken) {
        p.setPen(QPen(kAccent, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 3), QPointF(14.5, 1));
        p.drawLine(QPointF(17, 7), QPointF(19, 5.5));
        p.drawLine(QPointF(3, 13), QPointF(1, 14.5));
        p.drawLine(QPointF(7, 17), QPointF(5.5, 19));
    }
    return image;
}

QImage SelectBox() {
    QImage image = Canvas(24, 44);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(QColor(24, 26, 30), 1));
    p.setBrush(QColor(64, 68, 78));
    // The 0.5 offset puts the 1-pixel outline on pixel centres. A radius of 11.5, half the 23
    // width, makes both ends semicircles.
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 43), 11.5, 11.5);
    return image;
}

QImage SelectButton() {
    QImage image = Canvas(20, 20);
    QPainter p(&image);
    Smooth(p);
    // The highlight centre (8, 7) sits up and left of the circle's centre (10, 10), so the white
    // shades off toward the lower right.
    QRadialGradient knob(QPointF(8, 7), 11);
    knob.setColorAt(0, Qt::white);
    knob.setColorAt(1, QColor(196, 200, 208));
    p.setPen(QPen(QColor(90, 94, 104), 1));
    p.setBrush(knob);
    p.drawEllipse(QRectF(1, 1, 18, 18));
    return image;
}

QImage DragButton() {
    QImage image = Canvas(16, 16);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // A 5-pixel accent dot centred at (8, 8), the same centre as the 12-pixel white ring.
    p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    return image;
}

// Parts of a horizontal track 6 high: rounded caps and a plain middle.
QImage TrackPart(int w, int roundSide) {
    // roundSide picks the shape: negative rounds the left end, positive the right, zero draws a
    // plain block.
    QImage image = Canvas(w, 6);
    QPainter p(&image);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 32, 38));
    if (roundSide == 0) {
        p.drawRect(0, 0, w, 6);
    } else {
        QPainterPath path;
        // The rounded rectangle is 6 wider than the canvas. It starts at 0 for a left cap or -6
        // for a right cap, so its other rounded end falls off the canvas and that side stays
        // square. For example, TrackPart(5, -1) draws x 0..11 and keeps only 0..5. A radius of 3,
        // half the height, makes the cap a semicircle.
        path.addRoundedRect(QRectF(roundSide < 0 ? 0 : -6, 0, w + 6, 6), 3, 3);
        p.drawPath(path);
    }
    p.setBrush(QColor(255, 255, 255, 40));
    // A faint white top line. On caps it is 2 shorter and kept away from the rounded end: x 2..5
    // for the left cap, 0..3 for the right. On the middle piece it runs the full width.
    p.drawRect(QRectF(roundSide < 0 ? 2 : 0, 0, w - (roundSide != 0 ? 2 : 0), 1));
    return image;
}

// Parts of a vertical track 6 wide.
QImage VerticalTrackPart(int h, int roundSide) {
    QImage image = Canvas(6, h);
    QPainter p(&image);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 32, 38));
    if (roundSide == 0) {
        p.drawRect(0, 0, 6, h);
    } else {
        QPainterPath path;
        // The same off-canvas trick along y: negative rounds the top, positive the bottom. These
        // parts get no highlight line.
        path.addRoundedRect(QRectF(0, roundSide < 0 ? 0 : -6, 6, h + 6), 3, 3);
        p.drawPath(path);
    }
    return image;
}

// The playhead: a rounded grip over a thin line.
QImage TimelineButton() {
    QImage image = Canvas(13, 20);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(QColor(20, 20, 24), 1));
    p.setBrush(Qt::white);
    QPainterPath grip;
    // A five-sided grip pointing down to (6.5, 14). The 1.2-wide line below it runs from y 14 to
    // the bottom, under the tip.
    grip.moveTo(1.5, 1.5);
    grip.lineTo(11.5, 1.5);
    grip.lineTo(11.5, 9);
    grip.lineTo(6.5, 14);
    grip.lineTo(1.5, 9);
    grip.closeSubpath();
    p.drawPath(grip);
    p.fillRect(QRectF(6, 14, 1.2, 6), Qt::white);
    return image;
}

QImage TimelineBand() {
    QImage image = Canvas(4, 6);
    QPainter p(&image);
    p.fillRect(0, 0, 4, 6, kAccent);
    // The top row is 130% as light as the rest of the band.
    p.fillRect(0, 0, 4, 1, kAccent.lighter(130));
    return image;
}

// A small landscape picture: frame, sun and hills.
QImage Photo(int size) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    Smooth(p);
    // Everything is measured in m, so the drawing scales with size: m is 1 for 12 and 1.5 for 18.
    // For size 12 the frame is (1, 2, 10, 8), outlined with a pen of width 1.
    const double m = size / 12.0;
    const QRectF frame(m, 2 * m, size - 2 * m, size - 4 * m);
    p.setPen(QPen(kLight, m));
    p.setBrush(QColor(70, 120, 180));
    p.drawRect(frame);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 90));
    // A sun 2.5 m across, set in from the frame's top-right corner.
    p.drawEllipse(QRectF(frame.right() - 4 * m, frame.top() + m, 2.5 * m, 2.5 * m));
    p.setBrush(QColor(80, 160, 90));
    QPainterPath hills;
    hills.moveTo(frame.left(), frame.bottom());
    hills.lineTo(frame.left() + 3.5 * m, frame.top() + 4 * m);
    hills.lineTo(frame.left() + 6 * m, frame.bottom() - 2 * m);
    hills.lineTo(frame.left() + 8 * m, frame.top() + 5 * m);
    hills.lineTo(frame.right(), frame.bottom());
    hills.closeSubpath();
    p.drawPath(hills);
    return image;
}

QImage Speaker(int waves) {
    QImage image = Canvas(16, 16);
    QPainter p(&image);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kLight);
    QPainterPath body;
    body.moveTo(1, 6);
    body.lineTo(4, 6);
    body.lineTo(8, 2);
    body.lineTo(8, 14);
    body.lineTo(4, 10);
    body.lineTo(1, 10);
    body.closeSubpath();
    p.drawPath(body);
    p.setPen(QPen(kLight, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Arcs of radius 3, 5.5 and 8 around (8, 8). Angles are in sixteenths of a degree, so each arc
    // spans -45° to +45° and opens to the right. Speaker(1) draws only the smallest arc.
    for (int i = 0; i < waves; ++i) {
        const double r = 3.0 + 2.5 * i;
        p.drawArc(QRectF(8 - r, 8 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    return image;
}

// Each name is both the key accepted on the command line and the output file name; its extension
// picks the format. The map is built on the first call and shared after that.
const std::map<std::string, std::function<QImage()>>& Pictures() {
    static const std::map<std::string, std::function<QImage()>> pictures = {
        {"start_image.jpg", StartImage},
        {"preview_video_bg.png", PreviewBackground},
        {"link_break.png", [] { return Link(true); }},
        {"text_link.png", [] { return Link(false); }},
        {"select_box.png", SelectBox},
        {"select_button.png", SelectButton},
        {"drag_button.png", DragButton},
        {"slider_left.png", [] { return TrackPart(5, -1); }},
        {"slider_bg.png", [] { return TrackPart(4, 0); }},
        {"slider_right.png", [] { return TrackPart(5, 1); }},
        {"timeline_button.png", TimelineButton},
        {"timeline.png", TimelineBand},
        {"TexturedSliderTrackTop.tiff", [] { return VerticalTrackPart(5, -1); }},
        {"TexturedSliderTrackTopFill.tiff", [] { return VerticalTrackPart(4, 0); }},
        {"TexturedSliderTrackBottom.tiff", [] { return VerticalTrackPart(5, 1); }},
        {"TexturedSliderPhotoSmall.tif", [] { return Photo(12); }},
        {"TexturedSliderPhotoLarge.tif", [] { return Photo(18); }},
        {"TexturedSliderSpeakerQuiet.png", [] { return Speaker(1); }},
        {"TexturedSliderSpeakerLoud.png", [] { return Speaker(3); }},
    };
    return pictures;
}

QByteArray FormatFor(const QString& name) {
    // Case-insensitive, so "JPG" counts as well. jpg/jpeg give "jpeg" and tif/tiff give "tiff";
    // any other suffix is passed on lower-cased. For example, "TexturedSliderPhotoSmall.tif" gives
    // "tiff" and "link_break.png" gives "png".
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "jpeg";
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return "tiff";
    return suffix.toLatin1();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least a folder and one name are needed. Usage errors exit with 2, every other failure
    // with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <name>...\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder and any missing parents; it also succeeds when the folder already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // Names are handled in order. The first unknown name or failed write stops the run, and files
    // already written stay in place.
    for (int i = 2; i < argc; ++i) {
        // The lookup uses the raw argument bytes, while the file name goes through the local 8-bit
        // conversion.
        auto it = Pictures().find(argv[i]);
        if (it == Pictures().end()) {
            std::fprintf(stderr, "no picture is drawn for %s\n", argv[i]);
            return 1;
        }
        const QString name = QString::fromLocal8Bit(argv[i]);
        QImageWriter writer(folder.filePath(name), FormatFor(name));
        // JPEG is written at quality 90; every other format keeps the writer's default.
        if (FormatFor(name) == "jpeg") writer.setQuality(90);
        if (!writer.write(it->second())) {
            std::fprintf(stderr, "cannot write %s: %s\n", argv[i],
                         qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
