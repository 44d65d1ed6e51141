// The polyphase synthesis filterbank against the standard's direct form
// (matrixing into a 1024-value history, window, sum of 16 terms), and its
// wide-vector build against the baseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "audio/WideVectors.h"
#include "audio/mpa/MpaSynthesis.h"
#include "audio/mpa/MpaTables.h"

namespace {

// Blocks of 32 subband samples, both channels, over the whole range.
std::vector<float> RandomBlocks(int blocks, unsigned seed) {
    // The fixed seed draws the same blocks each run. Each block is 64 values: 32 subbands for
    // channel 0, then 32 for channel 1.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.6f, 0.6f);
    std::vector<float> s(static_cast<size_t>(blocks) * 64);
    for (float& v : s) v = u(rng);
    return s;
}

// Runs the blocks (channel 0 and 1 in turn) through s; interleaved PCM.
std::vector<int16_t> Synthesise(mpa::Synthesis& s, const std::vector<float>& blocks) {
    // Each 32 subband values yield 32 PCM samples, so the PCM buffer is as long as the input.
    // Stride 2 and offset ch interleave the channels.
    std::vector<int16_t> pcm(blocks.size());
    for (size_t b = 0; b < blocks.size() / 64; ++b)
        for (int ch = 0; ch < 2; ++ch)
            s.Run(ch, &blocks[64 * b + 32 * size_t(ch)], &pcm[64 * b + size_t(ch)], 2);
    return pcm;
}

TEST(MpaSynthesis, MatchesTheDirectFormWithinOneStep) {
    const auto blocks = RandomBlocks(40, 3);
    mpa::Synthesis fast;
    const auto pcm = Synthesise(fast, blocks);
    const float* d = mpa::SynthesisWindow();
    for (int ch = 0; ch < 2; ++ch) {
        // Each channel keeps its own 1024-value history, starting at zero.
        std::vector<double> v(1024, 0.0);
        for (size_t b = 0; b < blocks.size() / 64; ++b) {
            // Shifting by 64 first leaves v[0..63] for the newest matrixed values.
            for (int i = 1023; i >= 64; --i) v[size_t(i)] = v[size_t(i - 64)];
            const float* sb = &blocks[64 * b + 32 * size_t(ch)];
            for (int i = 0; i < 64; ++i) {
                double acc = 0.0;
                for (int k = 0; k < 32; ++k)
                    acc += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * sb[k];
                v[size_t(i)] = acc;
            }
            // Each output sample sums 16 products. Eight come from the first 32 values of each
            // 128-value stretch and eight from its last 32, each weighted by its window tap.
            for (int j = 0; j < 32; ++j) {
                double out = 0.0;
                for (int i = 0; i < 8; ++i)
                    out += v[size_t(128 * i + j)] * d[64 * i + j] +
                           v[size_t(128 * i + 96 + j)] * d[64 * i + 32 + j];
                // The result is scaled to 16 bits, rounded and clamped. One step of slack absorbs
                // float rounding in the fast filterbank.
                const double want = std::clamp(std::round(out * 32768.0), -32768.0, 32767.0);
                ASSERT_NEAR(pcm[64 * b + 2 * size_t(j) + size_t(ch)], want, 1.0)
                    << b << " " << j << " " << ch;
            }
        }
    }
}

TEST(MpaSynthesis, WideAndBaselineBuildsGiveTheSameSamples) {
    // The two builds must match exactly over 200 blocks, with no tolerance.
    if (!dvdaudio::WideVectorsAvailable()) GTEST_SKIP() << "no wide-vector build on this processor";
    const auto blocks = RandomBlocks(200, 5);
    mpa::Synthesis base(false), wide(true);
    ASSERT_FALSE(base.Wide());
    ASSERT_TRUE(wide.Wide());
    EXPECT_EQ(Synthesise(base, blocks), Synthesise(wide, blocks));
}

}  // namespace
