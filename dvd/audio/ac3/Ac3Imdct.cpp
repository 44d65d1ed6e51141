// AC-3 inverse transform over complex FFTs, with the window and overlap-add
// folded into its last pass. Each operation is built twice: for the baseline
// and, where available, for 256-bit vectors; both compute the same values.
#include "audio/ac3/Ac3Imdct.h"

#include <cmath>

#include "audio/WideVectors.h"
#include "audio/ac3/Ac3Tables.h"

#define AC3_INLINE inline __attribute__((always_inline))

namespace ac3 {

namespace {

using Tables = Imdct::Tables;

constexpr double kPi = 3.14159265358979323846;

unsigned Reverse(unsigned v, int bits) {
    unsigned r = 0;
    for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}

// In-place inverse complex FFT (e^{+j}) of Size points given in bit-reversed order.
template <int Size>
AC3_INLINE void Fft(const Tables& t, double* __restrict re, double* __restrict im) {
    // Stages of 2 and 4 points need no multiplications (twiddles 1 and j).
    for (int i = 0; i < Size; i += 4) {
        const double r0 = re[i] + re[i + 1], r1 = re[i] - re[i + 1];
        const double i0 = im[i] + im[i + 1], i1 = im[i] - im[i + 1];
        const double r2 = re[i + 2] + re[i + 3], r3 = re[i + 2] - re[i + 3];
        const double i2 = im[i + 2] + im[i + 3], i3 = im[i + 2] - im[i + 3];
        re[i] = r0 + r2;
        im[i] = i0 + i2;
        re[i + 2] = r0 - r2;
        im[i + 2] = i0 - i2;
        // j x (r3 + j i3) = -i3 + j r3
        re[i + 1] = r1 - i3;
        im[i + 1] = i1 + r3;
        re[i + 3] = r1 + i3;
        im[i + 3] = i1 - r3;
    }
    for (int len = 8; len <= Size; len <<= 1) {
        const int half = len >> 1;
        const double* twr = t.twRe + half - 4;
        const double* twi = t.twIm + half - 4;
        for (int base = 0; base < Size; base += len) {
            double* ar = re + base;
            double* ai = im + base;
            double* br = ar + half;
            double* bi = ai + half;
            for (int k = 0; k < half; ++k) {
                const double tr = br[k] * twr[k] - bi[k] * twi[k];
                const double ti = br[k] * twi[k] + bi[k] * twr[k];
                br[k] = ar[k] - tr;
                bi[k] = ai[k] - ti;
                ar[k] += tr;
                ai[k] += ti;
            }
        }
    }
}

// Pre-twiddle (into bit-reversed order), FFT and post-twiddle of the long transform.
AC3_INLINE void LongCore(const Tables& t, const double* __restrict X, double* __restrict yr,
                         double* __restrict yi) {
    double re[128], im[128];
    for (int k = 0; k < 128; ++k) {
        const double a = X[255 - 2 * k], b = X[2 * k];
        const int j = t.rev128[k];
        re[j] = a * t.cos1[k] - b * t.sin1[k];
        im[j] = b * t.cos1[k] + a * t.sin1[k];
    }
    Fft<128>(t, re, im);
    for (int n = 0; n < 128; ++n) {
        yr[n] = re[n] * t.cos1[n] - im[n] * t.sin1[n];
        yi[n] = im[n] * t.cos1[n] + re[n] * t.sin1[n];
    }
}

// The same for the two short transforms (s = 0 even, 1 odd coefficients).
AC3_INLINE void ShortCore(const Tables& t, const double* __restrict X, double (*__restrict yr)[64],
                          double (*__restrict yi)[64]) {
    for (int s = 0; s < 2; ++s) {
        double re[64], im[64];
        for (int k = 0; k < 64; ++k) {
            const double a = X[2 * (127 - 2 * k) + s], b = X[2 * (2 * k) + s];
            const int j = t.rev64[k];
            re[j] = a * t.cos2[k] - b * t.sin2[k];
            im[j] = b * t.cos2[k] + a * t.sin2[k];
        }
        Fft<64>(t, re, im);
        for (int n = 0; n < 64; ++n) {
            yr[s][n] = re[n] * t.cos2[n] - im[n] * t.sin2[n];
            yi[s][n] = im[n] * t.cos2[n] + re[n] * t.sin2[n];
        }
    }
}

// One half (128 samples) of the overlap pass, the window w of that half:
// pcm[2n] = d0 + w0 pe[n], pcm[2n+1] = d1 + w1 po[63-n], then
// d0 = w2 de[n], d1 = w3 dO[63-n]; d0 and d1 are delay[n] and delay[64+n].
AC3_INLINE void OverlapHalf(const double (*__restrict w)[64], const double* __restrict pe,
                            const double* __restrict po, const double* __restrict de,
                            const double* __restrict dO, double* __restrict delay,
                            double* __restrict pcm) {
    double* __restrict d0 = delay;
    double* __restrict d1 = delay + 64;
    for (int n = 0; n < 64; ++n) {
        const double even = d0[n] + w[0][n] * pe[n];
        const double odd = d1[n] + w[1][n] * po[63 - n];
        d0[n] = w[2][n] * de[n];
        d1[n] = w[3][n] * dO[63 - n];
        pcm[2 * n] = even;
        pcm[2 * n + 1] = odd;
    }
}

void RunLong(const Tables& t, const double* X, double* x) {
    double yr[128], yi[128];
    LongCore(t, X, yr, yi);
    for (int n = 0; n < 64; ++n) {
        x[2 * n] = -yi[64 + n];
        x[2 * n + 1] = yr[63 - n];
        x[128 + 2 * n] = -yr[n];
        x[128 + 2 * n + 1] = yi[127 - n];
        x[256 + 2 * n] = -yr[64 + n];
        x[256 + 2 * n + 1] = yi[63 - n];
        x[384 + 2 * n] = yi[n];
        x[384 + 2 * n + 1] = -yr[127 - n];
    }
}

void RunShort(const Tables& t, const double* X, double* x) {
    double yr[2][64], yi[2][64];
    ShortCore(t, X, yr, yi);
    for (int n = 0; n < 64; ++n) {
        x[2 * n] = -yi[0][n];
        x[2 * n + 1] = yr[0][63 - n];
        x[128 + 2 * n] = -yr[0][n];
        x[128 + 2 * n + 1] = yi[0][63 - n];
        x[256 + 2 * n] = -yr[1][n];
        x[256 + 2 * n + 1] = yi[1][63 - n];
        x[384 + 2 * n] = yi[1][n];
        x[384 + 2 * n + 1] = -yr[1][63 - n];
    }
}

// The sign of each term is in the window tables (see the constructor).
void RunLongOverlap(const Tables& t, const double* X, double* delay, double* pcm) {
    double yr[128], yi[128];
    LongCore(t, X, yr, yi);
    OverlapHalf(t.win[0], yi + 64, yr, yr + 64, yi, delay, pcm);
    OverlapHalf(t.win[1], yr, yi + 64, yi, yr + 64, delay + 128, pcm + 128);
}

void RunShortOverlap(const Tables& t, const double* X, double* delay, double* pcm) {
    double yr[2][64], yi[2][64];
    ShortCore(t, X, yr, yi);
    OverlapHalf(t.win[0], yi[0], yr[0], yr[1], yi[1], delay, pcm);
    OverlapHalf(t.win[1], yr[0], yi[0], yi[1], yr[1], delay + 128, pcm + 128);
}

#if LOOPSMITH_WIDE_VECTORS
LOOPSMITH_WIDE_TARGET void RunLongWide(const Tables& t, const double* X, double* x) {
    RunLong(t, X, x);
}
LOOPSMITH_WIDE_TARGET void RunShortWide(const Tables& t, const double* X, double* x) {
    RunShort(t, X, x);
}
LOOPSMITH_WIDE_TARGET void RunLongOverlapWide(const Tables& t, const double* X, double* delay,
                                              double* pcm) {
    RunLongOverlap(t, X, delay, pcm);
}
LOOPSMITH_WIDE_TARGET void RunShortOverlapWide(const Tables& t, const double* X, double* delay,
                                               double* pcm) {
    RunShortOverlap(t, X, delay, pcm);
}
#endif

}  // namespace

Imdct::Imdct(bool wide) : m_wide(wide && dvdaudio::WideVectorsAvailable()), m_t{} {
    const int n = 512;
    for (int k = 0; k < 128; ++k) {
        m_t.cos1[k] = -std::cos(2 * kPi * (8 * k + 1) / (8.0 * n));
        m_t.sin1[k] = -std::sin(2 * kPi * (8 * k + 1) / (8.0 * n));
    }
    for (int k = 0; k < 64; ++k) {
        m_t.cos2[k] = -std::cos(2 * kPi * (8 * k + 1) / (4.0 * n));
        m_t.sin2[k] = -std::sin(2 * kPi * (8 * k + 1) / (4.0 * n));
    }
    for (int len = 8; len <= 128; len <<= 1) {
        for (int k = 0; k < len / 2; ++k) {
            m_t.twRe[len / 2 - 4 + k] = std::cos(2 * kPi * k / len);
            m_t.twIm[len / 2 - 4 + k] = std::sin(2 * kPi * k / len);
        }
    }
    for (unsigned i = 0; i < 128; ++i) m_t.rev128[i] = (unsigned char)Reverse(i, 7);
    for (unsigned i = 0; i < 64; ++i) m_t.rev64[i] = (unsigned char)Reverse(i, 6);
    // Output samples 2n, 2n+1 of each half and the delay samples 256 + 2n,
    // 257 + 2n, with the signs of x in terms of the post-twiddled values and
    // the factor 2 of the output (exact, so the sums round as 2 (x w + d)).
    const double* w = Window();
    for (int i = 0; i < 64; ++i) {
        m_t.win[0][0][i] = -2.0 * w[2 * i];
        m_t.win[0][1][i] = 2.0 * w[2 * i + 1];
        m_t.win[0][2][i] = -2.0 * w[255 - 2 * i];
        m_t.win[0][3][i] = 2.0 * w[254 - 2 * i];
        m_t.win[1][0][i] = -2.0 * w[128 + 2 * i];
        m_t.win[1][1][i] = 2.0 * w[129 + 2 * i];
        m_t.win[1][2][i] = 2.0 * w[127 - 2 * i];
        m_t.win[1][3][i] = -2.0 * w[126 - 2 * i];
    }
}

#if LOOPSMITH_WIDE_VECTORS
#define AC3_DISPATCH(wide, base) \
    if (m_wide)                  \
        wide;                    \
    else                         \
        base
#else
#define AC3_DISPATCH(wide, base) base
#endif

void Imdct::Long(const double* X, double* x) const {
    AC3_DISPATCH(RunLongWide(m_t, X, x), RunLong(m_t, X, x));
}

void Imdct::Short(const double* X, double* x) const {
    AC3_DISPATCH(RunShortWide(m_t, X, x), RunShort(m_t, X, x));
}

void Imdct::LongOverlap(const double* X, double* delay, double* pcm) const {
    AC3_DISPATCH(RunLongOverlapWide(m_t, X, delay, pcm), RunLongOverlap(m_t, X, delay, pcm));
}

void Imdct::ShortOverlap(const double* X, double* delay, double* pcm) const {
    AC3_DISPATCH(RunShortOverlapWide(m_t, X, delay, pcm), RunShortOverlap(m_t, X, delay, pcm));
}

}  // namespace ac3
