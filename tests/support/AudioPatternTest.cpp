// The audio tone pattern and the helpers that measure blocks against it.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace fixtures;

namespace {

// Fills `frames` frames of the expected pattern from sample index `first`. Channel c goes at
// offset c of each frame, so the vector is interleaved with `channels` samples per frame.
std::vector<int16_t> Interleaved(int64_t first, int frames, int channels, int rate) {
    std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] = ExpectedSample(first + i, c, rate);
    return v;
}

// The single-channel version: one sample per frame, all taken from channel `channel`'s pattern.
std::vector<int16_t> Mono(int64_t first, int frames, int channel, int rate) {
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) v[size_t(i)] = ExpectedSample(first + i, channel, rate);
    return v;
}

}  // namespace

// One second of each of eight channels at two rates must peak within 2 of kToneAmplitude and sit
// near −10 dBFS. Each channel also needs a distinct frequency that DominantFrequency finds within
// 1 Hz. Channel 8 wraps to channel 0's tone.
TEST(AudioPattern, EachChannelIsItsOwnToneAtMinus10dBFS) {
    std::set<int> seen;
    for (int c = 0; c < 8; ++c) {
        seen.insert(ToneFrequency(c));
        for (int rate : {44100, 48000}) {
            int peak = 0;
            double energy = 0;
            for (int n = 0; n < rate; ++n) {
                const int s = ExpectedSample(n, c, rate);
                peak = std::max(peak, std::abs(s));
                energy += double(s) * s;
            }
            EXPECT_LE(peak, kToneAmplitude);
            EXPECT_GE(peak, kToneAmplitude - 2);
            const double dbfs =
                10 * std::log10(energy / rate / (32767.0 * 32767.0)) + 3.0103;  // sine peak level
            EXPECT_NEAR(dbfs, -10.0, 0.05) << "channel " << c << " at " << rate;
            // A 4096-sample block a third of the way into the second, away from the pattern's
            // start.
            const std::vector<int16_t> block = Mono(rate / 3, 4096, c, rate);
            EXPECT_NEAR(DominantFrequency(block.data(), 4096, 1, rate), ToneFrequency(c), 1.0);
        }
    }
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(ToneFrequency(8), ToneFrequency(0));
    EXPECT_EQ(ExpectedSample(0, 3, 48000), 0);
}

TEST(AudioPattern, RepeatsEverySecondAndNeverSooner) {
    for (int rate : {44100, 48000}) {
        for (int c : {0, 5}) {
            for (int64_t n : {0LL, 12345LL, 10LL * rate + 7}) {
                // The pattern has a period of exactly rate samples. Shifting by 1 or 1000 seconds,
                // or one second back into negative indices, gives the same sample.
                EXPECT_EQ(ExpectedSample(n, c, rate), ExpectedSample(n + rate, c, rate));
                EXPECT_EQ(ExpectedSample(n, c, rate), ExpectedSample(n + 1000LL * rate, c, rate));
                EXPECT_EQ(ExpectedSample(n - rate, c, rate), ExpectedSample(n, c, rate));
            }
            // 32 samples late in a second match nowhere earlier in it: no shorter period.
            const std::vector<int16_t> block = Mono(3 * rate - 100, 32, c, rate);
            // A block starting at 3·rate − 100 is found at rate − 100, its position within one
            // second.
            EXPECT_EQ(FindExactPatternIndex(block.data(), 32, 1, c, rate), rate - 100);
        }
        // A stereo block at 3·rate + 777. Channel 1 is read by starting one sample in with stride
        // 2. Matching channel 0's samples against channel 1's pattern must fail with −1.
        const std::vector<int16_t> b = Interleaved(3 * rate + 777, 64, 2, rate);
        EXPECT_EQ(FindExactPatternIndex(b.data(), 64, 2, 0, rate), 777);
        EXPECT_EQ(FindExactPatternIndex(b.data() + 1, 64, 2, 1, rate), 777);
        EXPECT_EQ(FindExactPatternIndex(b.data(), 64, 2, 1, rate), -1)
            << "the other channel's tone";
    }
}

TEST(AudioPattern, CorrelationAndToneHelpersSeeShiftsAndChannels) {
    const int rate = 48000, frames = 4096;
    const std::vector<int16_t> st = Interleaved(5000, frames, 2, rate);
    // Correlation is 1 against the pattern at the block's true starting index, for either channel
    // read with stride 2.
    EXPECT_NEAR(PatternCorrelation(st.data(), frames, 2, 0, 5000, rate), 1.0, 1e-6);
    EXPECT_NEAR(PatternCorrelation(st.data() + 1, frames, 2, 1, 5000, rate), 1.0, 1e-6);
    // Half a cycle off the tone inverts it.
    const int half = int(std::lround(rate / (2.0 * ToneFrequency(0))));
    EXPECT_LT(PatternCorrelation(st.data(), frames, 2, 0, 5000 + half, rate), -0.9);
    EXPECT_LT(std::abs(PatternCorrelation(st.data(), frames, 2, 1, 5000, rate)), 0.05)
        << "other channel";
    // Searching offsets 4960 to 5040 must pick the true 5000.
    EXPECT_EQ(BestPatternOffset(st.data(), frames, 2, 0, rate, 4960, 5040), 5000);

    // ToneAmplitude measures one frequency's amplitude in the block. It must be within 3% of
    // kToneAmplitude for the present tone and below 3% of it for the other channel's.
    EXPECT_NEAR(ToneAmplitude(st.data(), frames, 2, rate, ToneFrequency(0)), kToneAmplitude,
                0.03 * kToneAmplitude);
    EXPECT_LT(ToneAmplitude(st.data(), frames, 2, rate, ToneFrequency(1)), 0.03 * kToneAmplitude);

    std::vector<float> f(frames);
    // Channel 1 as floats scaled by 1/32768. The helpers accept float input, and their amplitudes
    // scale by the same factor.
    for (int i = 0; i < frames; ++i) f[size_t(i)] = st[size_t(i) * 2 + 1] / 32768.0f;
    EXPECT_NEAR(DominantFrequency(f.data(), frames, 1, rate), ToneFrequency(1), 1.0);
    EXPECT_NEAR(PatternCorrelation(f.data(), frames, 1, 1, 5000, rate), 1.0, 1e-4);
    EXPECT_NEAR(ToneAmplitude(f.data(), frames, 1, rate, ToneFrequency(1)),
                kToneAmplitude / 32768.0, 0.01);

    // A two-channel mix: both tones are there, the louder one dominates.
    std::vector<float> mix(frames);
    for (int i = 0; i < frames; ++i)
        mix[size_t(i)] = 0.7f * st[size_t(i) * 2] / 32768.0f + 0.3f * f[size_t(i)];
    EXPECT_NEAR(DominantFrequency(mix.data(), frames, 1, rate), ToneFrequency(0), 1.0);
    EXPECT_GT(ToneAmplitude(mix.data(), frames, 1, rate, ToneFrequency(1)),
              0.2 * kToneAmplitude / 32768.0);
}
