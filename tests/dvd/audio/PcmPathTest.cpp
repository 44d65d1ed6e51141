// The PCM queue's append rule and the PCM path: every block reaches the
// queue at the one output rate the audio output word declares.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Fixtures.h"
#include "audio/resample/PcmPath.h"

namespace {

using Samples = std::vector<int16_t>;

// Builds interleaved stereo with both channels equal at amplitude 10000, so frames*2 values: a
// 1000-frame tone holds 2000 values, and Push takes 4 bytes per frame.
Samples Tone(double freq, int rate, int frames) {
    Samples s(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n)
        s[2 * n] = s[2 * n + 1] =
            static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * freq * n / rate)));
    return s;
}

TEST(PcmQueue, AppendsUntilFullThenEmpties) {
    PcmQueue q;
    const Samples block(50000, 7);
    // Each 100000-byte append adds 50000 values, since Count is in int16 values and not bytes, so
    // four appends fill the queue to 200000.
    for (int i = 0; i < 4; ++i) q.append_pcm(100000, block.data());
    EXPECT_EQ(q.Count(), 200000);
    q.append_pcm(2, block.data());  // one value more does not fit
    // An append that overflows empties the queue instead of keeping part of the block, and the
    // overflow is counted once.
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Overflows(), 1);
    q.append_pcm(100000, block.data());
    EXPECT_EQ(q.Count(), 50000);
    q.Consume(20000);
    EXPECT_EQ(q.Count(), 30000);
    // Consuming more than Count leaves the queue at zero, not below it.
    q.Consume(40000);
    EXPECT_EQ(q.Count(), 0);
}

TEST(PcmQueue, ClosedGateIgnoresBlocks) {
    PcmQueue q;
    bool open = false;
    // The gate is asked on each append; blocks offered while it returns false are dropped, not
    // held for later.
    q.SetGate([&] { return open; });
    const Samples block(1000, 1);
    q.append_pcm(2000, block.data());
    EXPECT_EQ(q.Count(), 0);
    open = true;
    q.append_pcm(2000, block.data());
    EXPECT_EQ(q.Count(), 1000);
}

TEST(PcmPath, OutputRateByAudioOutputWord) {
    struct Case {
        int word, rate, quality;
    };
    // Words 1, 2 and 4 give 44.1 kHz with the word as quality; 6 and -1 give 44.1 kHz at quality
    // 1; 0, 3 and 5 keep 48 kHz.
    const Case cases[] = {{1, 44100, 1}, {2, 44100, 2}, {4, 44100, 4}, {0, 48000, 1},
                          {3, 48000, 1}, {5, 48000, 1}, {6, 44100, 1}, {-1, 44100, 1}};
    for (const Case& c : cases) {
        PcmQueue q;
        PcmPath p(q);
        p.SetAudioOutput(c.word);
        EXPECT_EQ(p.OutputRate(), c.rate) << "word " << c.word;
        EXPECT_EQ(p.Quality(), c.quality) << "word " << c.word;
    }
}

TEST(PcmPath, BlocksAtTheOutputRatePassUnchanged) {
    const Samples t = Tone(440, 44100, 1000);
    PcmQueue q;
    PcmPath p(q);
    p.SetAudioOutput(1);
    // 4000 bytes are 1000 frames, or 2000 values, and at the output rate they must arrive bit for
    // bit.
    p.Push(4000, t.data(), 44100);
    ASSERT_EQ(q.Count(), 2000);
    EXPECT_EQ(Samples(q.Data(), q.Data() + 2000), t);

    PcmQueue q5;
    PcmPath p5(q5);
    p5.SetAudioOutput(5);  // keep 48 kHz
    const Samples t48 = Tone(440, 48000, 1000);
    p5.Push(4000, t48.data(), 48000);
    ASSERT_EQ(q5.Count(), 2000);
    EXPECT_EQ(Samples(q5.Data(), q5.Data() + 2000), t48);
}

TEST(PcmPath, FortyEightKilohertzGoesThroughTheResampler) {
    PcmQueue q;
    PcmPath p(q);
    p.SetAudioOutput(1);
    const Samples t = Tone(1000, 48000, 16384);
    // One full 16384-frame block at 48 kHz yields (147*16384 - 4096)/160 + 1 = 15028 frames at
    // 44.1 kHz before any flush.
    p.Push(16384 * 4, t.data(), 48000);
    EXPECT_EQ(q.Count(), 15028 * 2);
}

// Every rate a DVD decoder can hand over comes out at the declared rate with
// its pitch kept: the queue never plays at the wrong speed.
struct Route {
    int word;
    int inRate;
};

class PcmPathRates : public ::testing::TestWithParam<Route> {};

TEST_P(PcmPathRates, ToneComesOutAtTheDeclaredRate) {
    const Route r = GetParam();
    PcmQueue q;
    PcmPath p(q);
    p.SetAudioOutput(r.word);
    const int out = p.OutputRate();
    const Samples t = Tone(1000, r.inRate, r.inRate);  // one second
    // One second goes in as 1536-frame chunks, and the last one is shorter: 44100 = 28*1536 +
    // 1092.
    for (int f = 0; f < r.inRate; f += 1536) {
        const int n = std::min(1536, r.inRate - f);
        p.Push(n * 4, t.data() + 2 * f, r.inRate);
    }
    // The flush pushes out what is still held in the resampler's block, so the count covers the
    // whole second.
    p.resample_flush();
    const int frames = q.Count() / 2;
    EXPECT_GE(frames, out * 9 / 10) << r.inRate << " -> " << out;
    // Pitch is measured on half a second that starts a fifth of a second in, away from both edges;
    // 1000 Hz within 2.5 Hz means the speed is right.
    EXPECT_NEAR(fixtures::DominantFrequency(q.Data() + out / 5 * 2, out / 2, 2, out), 1000.0, 2.5)
        << r.inRate << " -> " << out;
    EXPECT_EQ(p.DroppedBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(DecoderRates, PcmPathRates,
                         ::testing::Values(Route{1, 96000}, Route{1, 32000}, Route{1, 44100},
                                           Route{1, 48000}, Route{2, 22050}, Route{4, 24000},
                                           Route{1, 16000}, Route{5, 44100}, Route{5, 96000},
                                           Route{5, 32000}, Route{5, 48000}, Route{0, 16000}),
                         [](const ::testing::TestParamInfo<Route>& i) {
                             // Negative words are named 9, since gtest test names may hold only
                             // letters, digits and underscores.
                             return "Word" + std::to_string(i.param.word < 0 ? 9 : i.param.word) +
                                    "From" + std::to_string(i.param.inRate);
                         });

TEST(PcmPath, RateChangeFlushesAndReconfigures) {
    PcmQueue q;
    PcmPath p(q);
    p.SetAudioOutput(1);
    const Samples a = Tone(1000, 48000, 10000);
    p.Push(10000 * 4, a.data(), 48000);
    // 10000 frames are short of the 16384-frame block, so nothing has been emitted yet.
    EXPECT_EQ(q.Count(), 0);  // still in the resampler's block
    const Samples b = Tone(1000, 32000, 10000);
    p.Push(10000 * 4, b.data(), 32000);
    // The 48 kHz audio was played out before the switch: as long at 44.1 kHz.
    EXPECT_EQ(q.Count() / 2, (147 * 10000 + 159) / 160);
    EXPECT_EQ(p.GetResampler().InputRate(), 32000);
}

TEST(PcmPath, UnconvertibleRateIsDroppedNotQueued) {
    PcmQueue q;
    PcmPath p(q);
    p.SetAudioOutput(1);
    const Samples t(4000, 100);
    // Rates 0 and 44101 cannot be converted, so each block is counted as dropped.
    p.Push(8000, t.data(), 0);
    p.Push(8000, t.data(), 44101);
    p.resample_flush();
    EXPECT_EQ(p.DroppedBlocks(), 2);
    // Nothing of the wrong speed reached the queue.
    for (int i = 0; i < q.Count(); ++i) ASSERT_EQ(q.Data()[i], 0);
}

TEST(PcmPath, TwoPathsKeepTheirOwnState) {
    const Samples t = Tone(700, 48000, 30000);
    PcmQueue qa, qb, qc;
    PcmPath a(qa), b(qb), alone(qc);
    // Only b keeps 48 kHz, through word 5, while a and alone keep their default word and must
    // match exactly, which shows that a shares no state with b.
    b.SetAudioOutput(5);
    for (int f = 0; f < 30000; f += 3000) {
        a.Push(3000 * 4, t.data() + 2 * f, 48000);
        b.Push(3000 * 4, t.data() + 2 * f, 48000);
        alone.Push(3000 * 4, t.data() + 2 * f, 48000);
    }
    // 30000 frames pass through unchanged as 60000 values.
    EXPECT_EQ(qb.Count(), 60000);
    ASSERT_EQ(qa.Count(), qc.Count());
    EXPECT_EQ(Samples(qa.Data(), qa.Data() + qa.Count()),
              Samples(qc.Data(), qc.Data() + qc.Count()));
}

}  // namespace
