// Polyphase synthesis filterbank (ISO/IEC 11172-3 subband synthesis).
#include "MpaSynthesis.h"

#include <cmath>
#include <cstring>

#include "MpaTables.h"

namespace mpa {

Synthesis::Synthesis()
{
    for (int k = 0; k < 32; ++k)
        for (int m = 0; m < 32; ++m) m_cos[k][m] = static_cast<float>(std::cos(m * (2 * k + 1) * M_PI / 64.0));
    Reset();
}

void Synthesis::Reset()
{
    std::memset(m_v, 0, sizeof(m_v));
    m_slot[0] = m_slot[1] = 0;
}

void Synthesis::Run(int ch, const float subbands[32], int16_t* out, int stride)
{
    // c[m] = sum_k S[k] cos(m (2k + 1) pi / 64); the matrixed vector
    // V[i] = c(16 + i) follows from it by the symmetries of the cosine.
    float c[32] = {};
    for (int k = 0; k < 32; ++k) {
        const float s = subbands[k];
        if (s == 0.0f) continue;
        const float* row = m_cos[k];
        for (int m = 0; m < 32; ++m) c[m] += row[m] * s;
    }
    float* v = m_v[ch][m_slot[ch]];
    for (int i = 0; i < 16; ++i) v[i] = c[16 + i];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i) v[i] = -c[48 - i];
    for (int i = 48; i < 64; ++i) v[i] = -c[i - 48];

    const float* d = SynthesisWindow();
    float acc[32] = {};
    for (int i = 0; i < 8; ++i) {
        const float* even = m_v[ch][(m_slot[ch] + 2 * i) & 15];
        const float* odd = m_v[ch][(m_slot[ch] + 2 * i + 1) & 15] + 32;
        const float* d0 = d + 64 * i;
        const float* d1 = d0 + 32;
        for (int j = 0; j < 32; ++j) acc[j] += even[j] * d0[j] + odd[j] * d1[j];
    }
    for (int j = 0; j < 32; ++j) {
        long s = std::lrint(acc[j] * 32768.0f);
        if (s > 32767) s = 32767;
        if (s < -32768) s = -32768;
        out[j * stride] = static_cast<int16_t>(s);
    }
    m_slot[ch] = (m_slot[ch] - 1) & 15;
}

}  // namespace mpa
