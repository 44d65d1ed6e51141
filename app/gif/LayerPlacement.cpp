// Placement of the overlay layers on the pictures that show the video view.
#include "app/gif/LayerPlacement.h"

#include <cmath>

using platform::NSMakeRect;
using platform::NSOffsetRect;
using platform::NSRect;

NSRect LayerPlacement::place(const NSRect& layerRect) const {
    if (!valid) return platform::NSZeroRect;
    return platform::ScaleRect(sx, sy,
                               NSOffsetRect(layerRect, -viewFrame.origin.x, -viewFrame.origin.y));
}

std::array<NSRect, 4> LayerPlacement::cropMask(const NSRect& cropLayerRect) const {
    return CropMaskRects(NSOffsetRect(cropLayerRect, -viewFrame.origin.x, -viewFrame.origin.y),
                         viewFrame, sx, sy);
}

LayerPlacement PlaceLayers(const NSRect& viewFrame, const NSRect& viewBounds, double width,
                           double height) {
    LayerPlacement placement;
    placement.viewFrame = viewFrame;
    const double w = viewBounds.size.width, h = viewBounds.size.height;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return placement;
    placement.sx = width / w;
    placement.sy = height / h;
    placement.valid = true;
    return placement;
}

std::array<NSRect, 4> CropMaskRects(const NSRect& crop, const NSRect& F, double sx, double sy) {
    const double x0 = crop.origin.x, y0 = crop.origin.y, w = crop.size.width, h = crop.size.height;
    const double x1 = x0 + w, y1 = y0 + h;
    return {NSMakeRect(0, 0, F.size.width * sx, y0 * sy),
            NSMakeRect(0, y1 * sy, F.size.width * sx, (F.size.height - y1) * sy),
            NSMakeRect(0, y0 * sy, x0 * sx, h * sy),
            NSMakeRect(x1 * sx, y0 * sy, (F.size.width - x1) * sx, h * sy)};
}
