// Test-only layer I encoder.
#include "Layer1Encoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Fixtures.h"
#include "audio/mpa/MpaHeader.h"
#include "audio/mpa/MpaTables.h"

namespace mpatest {

namespace {

class BitWriter {
public:
    void Put(uint32_t v, int n)
    {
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
uint16_t Crc16(const std::vector<int>& bits)
{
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
    Analysis()
    {
        const float* d = mpa::SynthesisWindow();
        for (int i = 0; i < 512; ++i) m_c[i] = d[i] / 32.0;
        for (int k = 0; k < 32; ++k)
            for (int i = 0; i < 64; ++i) m_m[k][i] = std::cos((2 * k + 1) * (i - 16) * M_PI / 64.0);
    }
    // 32 new samples (oldest first) in, 32 subband samples out.
    void Run(const double* in, double out[32])
    {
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

int ScaleIndex(double peak)
{
    const float* sf = mpa::ScaleFactors();
    int idx = 0;
    for (int i = 0; i < 63; ++i)
        if (sf[i] >= peak) idx = i;
    return idx;
}

}  // namespace

std::vector<int16_t> TonePattern(int sampleRate, int channels, int frames)
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(n) * channels + c] = fixtures::ExpectedSample(n, c, sampleRate);
    return pcm;
}

std::vector<uint8_t> EncodeLayer1(const std::vector<int16_t>& pcm, const Layer1Options& o)
{
    const bool lsf = o.sampleRate < 32000;
    int sampling = -1;
    for (int i = 0; i < 3; ++i)
        if ((mpa::kSampleRates[i] >> (lsf ? 1 : 0)) == o.sampleRate) sampling = i;
    if (sampling < 0) throw std::runtime_error("layer I encoder: unsupported rate");
    const int nch = o.channels;
    const int mode = nch == 1 ? 3 : (o.jointBound ? 1 : 0);
    const int modeExt = o.jointBound ? o.jointBound / 4 - 1 : 0;
    const uint32_t header = 0xFFF00000u | (lsf ? 0u : 1u << 19) | (3u << 17) | (o.crc ? 0u : 1u << 16) |
                            (uint32_t(o.bitrateIndex) << 12) | (uint32_t(sampling) << 10) | (uint32_t(mode) << 6) |
                            (uint32_t(modeExt) << 4);
    const mpa::FrameHeader h = mpa::ParseHeader(header);
    const int bound = nch == 2 && o.jointBound ? o.jointBound : 32;
    const int budget = h.frameSize * 8;

    Analysis analysis[2];
    std::vector<uint8_t> out;
    const int frames = static_cast<int>(pcm.size() / nch);
    for (int f0 = 0; f0 < frames; f0 += 384) {
        // Subband samples [ch][block][sb].
        double sb[2][12][32] = {};
        for (int b = 0; b < 12; ++b) {
            for (int ch = 0; ch < nch; ++ch) {
                double in[32];
                for (int i = 0; i < 32; ++i) {
                    const int n = f0 + b * 32 + i;
                    in[i] = n < frames ? pcm[static_cast<size_t>(n) * nch + ch] / 32768.0 : 0.0;
                }
                analysis[ch].Run(in, sb[ch][b]);
            }
        }
        // Above the bound both channels carry the mean as one shared sample.
        double shared[12][32] = {};
        if (nch == 2)
            for (int b = 0; b < 12; ++b)
                for (int s = bound; s < 32; ++s) shared[b][s] = (sb[0][b][s] + sb[1][b][s]) / 2.0;

        int scf[2][32] = {};
        int sharedScf[32] = {};
        for (int s = 0; s < 32; ++s) {
            double peak[2] = {0.0, 0.0}, peakShared = 0.0;
            for (int b = 0; b < 12; ++b) {
                for (int ch = 0; ch < nch; ++ch) peak[ch] = std::max(peak[ch], std::fabs(sb[ch][b][s]));
                peakShared = std::max(peakShared, std::fabs(shared[b][s]));
            }
            for (int ch = 0; ch < nch; ++ch) scf[ch][s] = ScaleIndex(peak[ch]);
            sharedScf[s] = ScaleIndex(peakShared);
        }

        // Greedy allocation: one more bit per sample where the step is largest.
        const int slots = nch == 2 ? 2 : 1;
        int bits[2][32] = {};
        int used = 32 + (o.crc ? 16 : 0) + 4 * (bound * nch + (32 - bound) * (nch == 2 ? 1 : 0));
        if (nch == 1) used = 32 + (o.crc ? 16 : 0) + 4 * 32;
        const float* sf = mpa::ScaleFactors();
        while (true) {
            int bestCh = -1, bestSb = -1;
            double best = 0.0;
            for (int s = 0; s < 32; ++s) {
                for (int ch = 0; ch < (s < bound ? slots : 1); ++ch) {
                    const int nb = bits[ch][s];
                    if (nb == 15) continue;
                    const int scfs = s < bound ? 1 : nch;
                    const int cost = nb == 0 ? 12 * 2 + 6 * scfs : 12;
                    if (used + cost > budget) continue;
                    const double scale = s < bound ? sf[scf[ch][s]] : sf[sharedScf[s]];
                    const double step = scale * std::exp2(-nb);
                    if (step > best) {
                        best = step;
                        bestCh = ch;
                        bestSb = s;
                    }
                }
            }
            if (bestCh < 0) break;
            const int nb = bits[bestCh][bestSb];
            used += nb == 0 ? 24 + 6 * (bestSb < bound ? 1 : nch) : 12;
            bits[bestCh][bestSb] = nb == 0 ? 2 : nb + 1;
        }
        if (nch == 2)
            for (int s = bound; s < 32; ++s) bits[1][s] = bits[0][s];

        BitWriter w;
        w.Put(header, 32);
        std::vector<int> crcBits;
        auto allocBits = [&](int v) {
            for (int i = 3; i >= 0; --i) crcBits.push_back((v >> i) & 1);
        };
        for (int i = 15; i >= 0; --i) crcBits.push_back((header >> i) & 1);
        for (int s = 0; s < 32; ++s) {
            const int reads = s < bound ? nch : 1;
            for (int ch = 0; ch < reads; ++ch) allocBits(bits[ch][s] ? bits[ch][s] - 1 : 0);
        }
        if (o.crc) w.Put(Crc16(crcBits), 16);
        for (int s = 0; s < 32; ++s) {
            const int reads = s < bound ? nch : 1;
            for (int ch = 0; ch < reads; ++ch) w.Put(static_cast<uint32_t>(bits[ch][s] ? bits[ch][s] - 1 : 0), 4);
        }
        for (int s = 0; s < 32; ++s)
            for (int ch = 0; ch < nch; ++ch)
                if (bits[s < bound ? ch : 0][s]) w.Put(static_cast<uint32_t>(scf[ch][s]), 6);
        for (int b = 0; b < 12; ++b) {
            for (int s = 0; s < 32; ++s) {
                const int reads = s < bound ? nch : 1;
                for (int ch = 0; ch < reads; ++ch) {
                    const int nb = bits[ch][s];
                    if (!nb) continue;
                    double x;
                    if (s < bound) {
                        x = sb[ch][b][s] / sf[scf[ch][s]];
                    } else {
                        // The decoder multiplies the shared value by each channel's factor.
                        x = shared[b][s] / sf[std::max(scf[0][s], nch == 2 ? scf[1][s] : 0)];
                    }
                    const int levels = (1 << nb) - 1;
                    const int half = (1 << (nb - 1)) - 1;
                    long q = std::lround(x * levels / 2.0) + half;
                    q = std::clamp(q, 0L, static_cast<long>(levels - 1));
                    w.Put(static_cast<uint32_t>(q), nb);
                }
            }
        }
        std::vector<uint8_t>& bytes = w.Bytes();
        bytes.resize(static_cast<size_t>(h.frameSize), 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace mpatest
