// The 8x8 integer inverse DCT of the video decoder.
#pragma once

#include <cstdint>

namespace dvdvideo {

// Transforms one block of 64 coefficients (raster order) in place; the
// results are clipped to [-256, 255].
void idct_8x8(int16_t* block);

// The same transform when only the rows in rowMask (bit r: row r) and the
// columns in columnMask (bit c: column c) can hold non-zero coefficients;
// the result is identical.
void idct_8x8_rows(int16_t* block, unsigned rowMask, unsigned columnMask = 0xFF);

// The transform written to 8x8 samples at dst (rows stride apart): put
// stores 128 + value, add adds the value to what dst holds; both clamp to
// [0, 255] and clear the block.
void idct_put(int16_t* block, unsigned rowMask, unsigned columnMask, uint8_t* dst, int stride);
void idct_add(int16_t* block, unsigned rowMask, unsigned columnMask, uint8_t* dst, int stride);

}  // namespace dvdvideo
