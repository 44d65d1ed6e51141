// AC-3 inverse transform over complex FFTs.
#include "audio/ac3/Ac3Imdct.h"

#include <cmath>
#include <utility>

namespace ac3 {

namespace {
constexpr double kPi = 3.14159265358979323846;

unsigned Reverse(unsigned v, int bits) {
    unsigned r = 0;
    for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}
}  // namespace

Imdct::Imdct() {
    const int n = 512;
    for (int k = 0; k < 128; ++k) {
        m_cos1[k] = -std::cos(2 * kPi * (8 * k + 1) / (8.0 * n));
        m_sin1[k] = -std::sin(2 * kPi * (8 * k + 1) / (8.0 * n));
    }
    for (int k = 0; k < 64; ++k) {
        m_cos2[k] = -std::cos(2 * kPi * (8 * k + 1) / (4.0 * n));
        m_sin2[k] = -std::sin(2 * kPi * (8 * k + 1) / (4.0 * n));
        m_twRe[k] = std::cos(2 * kPi * k / 128.0);
        m_twIm[k] = std::sin(2 * kPi * k / 128.0);
    }
    for (unsigned i = 0; i < 128; ++i) m_rev128[i] = (unsigned char)Reverse(i, 7);
    for (unsigned i = 0; i < 64; ++i) m_rev64[i] = (unsigned char)Reverse(i, 6);
}

void Imdct::Fft(double* re, double* im, int bits) const {
    const int size = 1 << bits;
    const unsigned char* rev = bits == 7 ? m_rev128 : m_rev64;
    for (int i = 0; i < size; ++i) {
        const int j = rev[i];
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const int twStep0 = 128 / size;  // twiddles are of 128 points
    for (int len = 2; len <= size; len <<= 1) {
        const int half = len >> 1;
        const int step = twStep0 * (size / len);
        for (int base = 0; base < size; base += len) {
            for (int k = 0; k < half; ++k) {
                const double wr = m_twRe[k * step], wi = m_twIm[k * step];
                const int a = base + k, b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

void Imdct::Long(const double* X, double* x) const {
    double re[128], im[128];
    for (int k = 0; k < 128; ++k) {
        const double a = X[255 - 2 * k], b = X[2 * k];
        re[k] = a * m_cos1[k] - b * m_sin1[k];
        im[k] = b * m_cos1[k] + a * m_sin1[k];
    }
    Fft(re, im, 7);
    double yr[128], yi[128];
    for (int n = 0; n < 128; ++n) {
        yr[n] = re[n] * m_cos1[n] - im[n] * m_sin1[n];
        yi[n] = im[n] * m_cos1[n] + re[n] * m_sin1[n];
    }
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

void Imdct::Short(const double* X, double* x) const {
    double yr[2][64], yi[2][64];
    for (int t = 0; t < 2; ++t) {
        double re[64], im[64];
        for (int k = 0; k < 64; ++k) {
            const double a = X[2 * (127 - 2 * k) + t], b = X[2 * (2 * k) + t];
            re[k] = a * m_cos2[k] - b * m_sin2[k];
            im[k] = b * m_cos2[k] + a * m_sin2[k];
        }
        Fft(re, im, 6);
        for (int n = 0; n < 64; ++n) {
            yr[t][n] = re[n] * m_cos2[n] - im[n] * m_sin2[n];
            yi[t][n] = im[n] * m_cos2[n] + re[n] * m_sin2[n];
        }
    }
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

}  // namespace ac3
