// AC-3 block consistency check.
#include "audio/ac3/Ac3Sanity.h"

namespace ac3 {

bool ac3_sanity_check(const Bsi& bsi, const AudioBlock& b, const ChannelArrays& a) {
    // Every one of the seven slots, LFE and coupling included, is checked in bins 253 to 255.
    for (int bin = 253; bin < kBins; ++bin) {
        for (int s = 0; s < kSlots; ++s) {
            if (a.exp[s][bin] != 0 || a.bap[s][bin] != 0) return false;
        }
        if (a.cplmant[bin] != 0.0) return false;
    }
    for (int ch = 0; ch < bsi.nfchans; ++ch) {
        // Coupled channels are exempt from the bandwidth code limit.
        if (!b.chincpl[ch] && b.chbwcod[ch] > 60) return false;
    }
    return true;
}

}  // namespace ac3
