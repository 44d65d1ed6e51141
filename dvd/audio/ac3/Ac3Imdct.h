// Inverse transform of AC-3: the 512-point transform of a long block and the
// pair of 256-point transforms of a switched block, by 128- and 64-point
// complex FFTs with precomputed twiddles and bit reversal, and the same
// transforms with the window and overlap-add done in their last pass.
#pragma once

namespace ac3 {

class Imdct {
public:
    // wide: use the 256-bit vector build where the processor has one (the
    // result is the same to the bit; false forces the baseline build).
    explicit Imdct(bool wide = true);

    // x[n] = -sum_k X[k] cos(2pi/2048 (2n+1)(2k+1) + pi/4 (2k+1)), n < 512, k < 256.
    void Long(const double* coef, double* out) const;
    // Even coefficients feed the first 256-point transform (out[0..255]),
    // odd ones the second (out[256..511]), each
    // x[n] = -sum_k X[k] cos(2pi/1024 (2n+1)(2k+1) + pi/4 (2k+1)(1+a)), a = -1, +1.
    void Short(const double* coef, double* out) const;

    // The transform x of the block, then pcm[n] = 2 (x[n] w[n] + d[n]) for
    // n < 256, and d becomes x[256 + n] w[255 - n]. delay holds d (256
    // values, all 0 at the start) in an order of the transform's own.
    void LongOverlap(const double* coef, double* delay, double* pcm) const;
    void ShortOverlap(const double* coef, double* delay, double* pcm) const;

    bool Wide() const { return m_wide; }

    // Constant tables of one transform object.
    struct Tables {
        double cos1[128], sin1[128];  // pre- and post-twiddle of the long transform
        double cos2[64], sin2[64];    // the same for the short transforms
        // Twiddles e^{+j 2pi k / len} of the stages len = 8..128, one run per
        // stage (len / 2 values), at offset len / 2 - 4.
        double twRe[124], twIm[124];
        unsigned char rev128[128], rev64[64];
        // The window in the order the overlap pass reads it, signs and the
        // factor 2 folded in: [half][output even, odd, delay even, odd][n].
        double win[2][4][64];
    };

private:
    bool m_wide;
    Tables m_t;
};

}  // namespace ac3
