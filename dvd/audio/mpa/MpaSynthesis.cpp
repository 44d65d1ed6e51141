// Polyphase synthesis filterbank (ISO/IEC 11172-3 subband synthesis), built
// for the baseline and, where available, for 256-bit vectors (same values).
#include "MpaSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "MpaTables.h"
#include "audio/WideVectors.h"

namespace mpa {

Synthesis::Synthesis(bool wide) : m_wide(wide && dvdaudio::WideVectorsAvailable()) {
    int at = 0;
    for (int n = 32; n >= 2; n /= 2)
        for (int k = 0; k < n / 2; ++k)
            m_twiddle[at++] = static_cast<float>(0.5 / std::cos((2 * k + 1) * M_PI / (2.0 * n)));
    Reset();
}

namespace {

// X[m] = sum_k x[k] cos(m (2k + 1) pi / 2N) by the even/odd split of the
// input: the even outputs are the transform of x[k] + x[N-1-k], the odd ones
// the sums of neighbours of the transform of the scaled differences.
template <int N>
void FastCosine(const float* x, float* out, const float* twiddle) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        float a[N / 2], b[N / 2], ca[N / 2], cb[N / 2];
        for (int k = 0; k < N / 2; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * twiddle[k];
        }
        FastCosine<N / 2>(a, ca, twiddle + N / 2);
        FastCosine<N / 2>(b, cb, twiddle + N / 2);
        for (int m = 0; m < N / 2 - 1; ++m) {
            out[2 * m] = ca[m];
            out[2 * m + 1] = cb[m] + cb[m + 1];
        }
        out[N - 2] = ca[N / 2 - 1];
        out[N - 1] = cb[N / 2 - 1];
    }
}

typedef float Float8 __attribute__((vector_size(32)));

// (By reference: a 32-byte vector return value would depend on the build's ABI.)
inline void Load8(Float8& v, const float* p) { std::memcpy(&v, p, sizeof(v)); }

typedef int Int8 __attribute__((vector_size(32)));

// Eight samples scaled to 16 bits, clamped, rounded to nearest with halves
// away from zero, written to out[0], out[stride], ...
inline void ToPcm(const Float8& sums, int16_t* out, int stride) {
    const Float8 lo = Float8{} - 32768.0f, hi = Float8{} + 32767.0f;
    Float8 v = sums * 32768.0f;
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
    v += v < 0.0f ? Float8{} - 0.5f : Float8{} + 0.5f;
    const Int8 n = __builtin_convertvector(v, Int8);  // toward zero
    for (int q = 0; q < 8; ++q) out[q * stride] = static_cast<int16_t>(n[q]);
}

}  // namespace

void Synthesis::Reset() {
    std::memset(m_v, 0, sizeof(m_v));
    m_slot[0] = m_slot[1] = 0;
}

void Synthesis::Run(int ch, const float subbands[32], int16_t* out, int stride) {
#if LOOPSMITH_WIDE_VECTORS
    if (m_wide) return RunWide(ch, subbands, out, stride);
#endif
    RunBase(ch, subbands, out, stride);
}

__attribute__((flatten)) void Synthesis::RunBase(int ch, const float subbands[32], int16_t* out,
                                                 int stride) {
    RunBody(ch, subbands, out, stride);
}

#if LOOPSMITH_WIDE_VECTORS
LOOPSMITH_WIDE_TARGET void Synthesis::RunWide(int ch, const float subbands[32], int16_t* out,
                                              int stride) {
    RunBody(ch, subbands, out, stride);
}
#endif

inline __attribute__((always_inline)) void Synthesis::RunBody(int ch, const float subbands[32],
                                                              int16_t* out, int stride) {
    // c[m] = sum_k S[k] cos(m (2k + 1) pi / 64); the matrixed vector
    // V[i] = c(16 + i) follows from it by the symmetries of the cosine.
    float c[32];
    FastCosine<32>(subbands, c, m_twiddle);
    float* v = m_v[ch][m_slot[ch]];
    for (int i = 0; i < 16; ++i) v[i] = c[16 + i];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i) v[i] = -c[48 - i];
    for (int i = 48; i < 64; ++i) v[i] = -c[i - 48];

    // out[j] = sum over i < 8 of V(slot age 2i)[j] D[64i + j] + V(age 2i + 1)[32 + j] D[64i + 32 +
    // j], eight outputs at a time with the sums kept in registers.
    const float* d = SynthesisWindow();
    const float* even[8];
    const float* odd[8];
    for (int i = 0; i < 8; ++i) {
        even[i] = m_v[ch][(m_slot[ch] + 2 * i) & 15];
        odd[i] = m_v[ch][(m_slot[ch] + 2 * i + 1) & 15] + 32;
    }
    for (int j = 0; j < 32; j += 8) {
        Float8 acc = {};
        for (int i = 0; i < 8; ++i) {
            Float8 ve, de, vo, dO;
            Load8(ve, even[i] + j);
            Load8(de, d + 64 * i + j);
            Load8(vo, odd[i] + j);
            Load8(dO, d + 64 * i + 32 + j);
            acc += ve * de + vo * dO;
        }
        ToPcm(acc, out + j * stride, stride);
    }
    m_slot[ch] = (m_slot[ch] - 1) & 15;
}

}  // namespace mpa
