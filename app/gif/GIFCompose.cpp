// Compositing of the overlay layers onto a decoded frame, and the crop.
#include "app/gif/GIFCompose.h"

#include "app/gif/LayerPlacement.h"
#include "platform/Images.h"
#include "platform/SystemLog.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using platform::NSRect;

namespace {

bool HasSize(const NSRect& r) {
    return std::isfinite(r.size.width) && std::isfinite(r.size.height) && r.size.width > 0 &&
           r.size.height > 0;
}

// Maps rectangles from the video view's superview into the frame image, using the view's frame and
// the picture's rectangle inside the view.
LayerPlacement PlacementInFrame(const GIFSnapshot& s, double frameWidth, double frameHeight) {
    return PlaceLayers(s.viewFrame, s.pictureInView(), frameWidth, frameHeight);
}

// Layers being edited are never drawn, nor is any layer type other than watermark or text; those
// two need a non-null picture.
bool Drawable(const GIFLayer& layer) {
    if (layer.isEditing) return false;
    if (layer.type == GIFLayer::Watermark) return !layer.watermark.isNull();
    if (layer.type == GIFLayer::Text) return !layer.textImage.isNull();
    return false;
}

// Builds the log text, e.g. "(1e:rect; 2:rect)": the type, "e" while the layer is being edited,
// and the text rectangle for text layers, else the layer rectangle.
QString LayerList(const GIFSnapshot& s) {
    QStringList parts;
    for (const GIFLayer& l : s.layers)
        parts << QStringLiteral("%1%2:%3").arg(l.type).arg(
            l.isEditing ? QStringLiteral("e") : QString(),
            l.type == GIFLayer::Text ? l.textRect : l.rect);
    return QStringLiteral("(") + parts.join(QStringLiteral("; ")) + QStringLiteral(")");
}

}  // namespace

NSRect GIFLayerRectInFrame(const NSRect& layerRect, const GIFSnapshot& snapshot, double frameWidth,
                           double frameHeight) {
    return PlacementInFrame(snapshot, frameWidth, frameHeight).place(layerRect);
}

QImage ImageWithEffects(const QImage& frameImage, double width, double height,
                        const GIFSnapshot& snapshot) {
    // A NaN size fails `!(width >= 1)` too; the 65535 cap keeps the int casts below in range.
    if (frameImage.isNull() || !(width >= 1) || !(height >= 1) || width > 65535 || height > 65535)
        return QImage();
    const int W = static_cast<int>(width), H = static_cast<int>(height);
    const double fw = frameImage.width(), fh = frameImage.height();
    const LayerPlacement placement = PlacementInFrame(snapshot, fw, fh);
    platform::SystemLog("%s,%s,%f,%f", qPrintable(LayerList(snapshot)),
                        qPrintable(platform::NSStringFromRect(snapshot.viewFrame)), placement.sx,
                        placement.sy);

    // The layers, painted onto a copy of the frame.
    QImage canvas = frameImage;
    // Each crop layer overwrites this pointer, so the last one in the list wins; it points into
    // snapshot.layers.
    const GIFLayer* crop = nullptr;
    // With no valid placement, no layer is drawn and no crop is found, so the whole frame is kept.
    if (placement.valid) {
        QPainter painter;
        for (const GIFLayer& layer : snapshot.layers) {
            if (layer.type == GIFLayer::Crop) {
                crop = &layer;
                continue;
            }
            if (!Drawable(layer)) continue;
            // The RGB32 copy and the painter start only at the first drawable layer; with none,
            // the canvas stays the frame image as given.
            if (!painter.isActive()) {
                canvas = frameImage.convertToFormat(QImage::Format_RGB32);
                if (canvas.isNull() || !painter.begin(&canvas)) return QImage();
            }
            const bool text = layer.type == GIFLayer::Text;
            const NSRect dest = placement.place(text ? layer.textRectValue() : layer.rectValue());
            // Rectangles are unflipped, so the frame height is passed along with the destination.
            platform::DrawImageInRect(painter, text ? layer.textImage : layer.watermark, dest, fh);
        }
    }

    // The part of the frame that is kept.
    const NSRect whole = platform::NSMakeRect(0, 0, fw, fh);
    NSRect source = whole;
    if (crop != nullptr) {
        const NSRect r = crop->rectValue();
        // The zero rectangle stands for "no crop" and keeps the whole frame.
        if (r != platform::NSZeroRect) source = placement.place(r);
    }
    // Nothing to crop or scale: the canvas is returned as it is, only made RGB32.
    if (source == whole && W == canvas.width() && H == canvas.height())
        return canvas.convertToFormat(QImage::Format_RGB32);

    QImage out(W, H, QImage::Format_RGB32);
    if (out.isNull()) return QImage();
    out.fill(Qt::black);
    // A crop of no area, or one that is not finite, leaves the output all black.
    if (!HasSize(source)) return out;
    // Only what lies inside the frame is drawn, at its place in the stretch.
    const double x0 = std::max(source.origin.x, 0.0), y0 = std::max(source.origin.y, 0.0);
    const double x1 = std::min(source.origin.x + source.size.width, fw);
    const double y1 = std::min(source.origin.y + source.size.height, fh);
    if (!(x1 > x0) || !(y1 > y0)) return out;
    // E.g. frame 100 wide, source x −20 width 120, W 240: x0 0, x1 100, kx 2, so dest starts at x
    // 40 and is 200 wide, leaving 40 black columns on the left.
    const double kx = W / source.size.width, ky = H / source.size.height;
    const NSRect inside = platform::NSMakeRect(x0, y0, x1 - x0, y1 - y0);
    const NSRect dest = platform::NSMakeRect(
        (x0 - source.origin.x) * kx, (y0 - source.origin.y) * ky, (x1 - x0) * kx, (y1 - y0) * ky);
    QPainter painter(&out);
    platform::DrawImageInRectFromRect(painter, canvas, dest, inside, H);
    return out;
}
