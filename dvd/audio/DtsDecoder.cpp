// The libdca wrapper: frame gathering, decoding and float-to-16-bit output.
#include "DtsDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <dca.h>
}

namespace dvd {

void DtsDecoder::Free::operator()(dca_state_s* s) const { dca_free(s); }

DtsDecoder::DtsDecoder() : m_state(dca_init(0)) {}
DtsDecoder::~DtsDecoder() = default;

namespace {

// With a bias of 384 a sample x in [-1, 1] is the float 384 + x, whose low
// mantissa bits hold x * 32768.
int16_t BiasedToS16(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const float bias = 384.0f;
    int32_t biasBits;
    std::memcpy(&biasBits, &bias, sizeof biasBits);
    // Far outside the biased range (damaged frames) the difference needs 64 bits.
    int64_t v = int64_t(bits) - biasBits;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return int16_t(v);
}

}  // namespace

int DtsDecoder::StreamFeedDTS(const uint8_t* data, size_t n, const Output& out) {
    if (!m_state) return 0;
    int frames = 0;
    while (n > 0) {
        const size_t take = std::min(n, m_need - m_have);
        std::memcpy(m_frame.data() + m_have, data, take);
        m_have += take;
        data += take;
        n -= take;
        if (m_have < m_need) break;
        if (m_length == 0) {
            int flags = 0, rate = 0, bitRate = 0, frameLength = 0;
            const int len =
                dca_syncinfo(m_state.get(), m_frame.data(), &flags, &rate, &bitRate, &frameLength);
            if (len <= 0 || size_t(len) > kFrameBuffer || len < 14) {
                // No frame here: drop one byte and look again.
                std::memmove(m_frame.data(), m_frame.data() + 1, m_have - 1);
                --m_have;
                continue;
            }
            m_length = size_t(len);
            m_need = m_length;
            m_rate = rate;
            continue;
        }
        DecodeFrame(out);
        ++frames;
        m_have = 0;
        m_length = 0;
        m_need = 14;
    }
    return frames;
}

void DtsDecoder::DecodeFrame(const Output& out) {
    int flags = DCA_STEREO;
    level_t level = 1.0f;
    if (dca_frame(m_state.get(), m_frame.data(), &flags, &level, 384.0f) != 0) return;
    const int blocks = dca_blocks_num(m_state.get());
    for (int b = 0; b < blocks; ++b) {
        if (dca_block(m_state.get()) != 0) break;
        const sample_t* s = dca_samples(m_state.get());
        for (int i = 0; i < 256; ++i) {
            m_pcm[size_t(2 * i)] = BiasedToS16(s[i]);
            m_pcm[size_t(2 * i + 1)] = BiasedToS16(s[256 + i]);
        }
        if (out) out(m_pcm.data(), 256, m_rate);
    }
}

}  // namespace dvd
