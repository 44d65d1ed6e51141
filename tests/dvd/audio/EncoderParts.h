// Pieces the test encoders share: a bit writer, the CRC of protected frames,
// the header word, the standard analysis filterbank and the scale factor choice.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "audio/mpa/MpaTables.h"

namespace mpatest {

class BitWriter {
public:
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_bit == 0) m_bytes.push_back(0);
            if ((v >> i) & 1) m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_bit);
            m_bit = (m_bit + 1) & 7;
        }
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_bit = 0;
};

// CRC-16, generator 0x8005, initial 0xFFFF, over the bits of `bits`.
inline uint16_t Crc16(const std::vector<int>& bits) {
    uint32_t crc = 0xFFFF;
    for (int b : bits) {
        const bool top = (crc & 0x8000) != 0;
        crc = (crc << 1) & 0xFFFF;
        if (top != (b != 0)) crc ^= 0x8005;
    }
    return static_cast<uint16_t>(crc);
}

class Analysis {
public:
    Analysis() {
        const float* d = mpa::SynthesisWindow();
        for (int i = 0; i < 512; ++i) m_c[i] = d[i] / 32.0;
        for (int k = 0; k < 32; ++k)
            for (int i = 0; i < 64; ++i) m_m[k][i] = std::cos((2 * k + 1) * (i - 16) * M_PI / 64.0);
    }
    // 32 new samples (oldest first) in, 32 subband samples out.
    void Run(const double* in, double out[32]) {
        std::copy_backward(m_x, m_x + 480, m_x + 512);
        for (int i = 0; i < 32; ++i) m_x[i] = in[31 - i];
        double y[64] = {};
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 8; ++j) y[i] += m_c[i + 64 * j] * m_x[i + 64 * j];
        for (int k = 0; k < 32; ++k) {
            double s = 0.0;
            for (int i = 0; i < 64; ++i) s += m_m[k][i] * y[i];
            out[k] = s;
        }
    }

private:
    double m_x[512] = {};
    double m_c[512];
    double m_m[32][64];
};

// The frame header word of a layer I or II frame (layer 1 or 2) at sampleRate
// (MPEG-1 or LSF) with the channels, bitrate index, joint-stereo bound (0 for
// none) and CRC given. Throws for a rate neither table has.
inline uint32_t HeaderWord(int layer, int sampleRate, int channels, int bitrateIndex,
                           int jointBound, bool crc) {
    const bool lsf = sampleRate < 32000;
    int sampling = -1;
    for (int i = 0; i < 3; ++i)
        if ((mpa::kSampleRates[i] >> (lsf ? 1 : 0)) == sampleRate) sampling = i;
    if (sampling < 0) throw std::runtime_error("test encoder: unsupported rate");
    const int mode = channels == 1 ? 3 : (jointBound ? 1 : 0);
    const int modeExt = jointBound ? jointBound / 4 - 1 : 0;
    return 0xFFF00000u | (lsf ? 0u : 1u << 19) | (uint32_t(4 - layer) << 17) |
           (crc ? 0u : 1u << 16) | (uint32_t(bitrateIndex) << 12) | (uint32_t(sampling) << 10) |
           (uint32_t(mode) << 6) | (uint32_t(modeExt) << 4);
}

// Subband samples of `blocks` blocks of 32 input samples from frame f0 on
// (silence past the end of pcm, interleaved with nch channels), into
// sb[(ch * blocks + block) * 32 + subband].
inline void AnalyseFrame(Analysis* analysis, const std::vector<int16_t>& pcm, int nch, int f0,
                         int blocks, double* sb) {
    const int frames = static_cast<int>(pcm.size() / static_cast<size_t>(nch));
    for (int b = 0; b < blocks; ++b) {
        for (int ch = 0; ch < nch; ++ch) {
            double in[32];
            for (int i = 0; i < 32; ++i) {
                const int n = f0 + b * 32 + i;
                in[i] = n < frames ? pcm[static_cast<size_t>(n) * nch + ch] / 32768.0 : 0.0;
            }
            analysis[ch].Run(in, sb + (static_cast<size_t>(ch) * blocks + b) * 32);
        }
    }
}

inline int ScaleIndex(double peak) {
    const float* sf = mpa::ScaleFactors();
    int idx = 0;
    for (int i = 0; i < 63; ++i)
        if (sf[i] >= peak) idx = i;
    return idx;
}

}  // namespace mpatest
