// AC-3 stereo downmix.
#include "audio/ac3/Ac3Downmix.h"

#include <algorithm>

#include "audio/WideVectors.h"
#include "audio/ac3/Ac3Tables.h"

// Forced inlining compiles the one Downmix body separately inside DownmixBase and DownmixWide,
// each with that function's target options.
#define AC3_INLINE inline __attribute__((always_inline))

namespace ac3 {

namespace {

// Writes 256 stereo frames; mix(n, l, r) gives the unscaled pair. The mix
// keeps no state, so the loop runs over vectors.
template <typename Mix>
AC3_INLINE void Write(double g, int16_t* __restrict out, Mix mix) {
    // g already contains the factor 32767, so ToSample receives full-scale values.
    for (int n = 0; n < kBins; ++n) {
        double l, r;
        mix(n, l, r);
        out[2 * n] = ToSample(g * l);
        out[2 * n + 1] = ToSample(g * r);
    }
}

// The surround filter over the block's surround input.
template <typename Input>
AC3_INLINE void Filter(SurroundFilter& filter, double* __restrict sf, Input input) {
    // The input is gathered into a contiguous array so that Run can filter it in one pass. The
    // result goes to sf.
    double x[kBins];
    for (int n = 0; n < kBins; ++n) x[n] = input(n);
    filter.Run(x, sf, kBins);
}

AC3_INLINE void Downmix(const Bsi& bsi, const DownmixSettings& s, const double (*pcm)[kBins],
                        SurroundFilter& filter, int16_t* out) {
    // Example with the default gain 3: acmod 1 gives min(3, 1/0.7071) ≈ 1.4142, so a full-scale
    // mono sample becomes 0.7071 x 1.4142 ≈ 1, which is 32767. acmod 2 gives 1, and acmod 3 gives
    // 3.
    const double g = PathGain(s, bsi.acmod) * 32767.0;
    // Both levels are looked up for every acmod, even when the stream sent none. cmix is used only
    // in acmod 3, 5 and 7 without the filter, and in 3 always. smix is used only in 4 to 7 without
    // the filter.
    const double cmix = kCentreMix[bsi.cmixlev];
    const double smix = kSurroundMix[bsi.surmixlev];
    const bool f = s.surroundFilter;
    const double* __restrict c0 = pcm[0];
    const double* __restrict c1 = pcm[1];
    const double* __restrict c2 = pcm[2];
    const double* __restrict c3 = pcm[3];
    const double* __restrict c4 = pcm[4];
    const double* __restrict lfe = pcm[kLfe];
    // A 0/1 factor instead of a branch keeps the loop free of branches. The LFE is mixed only in
    // acmod 7.
    const double lfeOn = bsi.lfeon ? 1.0 : 0.0;
    double sf[kBins];
    switch (bsi.acmod) {
    case 0:
    case 1:
        // Only channel 0 is mixed, at 0.7071 on both sides. In acmod 0 the second channel is left
        // out.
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
            // The filtered surround is subtracted from the left and added to the right. It
            // replaces smix in this branch.
            Filter(filter, sf, [&](int n) { return c2[n]; });
            Write(g, out, [&](int n, double& l, double& r) {
                l = 0.5857 * c0[n] - 0.4143 * sf[n];
                r = 0.5857 * c1[n] + 0.4143 * sf[n];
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
            Filter(filter, sf, [&](int n) { return c3[n]; });
            Write(g, out, [&](int n, double& l, double& r) {
                l = 0.4143 * c0[n] + 0.2928 * (c1[n] - sf[n]);
                r = 0.4143 * c2[n] + 0.2928 * (c1[n] + sf[n]);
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
            // The two surrounds are summed into one filtered signal, which then goes out of phase
            // to left and right.
            Filter(filter, sf, [&](int n) { return c2[n] + c3[n]; });
            Write(g, out, [&](int n, double& l, double& r) {
                l = 0.4143 * c0[n] - 0.2928 * sf[n];
                r = 0.4143 * c1[n] + 0.2928 * sf[n];
            });
        } else {
            Write(g, out, [&](int n, double& l, double& r) {
                l = 0.4143 * c0[n] + smix * c2[n];
                r = 0.4143 * c1[n] + smix * c3[n];
            });
        }
        break;
    // acmod has 3 bits, so this branch is reached only for 7.
    default:  // 7: L C R Ls Rs, the LFE added to the centre when present
        if (f) {
            Filter(filter, sf, [&](int n) { return c3[n] + c4[n]; });
            Write(g, out, [&](int n, double& l, double& r) {
                const double c = c1[n] + lfeOn * lfe[n];
                // The filtered branch uses its own weights: 0.3204 for the fronts and 0.2265 for
                // centre and surround.
                l = 0.3204 * c0[n] + 0.2265 * (c - sf[n]);
                r = 0.3204 * c2[n] + 0.2265 * (c + sf[n]);
            });
        } else {
            Write(g, out, [&](int n, double& l, double& r) {
                const double c = c1[n] + lfeOn * lfe[n];
                l = 0.4143 * c0[n] + cmix * c + smix * c3[n];
                r = 0.4143 * c2[n] + cmix * c + smix * c4[n];
            });
        }
        break;
    }
}

void DownmixBase(const Bsi& bsi, const DownmixSettings& s, const double (*pcm)[kBins],
                 SurroundFilter& filter, int16_t* out) {
    Downmix(bsi, s, pcm, filter, out);
}

#if LOOPSMITH_WIDE_VECTORS
// This build is the same code as DownmixBase, compiled with the wide target options, so the values
// agree.
LOOPSMITH_WIDE_TARGET void DownmixWide(const Bsi& bsi, const DownmixSettings& s,
                                       const double (*pcm)[kBins], SurroundFilter& filter,
                                       int16_t* out) {
    Downmix(bsi, s, pcm, filter, out);
}
#endif

}  // namespace

double PathGain(const DownmixSettings& s, int acmod) {
    // Any gain other than the default, or any acmod above 2, uses the gain unchanged. For example,
    // gain 2 on acmod 1 gives 2.
    if (s.gain != DownmixSettings::kDefaultGain || acmod > 2) return s.gain;
    // 2/0 passes its channels as they are, 1/0 and 1+1 at 0.7071.
    return std::min(s.gain, acmod == 2 ? 1.0 : 1.0 / 0.7071);
}

void ac3_downmix(const Bsi& bsi, const DownmixSettings& s, const double (*pcm)[kBins],
                 SurroundFilter& filter, int16_t* out, bool wide) {
#if LOOPSMITH_WIDE_VECTORS
    // The wide flag has effect only in builds with LOOPSMITH_WIDE_VECTORS; otherwise it is
    // ignored.
    if (wide) return DownmixWide(bsi, s, pcm, filter, out);
#else
    (void)wide;
#endif
    DownmixBase(bsi, s, pcm, filter, out);
}

}  // namespace ac3
