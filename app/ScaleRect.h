// Scaling a rectangle by two factors.
#pragma once

#include "platform/Geometry.h"

// (x · sx, y · sy, w · sx, h · sy).
inline platform::NSRect ScaleRect(double sx, double sy, const platform::NSRect& r) {
  return platform::NSMakeRect(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy);
}
