// Tables of MPEG-1/MPEG-2 LSF audio layers I and II (ISO/IEC 11172-3,
// ISO/IEC 13818-3): bitrates, sampling rates, layer II bit allocation,
// quantisation classes, scale factors and the synthesis window.
#pragma once

#include <cstdint>

namespace mpa {

// Bitrate in kbit/s by [lsf][layer - 1][bitrate index]; index 0 is free format.
extern const int kBitrates[2][3][15];
// Sampling rate in Hz by sampling index (MPEG-1; halved for LSF streams).
extern const int kSampleRates[3];

// One quantisation class of layer II (and, by its bit count, layer I).
struct QuantClass {
    int levels;    // number of steps
    double c;      // requantisation factor C of the standard
    double d;      // offset D of the standard
    bool grouped;  // three samples in one code word
    int bits;      // bits per code word (grouped) or per sample
};
inline constexpr int kQuantClassCount = 17;
extern const QuantClass kQuantClasses[kQuantClassCount];

// A layer II bit allocation table: for each subband below sblimit, the number
// of allocation bits and the quantisation class of every allocation value
// (-1 for allocation 0).
struct AllocTable {
    int sblimit;
    int nbal[32];
    int8_t quant[32][16];
};
enum AllocTableId { kAllocA = 0, kAllocB, kAllocC, kAllocD, kAllocLsf, kAllocTableCount };
const AllocTable& AllocationTable(AllocTableId id);

// Scale factor multipliers 2^(1 - i/3), i = 0..63 (63 is not allowed by the
// standard and continues the series).
const float* ScaleFactors();

// The 512 coefficients D[i] of the synthesis window.
const float* SynthesisWindow();
// The window in units of 2^-16 (D[i] * 65536), i = 0..256; the rest follows
// by D[512 - i] = -D[i] (D[i] for i a multiple of 64).
extern const int32_t kSynthesisWindowHalf[257];

}  // namespace mpa
