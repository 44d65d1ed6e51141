// AC-3 stereo downmix.
#include "audio/ac3/Ac3Downmix.h"

#include <cmath>

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

namespace {

// Writes 256 stereo frames; mix(n, l, r) gives the unscaled pair.
template <typename Mix>
void Write(double g, int16_t* out, Mix mix) {
    for (int n = 0; n < kBins; ++n) {
        double l, r;
        mix(n, l, r);
        out[2 * n] = ToSample(g * l);
        out[2 * n + 1] = ToSample(g * r);
    }
}

}  // namespace

void ac3_downmix(const Bsi& bsi, const DownmixSettings& s, const double (*pcm)[kBins], SurroundFilter& filter,
                 int16_t* out) {
    const double g = s.gain * 32767.0;
    const double cmix = kCentreMix[bsi.cmixlev];
    const double smix = kSurroundMix[bsi.surmixlev];
    const bool f = s.surroundFilter;
    const double* c0 = pcm[0];
    const double* c1 = pcm[1];
    const double* c2 = pcm[2];
    const double* c3 = pcm[3];
    const double* c4 = pcm[4];
    const double* lfe = pcm[kLfe];
    const bool withLfe = bsi.lfeon != 0;
    switch (bsi.acmod) {
    case 0:
    case 1:
        Write(g, out, [&](int n, double& l, double& r) { l = r = 0.7071 * c0[n]; });
        break;
    case 2:
        Write(g, out, [&](int n, double& l, double& r) {
            l = c0[n];
            r = c1[n];
        });
        break;
    case 3:  // L C R
        Write(g, out, [&](int n, double& l, double& r) {
            l = 0.4143 * c0[n] + cmix * c1[n];
            r = 0.4143 * c2[n] + cmix * c1[n];
        });
        break;
    case 4:  // L R S
        if (f) {
            Write(g, out, [&](int n, double& l, double& r) {
                const double sf = filter.Step(c2[n]);
                l = 0.5857 * c0[n] - 0.4143 * sf;
                r = 0.5857 * c1[n] + 0.4143 * sf;
            });
        } else {
            Write(g, out, [&](int n, double& l, double& r) {
                l = 0.4143 * c0[n] + smix * c2[n];
                r = 0.4143 * c1[n] + smix * c2[n];
            });
        }
        break;
    case 5:  // L C R S
        if (f) {
            Write(g, out, [&](int n, double& l, double& r) {
                const double sf = filter.Step(c3[n]);
                l = 0.4143 * c0[n] + 0.2928 * (c1[n] - sf);
                r = 0.4143 * c2[n] + 0.2928 * (c1[n] + sf);
            });
        } else {
            Write(g, out, [&](int n, double& l, double& r) {
                l = 0.4143 * c0[n] + cmix * c1[n] + smix * c3[n];
                r = 0.4143 * c2[n] + cmix * c1[n] + smix * c3[n];
            });
        }
        break;
    case 6:  // L R Ls Rs
        if (f) {
            Write(g, out, [&](int n, double& l, double& r) {
                const double sf = filter.Step(c2[n] + c3[n]);
                l = 0.4143 * c0[n] - 0.2928 * sf;
                r = 0.4143 * c1[n] + 0.2928 * sf;
            });
        } else {
            Write(g, out, [&](int n, double& l, double& r) {
                l = 0.4143 * c0[n] + smix * c2[n];
                r = 0.4143 * c1[n] + smix * c3[n];
            });
        }
        break;
    default:  // 7: L C R Ls Rs, the LFE added to the centre when present
        if (f) {
            Write(g, out, [&](int n, double& l, double& r) {
                const double c = c1[n] + (withLfe ? lfe[n] : 0.0);
                const double sf = filter.Step(c3[n] + c4[n]);
                l = 0.3204 * c0[n] + 0.2265 * (c - sf);
                r = 0.3204 * c2[n] + 0.2265 * (c + sf);
            });
        } else {
            Write(g, out, [&](int n, double& l, double& r) {
                const double c = c1[n] + (withLfe ? lfe[n] : 0.0);
                l = 0.4143 * c0[n] + cmix * c + smix * c3[n];
                r = 0.4143 * c2[n] + cmix * c + smix * c4[n];
            });
        }
        break;
    }
}

}  // namespace ac3
