// Inverse transform of AC-3: the 512-point transform of a long block and the
// pair of 256-point transforms of a switched block, by 128- and 64-point
// complex FFTs with precomputed twiddles and bit reversal. The output is the
// block's 512 time samples before the window.
#pragma once

namespace ac3 {

class Imdct {
public:
    Imdct();

    // x[n] = -sum_k X[k] cos(2pi/2048 (2n+1)(2k+1) + pi/4 (2k+1)), n < 512, k < 256.
    void Long(const double* coef, double* out) const;
    // Even coefficients feed the first 256-point transform (out[0..255]),
    // odd ones the second (out[256..511]), each
    // x[n] = -sum_k X[k] cos(2pi/1024 (2n+1)(2k+1) + pi/4 (2k+1)(1+a)), a = -1, +1.
    void Short(const double* coef, double* out) const;

private:
    // In-place inverse complex FFT (e^{+j}) of 2^bits points.
    void Fft(double* re, double* im, int bits) const;

    double m_cos1[128], m_sin1[128];   // pre- and post-twiddle of the long transform
    double m_cos2[64], m_sin2[64];     // the same for the short transforms
    double m_twRe[64], m_twIm[64];     // e^{+j 2pi k / 128}
    unsigned char m_rev128[128], m_rev64[64];
};

}  // namespace ac3
