// Parametric bit allocation of AC-3: power spectral density, excitation,
// masking curve, delta bit allocation and the bit allocation pointers.
#pragma once

#include <cstdint>

#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// Parameters of one channel's allocation.
struct AllocationParams {
    int start = 0, end = 0;  // mantissa range [start, end)
    int fscod = 0;
    int sdecay = 0, fdecay = 0, sgain = 0, dbknee = 0, floor = 0, fgain = 0;
    int snroffset = 0;
    int fastleak = 0, slowleak = 0;  // initial leaks (coupling channel only)
    bool coupling = false;
    const DeltaAllocation* delta = nullptr;  // null for the LFE channel
};

// Computes the pointers bap[start..end) from the exponents; other entries are 0.
void AllocateChannel(const AllocationParams& p, const int8_t* exp, uint8_t* bap);

// Runs the allocation of each channel in use whose inputs the block changed
// (its exponents, or parameters shared by all); with every SNR offset 0 all
// pointers become 0.
void ac3_bit_allocate(const Bsi& bsi, int fscod, const AudioBlock& block, ChannelArrays& arrays);

}  // namespace ac3
