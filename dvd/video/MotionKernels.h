// Prediction kernels of motion compensation: one block copied or averaged
// from a reference at whole and half sample positions.
#pragma once

#include <cstdint>

namespace dvdvideo {

// Parameters of one kernel call. src points at the block's source sample,
// dst at its destination sample; both advance by stride per row.
struct PredictionBlock {
    const uint8_t* src;
    uint8_t* dst;
    int srcStride;
    int dstStride;
    int width;  // 16 (luma) or 8 (chroma); other widths run the generic loop
    int height;
    int halfX;    // horizontal half-sample flag (dx & 1)
    int halfY;    // vertical half-sample flag (dy & 1)
    int average;  // 0 write, 1 average with what dst holds
};

// Runs the kernel that halfY | halfX << 1 | average << 2 selects.
void RunPredictionKernel(const PredictionBlock& p);

}  // namespace dvdvideo
