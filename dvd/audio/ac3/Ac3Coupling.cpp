// AC-3 channel coupling.
#include "audio/ac3/Ac3Coupling.h"

#include <cmath>

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

double CouplingCoordinate(int cplcoexp, int cplcomant, int mstrcplco) {
    // When cplcoexp is 15 the mantissa is taken as it stands; otherwise a leading 1 is put above
    // its 4 bits. Example: exponent 0, mantissa 0, master 0 gives 16 x 1024 = 16384, then 16384 x
    // 2^-15 = 0.5, times 8 = 4.
    const double c = cplcoexp == 15 ? cplcomant * 2048.0 : (cplcomant + 16) * 1024.0;
    return std::ldexp(c, -(15 + cplcoexp + 3 * mstrcplco)) * 8.0;
}

void ac3_decouple(const Bsi& bsi, const AudioBlock& b, ChannelArrays& a, Dither& dither) {
    if (!b.cplinu) return;
    for (int ch = 0; ch < bsi.nfchans; ++ch) {
        if (!b.chincpl[ch]) continue;
        int band = -1;
        for (int sub = 0; sub < b.ncplsubnd; ++sub) {
            // A new band starts at subband 0 and at every subband whose cplbndstrc is 0. For
            // example, cplbndstrc {x,1,0} puts subbands 0 and 1 in band 0 and subband 2 in band 1.
            if (sub == 0 || !b.cplbndstrc[sub]) ++band;
            double co =
                CouplingCoordinate(b.cplcoexp[ch][band], b.cplcomant[ch][band], b.mstrcplco[ch]);
            if (bsi.acmod == 2 && ch == 1 && b.phsflginu && b.phsflg[band]) co = -co;
            // Each subband covers 12 bins counted from cplstrtmant.
            const int first = b.cplstrtmant + 12 * sub;
            for (int bin = first; bin < first + 12; ++bin) {
                double m = a.cplmant[bin];
                // A bap of 0 means no mantissa was sent, so the bin gets a dither value or
                // silence.
                if (a.bap[kCpl][bin] == 0) m = b.dithflag[ch] ? double(dither.Next()) : 0.0;
                a.coef[ch][bin] = m * kExpScale[a.exp[kCpl][bin]] * co;
            }
        }
    }
}

}  // namespace ac3
