// AC-3 exponent unpacking.
#include "audio/ac3/Ac3Exponents.h"

#include <cstring>

namespace ac3 {

namespace {

bool UnpackSlot(const AudioBlock& b, int slot, int8_t* exp) {
    const int strategy = b.expstr[slot];
    // Strategies 1, 2 and 3 repeat each exponent 1, 2 or 4 times.
    const int groupSize = 1 << (strategy - 1);
    // Clearing the whole row leaves bins outside the slot's range at 0.
    std::memset(exp, 0, kBins);
    int bin = b.start[slot];
    int value = b.absexp[slot];
    if (slot == kCpl)
        value <<= 1;  // a reference only, not the exponent of a bin
    else
        exp[bin++] = int8_t(value);
    for (int g = 0; g < b.ngrps[slot]; ++g) {
        const int code = b.expgrp[slot][g];
        if (code > 124) return false;
        // Each code packs three differences, each offset by 2. Example: code 62 gives 2, 2, 2, so
        // all three steps are 0. Code 124 gives 4, 4, 4, each +2, and code 0 gives three steps of
        // -2.
        const int diffs[3] = {code / 25, (code % 25) / 5, code % 5};
        for (int d : diffs) {
            value += d - 2;
            if (value < 0 || value > 24) return false;
            // The bin < kBins bound keeps a long group run inside the row.
            for (int j = 0; j < groupSize && bin < kBins; ++j) exp[bin++] = int8_t(value);
        }
    }
    return true;
}

}  // namespace

bool ac3_unpack_exponents(const Bsi& bsi, const AudioBlock& b, ChannelArrays& a) {
    for (int ch = 0; ch < bsi.nfchans; ++ch) {
        // A slot with kReuse keeps the exponents left in a.exp by an earlier block.
        if (b.expstr[ch] != kReuse && !UnpackSlot(b, ch, a.exp[ch])) return false;
    }
    if (b.cplinu && b.expstr[kCpl] != kReuse && !UnpackSlot(b, kCpl, a.exp[kCpl])) return false;
    if (bsi.lfeon && b.expstr[kLfe] != kReuse && !UnpackSlot(b, kLfe, a.exp[kLfe])) return false;
    return true;
}

}  // namespace ac3
