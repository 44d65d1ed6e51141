// One GIF frame from one decoded video frame and the overlay layers.
#pragma once

#include "app/gif/GIFSnapshot.h"
#include "platform/Geometry.h"

#include <QImage>

// The layer's rectangle (given in the video view's superview's coordinates)
// in the frame image, which holds the video's picture alone: moved by minus
// the view's frame origin and the picture's origin in the view, then scaled
// by frame size / picture size (LayerPlacement). Unflipped, origin at the
// frame's bottom left.
platform::NSRect GIFLayerRectInFrame(const platform::NSRect& layerRect, const GIFSnapshot& snapshot,
                                     double frameWidth, double frameHeight);

// The composed GIF frame, width x height (truncated to whole pixels), opaque:
// - the watermark and text layers that are not being edited are drawn onto
//   (a copy of) the frame image at their rectangles in the frame, in list
//   order, source-over; a text layer without a picture is left out;
// - the last crop layer in the list (also while it is being edited) gives
//   the part of the frame that is kept: its rectangle in the frame; without
//   one, the whole frame. That part is stretched over width x height.
// A crop rectangle reaching past the frame keeps only what lies inside it
// (black elsewhere); a crop of the zero rectangle keeps the whole frame, one
// of no area nothing (black). A picture without a size places no layer and
// keeps the whole frame. A null frame or a size below 1 x 1 gives a null
// image.
QImage ImageWithEffects(const QImage& frameImage, double width, double height,
                        const GIFSnapshot& snapshot);
