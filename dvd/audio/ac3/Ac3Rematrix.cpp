// AC-3 rematrixing (acmod 2).
#include "audio/ac3/Ac3Rematrix.h"

#include <algorithm>

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

void ac3_rematrix(const AudioBlock& b, ChannelArrays& a) {
    // limit starts at the last bin that both channels code. With coupling, cplbegf sets the band
    // count (0 gives 2 bands, 1 or 2 give 3, more give 4) and caps limit. For example, cplbegf 2
    // gives 3 bands and a limit of 60.
    int bands = 4;
    int limit = std::min(b.end[0], b.end[1]) - 1;
    if (b.cplinu) {
        bands = b.cplbegf == 0 ? 2 : b.cplbegf <= 2 ? 3 : 4;
        limit = std::min(limit, 12 * b.cplbegf + 36);
    }
    for (int r = 0; r < bands; ++r) {
        if (!b.rematflg[r]) continue;
        const int last = std::min(kRematrixBands[r][1], limit);
        for (int bin = kRematrixBands[r][0]; bin <= last; ++bin) {
            const double l = a.coef[0][bin], rr = a.coef[1][bin];
            a.coef[0][bin] = l + rr;
            a.coef[1][bin] = l - rr;
        }
    }
}

}  // namespace ac3
