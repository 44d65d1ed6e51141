// Images, pixel buffers and drawing in unflipped coordinates.
#include "platform/Images.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>

#include <algorithm>
#include <mutex>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this global function. It registers the
// compiled resource bundle.
static void InitPlatformImages() { Q_INIT_RESOURCE(platform_images); }

namespace platform {

QImage ImageNamed(const QString& name) {
    static std::once_flag once;
    // Registers the resources once, even when several threads call at the same time, before the
    // first load.
    std::call_once(once, InitPlatformImages);
    static std::mutex lock;
    static QHash<QString, QImage> cache;
    // The load also happens under the lock, so two threads asking for the same uncached name load
    // it only once.
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return it.value();
    QImage image;
    // Only plain file names in the resource folder are loaded. Empty names, or names containing
    // '/', give a null image.
    if (!name.isEmpty() && !name.contains(u'/'))
        image.load(QStringLiteral(":/loopsmith/images/") + name);
    // Failed loads are cached as null images too, so a missing name is never loaded a second time.
    cache.insert(name, image);
    return image;
}

namespace {

bool ValidRGB24(const void* buffer, int width, int height, int& bytesPerLine) {
    if (buffer == nullptr || width < 1 || height < 1) return false;
    // The cap (1 << 28) / 3 = 89478485 keeps width * 3 below 2^28, so the int multiplication
    // cannot overflow.
    if (width > (1 << 28) / 3) return false;
    // Zero means packed rows. A width of 10 gives 30 bytes per line, and longer, padded rows are
    // also accepted.
    if (bytesPerLine == 0) bytesPerLine = width * 3;
    return bytesPerLine >= width * 3;
}

}  // namespace

QImage ImageFromRGB24Buffer(uint8_t* buffer, int width, int height, int bytesPerLine) {
    if (!ValidRGB24(buffer, width, height, bytesPerLine)) return QImage();
    // This QImage constructor wraps the buffer without copying, so the buffer must outlive the
    // image. The non-const overload lets drawing write straight into it.
    return QImage(buffer, width, height, bytesPerLine, QImage::Format_RGB888);
}

QImage ImageFromRGB24Buffer(const uint8_t* buffer, int width, int height, int bytesPerLine) {
    if (!ValidRGB24(buffer, width, height, bytesPerLine)) return QImage();
    // With a const buffer, Qt copies the pixels before any write to the image, so the caller's
    // bytes stay read-only.
    return QImage(buffer, width, height, bytesPerLine, QImage::Format_RGB888);
}

QImage ImageCopiedFromRGB24Buffer(const uint8_t* buffer, int width, int height, int bytesPerLine) {
    // copy() makes an image of its own, so the buffer can be freed afterwards. Invalid input still
    // yields a null image.
    return ImageFromRGB24Buffer(buffer, width, height, bytesPerLine).copy();
}

QByteArray PNGRepresentation(const QImage& image) {
    if (image.isNull()) return QByteArray();
    QByteArray bytes;
    QBuffer device(&bytes);
    // The QBuffer writes into bytes. A null image, or a failed write, gives an empty array.
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "png");
    if (!writer.write(image)) return QByteArray();
    return bytes;
}

void DrawImageInRect(QPainter& painter, const QImage& image, const NSRect& dest, double viewHeight,
                     double opacity) {
    if (image.isNull()) return;
    // The source is the whole image.
    DrawImageInRectFromRect(painter, image, dest, NSMakeRect(0, 0, image.width(), image.height()),
                            viewHeight, opacity);
}

void DrawImageInRectFromRect(QPainter& painter, const QImage& image, const NSRect& dest,
                             const NSRect& source, double viewHeight, double opacity) {
    // An empty destination or source draws nothing.
    if (image.isNull() || dest.size.width <= 0 || dest.size.height <= 0 || source.size.width <= 0 ||
        source.size.height <= 0)
        return;
    // save and restore keep the caller's opacity, composition mode and hints.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(opacity);
    // Each rectangle is flipped against its own height: the destination against the view, and the
    // source against the image.
    painter.drawImage(RectToQt(dest, viewHeight), image, RectToQt(source, image.height()));
    painter.restore();
}

void FillRect(QPainter& painter, const NSRect& rect, const QColor& color, double viewHeight) {
    // A rectangle with no area is not filled.
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(RectToQt(rect, viewHeight), color);
    painter.restore();
}

void StrokeRect(QPainter& painter, const NSRect& rect, const QColor& color, double viewHeight) {
    // The outline is drawn with a 1-pixel pen and mitred joins, so its corners are square. No size
    // check is made.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen pen(color);
    pen.setWidthF(1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(RectToQt(rect, viewHeight));
    painter.restore();
}

void DrawThreePartImage(QPainter& painter, const NSRect& rect, const QImage& start,
                        const QImage& fill, const QImage& end, bool vertical, double opacity,
                        double viewHeight) {
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    if (w <= 0 || h <= 0) return;
    if (!vertical) {
        // The start cap gets its natural width first, and the end cap gets what is left. With w 30
        // and caps 20 wide, sw is 20 and ew 10, which leaves the fill 0 wide, so it is not drawn.
        const double sw = start.isNull() ? 0.0 : std::min<double>(start.width(), w);
        const double ew = end.isNull() ? 0.0 : std::min<double>(end.width(), w - sw);
        DrawImageInRect(painter, start, NSMakeRect(x, y, sw, h), viewHeight, opacity);
        DrawImageInRect(painter, fill, NSMakeRect(x + sw, y, w - sw - ew, h), viewHeight, opacity);
        DrawImageInRect(painter, end, NSMakeRect(x + w - ew, y, ew, h), viewHeight, opacity);
    } else {
        const double sh = start.isNull() ? 0.0 : std::min<double>(start.height(), h);
        const double eh = end.isNull() ? 0.0 : std::min<double>(end.height(), h - sh);
        // When vertical, the start cap sits at the top (the highest y in unflipped coordinates)
        // and the end cap at the bottom. Null caps take no room.
        DrawImageInRect(painter, start, NSMakeRect(x, y + h - sh, w, sh), viewHeight, opacity);
        DrawImageInRect(painter, fill, NSMakeRect(x, y + eh, w, h - sh - eh), viewHeight, opacity);
        DrawImageInRect(painter, end, NSMakeRect(x, y, w, eh), viewHeight, opacity);
    }
}

}  // namespace platform
