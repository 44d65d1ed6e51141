// The 8x8 integer inverse DCT of the video decoder.
#pragma once

#include <cstdint>

namespace dvdvideo {

// Transforms one block of 64 coefficients (raster order) in place; the
// results are clipped to [-256, 255].
void idct_8x8(int16_t* block);

// The same transform when only the rows in rowMask (bit r: row r) can hold
// non-zero coefficients; the result is identical.
void idct_8x8_rows(int16_t* block, unsigned rowMask);

}  // namespace dvdvideo
