// The 8x8 integer inverse DCT of the video decoder.
#pragma once

#include <cstdint>

namespace dvdvideo {

// Transforms one block of 64 coefficients (raster order) in place; the
// results are clipped to [-256, 255].
void idct_8x8(int16_t* block);

}  // namespace dvdvideo
