// Test-only layer I encoder.
#include "Layer1Encoder.h"

#include <algorithm>
#include <cmath>

#include "EncoderParts.h"
#include "Fixtures.h"
#include "audio/mpa/MpaHeader.h"
#include "audio/mpa/MpaTables.h"

namespace mpatest {

// Fills the interleaved buffer so that sample n of channel c sits at index n * channels + c, and
// each value comes from the fixture's expected sample for that position and rate.
std::vector<int16_t> TonePattern(int sampleRate, int channels, int frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(n) * channels + c] = fixtures::ExpectedSample(n, c, sampleRate);
    return pcm;
}

// Frames are built in order, each padded to the exact frame size, so the output is one frame after
// another.
std::vector<uint8_t> EncodeLayer1(const std::vector<int16_t>& pcm, const Layer1Options& o) {
    const int nch = o.channels;
    const uint32_t header = HeaderWord(1, o.sampleRate, nch, o.bitrateIndex, o.jointBound, o.crc);
    const mpa::FrameHeader h = mpa::ParseHeader(header);
    // A bound of 32 means no subband is shared, which covers mono and plain stereo.
    const int bound = nch == 2 && o.jointBound ? o.jointBound : 32;
    // The whole frame is the bit budget, for example a 384-byte frame gives 3,072 bits.
    const int budget = h.frameSize * 8;

    // One filterbank per channel lives across all frames, so each frame's analysis continues the
    // filter history of the one before.
    Analysis analysis[2];
    std::vector<uint8_t> out;
    const int frames = static_cast<int>(pcm.size() / nch);
    for (int f0 = 0; f0 < frames; f0 += 384) {
        // Subband samples [ch][block][sb].
        double sb[2][12][32] = {};
        // With 12 blocks, the layout (ch * blocks + block) * 32 + subband that AnalyseFrame writes
        // is exactly sb[ch][block][subband].
        AnalyseFrame(analysis, pcm, nch, f0, 12, &sb[0][0][0]);
        // Above the bound both channels carry the mean as one shared sample.
        double shared[12][32] = {};
        if (nch == 2)
            for (int b = 0; b < 12; ++b)
                for (int s = bound; s < 32; ++s) shared[b][s] = (sb[0][b][s] + sb[1][b][s]) / 2.0;

        int scf[2][32] = {};
        int sharedScf[32] = {};
        // Each scale factor index comes from the peak over all 12 blocks. ScaleIndex takes the
        // highest table index whose factor still reaches that peak, so silence ends at index 62.
        for (int s = 0; s < 32; ++s) {
            double peak[2] = {0.0, 0.0}, peakShared = 0.0;
            for (int b = 0; b < 12; ++b) {
                for (int ch = 0; ch < nch; ++ch)
                    peak[ch] = std::max(peak[ch], std::fabs(sb[ch][b][s]));
                peakShared = std::max(peakShared, std::fabs(shared[b][s]));
            }
            for (int ch = 0; ch < nch; ++ch) scf[ch][s] = ScaleIndex(peak[ch]);
            sharedScf[s] = ScaleIndex(peakShared);
        }

        // Greedy allocation: one more bit per sample where the step is largest.
        const int slots = nch == 2 ? 2 : 1;
        int bits[2][32] = {};
        // The fixed cost is the 32-bit header, the optional 16-bit CRC and a 4-bit allocation
        // field per field written. For example, stereo with bound 8 gives 4 * (16 + 24) = 160
        // bits.
        int used = 32 + (o.crc ? 16 : 0) + 4 * (bound * nch + (32 - bound) * (nch == 2 ? 1 : 0));
        if (nch == 1) used = 32 + (o.crc ? 16 : 0) + 4 * 32;
        const float* sf = mpa::ScaleFactors();
        // Each pass adds bits where the current step size is largest among the choices that still
        // fit. The loop stops once no choice fits the budget or every subband is at 15 bits.
        while (true) {
            int bestCh = -1, bestSb = -1;
            double best = 0.0;
            for (int s = 0; s < 32; ++s) {
                // Above the bound only channel 0 holds the shared allocation.
                for (int ch = 0; ch < (s < bound ? slots : 1); ++ch) {
                    const int nb = bits[ch][s];
                    if (nb == 15) continue;
                    const int scfs = s < bound ? 1 : nch;
                    // A first allocation costs 12 samples of 2 bits plus a 6-bit scale factor for
                    // each channel that writes one. Each later step costs one more bit on each of
                    // the 12 samples.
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
            // A subband's size goes from 0 straight to 2 bits, because a field value of v means v
            // + 1 bits.
            bits[bestCh][bestSb] = nb == 0 ? 2 : nb + 1;
        }
        // Channel 1 gets the shared allocations so that the scale factor loop below writes a
        // factor for both channels.
        if (nch == 2)
            for (int s = bound; s < 32; ++s) bits[1][s] = bits[0][s];

        BitWriter w;
        w.Put(header, 32);
        std::vector<int> crcBits;
        auto allocBits = [&](int v) {
            for (int i = 3; i >= 0; --i) crcBits.push_back((v >> i) & 1);
        };
        // The CRC input is the header's low 16 bits followed by the allocation fields. It is
        // gathered before anything else because the CRC word comes before the allocation in the
        // frame.
        for (int i = 15; i >= 0; --i) crcBits.push_back((header >> i) & 1);
        for (int s = 0; s < 32; ++s) {
            const int reads = s < bound ? nch : 1;
            for (int ch = 0; ch < reads; ++ch) allocBits(bits[ch][s] ? bits[ch][s] - 1 : 0);
        }
        if (o.crc) w.Put(Crc16(crcBits), 16);
        for (int s = 0; s < 32; ++s) {
            const int reads = s < bound ? nch : 1;
            for (int ch = 0; ch < reads; ++ch)
                w.Put(static_cast<uint32_t>(bits[ch][s] ? bits[ch][s] - 1 : 0), 4);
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
                    // For example, nb = 2 gives levels 3 and half 1: x = 0 becomes 1, x = 1
                    // becomes lround(1.5) + 1 = 3 and is clamped to 2, and x = -1 becomes 0.
                    const int levels = (1 << nb) - 1;
                    const int half = (1 << (nb - 1)) - 1;
                    long q = std::lround(x * levels / 2.0) + half;
                    q = std::clamp(q, 0L, static_cast<long>(levels - 1));
                    w.Put(static_cast<uint32_t>(q), nb);
                }
            }
        }
        std::vector<uint8_t>& bytes = w.Bytes();
        // Padding with zeros makes each frame exactly frameSize bytes.
        bytes.resize(static_cast<size_t>(h.frameSize), 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace mpatest
