// Placement of the overlay layers on the pictures that show the video.
#include "app/gif/LayerPlacement.h"

#include <cmath>

using platform::NSMakeRect;
using platform::NSOffsetRect;
using platform::NSRect;

namespace {

// The layer rectangle in the picture's own coordinates.
NSRect InPicture(const LayerPlacement& p, const NSRect& layerRect) {
    // Subtracting both origins moves the rectangle first from the superview into the view and then
    // into the picture. For example, a layer at (120, 80), a view frame at (20, 30) and a picture
    // at (0, 10) give (100, 40).
    return NSOffsetRect(layerRect, -p.viewFrame.origin.x - p.picture.origin.x,
                        -p.viewFrame.origin.y - p.picture.origin.y);
}

}  // namespace

NSRect LayerPlacement::place(const NSRect& layerRect) const {
    // When PlaceLayers found no usable picture, sx and sy were never set, so the zero rectangle
    // stands in for a scaled one.
    if (!valid) return platform::NSZeroRect;
    return platform::ScaleRect(sx, sy, InPicture(*this, layerRect));
}

// Unlike place, this does not check valid. It uses whatever scales PlaceLayers left, which are 0
// by default.
std::array<NSRect, 4> LayerPlacement::cropMask(const NSRect& cropLayerRect) const {
    // The picture is passed as F only for its size, because InPicture has already taken the crop
    // into the picture's coordinates.
    return CropMaskRects(InPicture(*this, cropLayerRect), picture, sx, sy);
}

LayerPlacement PlaceLayers(const NSRect& viewFrame, const NSRect& picture, double width,
                           double height) {
    LayerPlacement placement;
    placement.viewFrame = viewFrame;
    placement.picture = picture;
    const double w = picture.size.width, h = picture.size.height;
    // The negated comparisons also reject NaN sizes, because any comparison with NaN is false.
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(picture.origin.x) ||
        !std::isfinite(picture.origin.y) || !(w > 0) || !(h > 0))
        return placement;
    // For example, a 400-wide picture placed onto a 200-wide target gives sx = 0.5.
    placement.sx = width / w;
    placement.sy = height / h;
    placement.valid = true;
    return placement;
}

std::array<NSRect, 4> CropMaskRects(const NSRect& crop, const NSRect& F, double sx, double sy) {
    const double x0 = crop.origin.x, y0 = crop.origin.y, w = crop.size.width, h = crop.size.height;
    const double x1 = x0 + w, y1 = y0 + h;
    // The bands below and above span the full width; the left and right bands span only the crop's
    // height, so the corners are covered once. For example, with a 100x50 picture, a crop of
    // (10,5,30,20) and both scales at 2, the bands are (0,0,200,10), (0,50,200,50), (0,10,20,40)
    // and (80,10,120,40).
    return {NSMakeRect(0, 0, F.size.width * sx, y0 * sy),
            NSMakeRect(0, y1 * sy, F.size.width * sx, (F.size.height - y1) * sy),
            NSMakeRect(0, y0 * sy, x0 * sx, h * sy),
            NSMakeRect(x1 * sx, y0 * sy, (F.size.width - x1) * sx, h * sy)};
}
