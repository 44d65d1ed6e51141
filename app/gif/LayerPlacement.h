// Where the overlay layers land on a picture that shows the video view:
// the video view itself, the preview pane and the GIF frame. A layer
// rectangle, kept in the video view's superview's unflipped coordinates,
// is moved by minus the view's frame origin and scaled by the picture's size
// over the view's bounds size.
#pragma once

#include "platform/Geometry.h"

#include <array>

struct LayerPlacement {
    platform::NSRect viewFrame;  // the video view's frame in its superview
    double sx = 0.0;
    double sy = 0.0;
    bool valid = false;  // false when the view has no area: nothing can be placed

    // The layer rectangle on the picture.
    platform::NSRect place(const platform::NSRect& layerRect) const;
    // The four rectangles (below, above, left, right) that cover the picture
    // outside the crop layer's rectangle.
    std::array<platform::NSRect, 4> cropMask(const platform::NSRect& cropLayerRect) const;
};

// The placement onto a picture of width x height showing a video view of
// that frame and bounds.
LayerPlacement PlaceLayers(const platform::NSRect& viewFrame, const platform::NSRect& viewBounds,
                           double width, double height);

// The crop mask around a rectangle given in the view's own coordinates, for a
// view of frame F, scaled by (sx, sy).
std::array<platform::NSRect, 4> CropMaskRects(const platform::NSRect& crop,
                                              const platform::NSRect& F, double sx, double sy);
