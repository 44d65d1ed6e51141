// Scan orders, default quantiser matrix and the non-linear quantiser scale.
#pragma once

#include <cstdint>

namespace dvdvideo {

// Raster position of each scan index.
extern const uint8_t kZigZagScan[64];
extern const uint8_t kAlternateScan[64];
// Default intra quantiser matrix, raster order.
extern const uint8_t kDefaultIntraMatrix[64];
// Quantiser scale of each quantiser_scale_code with q_scale_type 1.
extern const uint8_t kNonLinearQuantiserScale[32];

}  // namespace dvdvideo
