// Where the overlay layers land on a picture that shows the video: the video
// view itself, the preview pane and the GIF frame. A layer rectangle, kept in
// the video view's superview's unflipped coordinates, is moved by minus the
// view's frame origin into the view, then mapped from the rectangle the
// video's picture takes in the view (the letterbox) onto the whole target
// picture: moved by minus that rectangle's origin and scaled by the target's
// size over its size. On the view itself the target shows the whole view, so
// the picture's rectangle there is the view's bounds.
#pragma once

#include "platform/Geometry.h"

#include <array>

struct LayerPlacement {
    platform::NSRect viewFrame;  // the video view's frame in its superview
    platform::NSRect picture;    // what the target shows, in the view's own coordinates
    double sx = 0.0;
    double sy = 0.0;
    bool valid = false;  // false when the picture has no area: nothing can be placed

    // The layer rectangle on the target.
    platform::NSRect place(const platform::NSRect& layerRect) const;
    // The four rectangles (below, above, left, right) that cover the target
    // outside the crop layer's rectangle.
    std::array<platform::NSRect, 4> cropMask(const platform::NSRect& cropLayerRect) const;
};

// The placement onto a target of width x height that shows the part
// `picture` (in the view's own coordinates; the bounds for the whole view) of
// a video view of that frame.
LayerPlacement PlaceLayers(const platform::NSRect& viewFrame, const platform::NSRect& picture,
                           double width, double height);

// The crop mask around a rectangle given in the coordinates of a picture of
// F's size (F's origin is not used), scaled by (sx, sy).
std::array<platform::NSRect, 4> CropMaskRects(const platform::NSRect& crop,
                                              const platform::NSRect& F, double sx, double sy);
