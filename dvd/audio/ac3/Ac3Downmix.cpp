// AC-3 stereo downmix.
#include "audio/ac3/Ac3Downmix.h"

#include <cmath>

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

int16_t ToSample(double value) {
    if (!(value > -32768.0)) return value != value ? 0 : -32768;  // NaN gives silence
    if (value >= 32767.0) return 32767;
    return int16_t(value);  // truncation toward zero
}

void ac3_downmix(const Bsi& bsi, const DownmixSettings& s, const double (*pcm)[kBins], SurroundFilter& filter,
                 int16_t* out) {
    const double g = s.gain * 32767.0;
    const double cmix = kCentreMix[bsi.cmixlev];
    const double smix = kSurroundMix[bsi.surmixlev];
    const bool f = s.surroundFilter;
    const bool lfe = bsi.lfeon != 0;
    for (int n = 0; n < kBins; ++n) {
        double l = 0.0, r = 0.0;
        switch (bsi.acmod) {
        case 0:
        case 1:
            l = r = 0.7071 * pcm[0][n];
            break;
        case 2:
            l = pcm[0][n];
            r = pcm[1][n];
            break;
        case 3:
            l = 0.4143 * pcm[0][n] + cmix * pcm[1][n];
            r = 0.4143 * pcm[2][n] + cmix * pcm[1][n];
            break;
        case 4:
            if (f) {
                const double sf = filter.Step(pcm[2][n]);
                l = 0.5857 * pcm[0][n] - 0.4143 * sf;
                r = 0.5857 * pcm[1][n] + 0.4143 * sf;
            } else {
                l = 0.4143 * pcm[0][n] + smix * pcm[2][n];
                r = 0.4143 * pcm[1][n] + smix * pcm[2][n];
            }
            break;
        case 5:
            if (f) {
                const double sf = filter.Step(pcm[3][n]);
                l = 0.4143 * pcm[0][n] + 0.2928 * (pcm[1][n] - sf);
                r = 0.4143 * pcm[2][n] + 0.2928 * (pcm[1][n] + sf);
            } else {
                l = 0.4143 * pcm[0][n] + cmix * pcm[1][n] + smix * pcm[3][n];
                r = 0.4143 * pcm[2][n] + cmix * pcm[1][n] + smix * pcm[3][n];
            }
            break;
        case 6:
            if (f) {
                const double sf = filter.Step(pcm[2][n] + pcm[3][n]);
                l = 0.4143 * pcm[0][n] - 0.2928 * sf;
                r = 0.4143 * pcm[1][n] + 0.2928 * sf;
            } else {
                l = 0.4143 * pcm[0][n] + smix * pcm[2][n];
                r = 0.4143 * pcm[1][n] + smix * pcm[3][n];
            }
            break;
        default: {  // 7: L, C, R, Ls, Rs
            const double c = pcm[1][n] + (lfe ? pcm[kLfe][n] : 0.0);
            if (f) {
                const double sf = filter.Step(pcm[3][n] + pcm[4][n]);
                l = 0.3204 * pcm[0][n] + 0.2265 * (c - sf);
                r = 0.3204 * pcm[2][n] + 0.2265 * (c + sf);
            } else {
                l = 0.4143 * pcm[0][n] + cmix * c + smix * pcm[3][n];
                r = 0.4143 * pcm[2][n] + cmix * c + smix * pcm[4][n];
            }
            break;
        }
        }
        out[2 * n] = ToSample(g * l);
        out[2 * n + 1] = ToSample(g * r);
    }
}

}  // namespace ac3
