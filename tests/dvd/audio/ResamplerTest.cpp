// The resampler: filter design, output counts, DC gain, pass and stop band
// measured with sines, block handling and flushing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "Fixtures.h"
#include "audio/resample/Resampler.h"

namespace {

using Samples = std::vector<int16_t>;

struct Collected {
    Samples out;
    std::vector<int> blocks;  // bytes of each sink call
};

void Attach(Resampler& r, Collected& c) {
    r.SetSink([&c](int length, const int16_t* s) {
        c.blocks.push_back(length);
        c.out.insert(c.out.end(), s, s + length / 2);
    });
}

Samples Sine(double freq, double amplitude, int rate, int frames) {
    Samples s(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        const auto v =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * freq * n / rate)));
        s[2 * n] = v;
        s[2 * n + 1] = static_cast<int16_t>(-v);
    }
    return s;
}

// Outputs of 48 to 44.1 kHz whose last input frame lies below `limit`.
int64_t OutputsBelow(int64_t limit, int half) { return (147 * limit - half - 1) / 160 + 1; }

// Output k of 48 to 44.1 kHz for channel ch: the sum of x_j h[|147 j - 160 k|]
// over |147 j - 160 k| <= N, x_j = 0 outside the input, truncated toward zero
// and clamped.
int16_t DirectOutput(const Samples& in, const std::vector<double>& h, int64_t k, int ch) {
    const int64_t n = static_cast<int64_t>(h.size()) - 1;
    const int64_t frames = static_cast<int64_t>(in.size() / 2);
    double acc = 0.0;
    const int64_t first = (160 * k - n + 146 + 147 * 1000) / 147 - 1000;  // ceil((160k - N) / 147)
    for (int64_t j = std::max<int64_t>(first, 0); 147 * j - 160 * k <= n && j < frames; ++j)
        acc += in[static_cast<size_t>(2 * j + ch)] *
               h[static_cast<size_t>(std::llabs(147 * j - 160 * k))];
    return static_cast<int16_t>(std::clamp(std::trunc(acc), -32768.0, 32767.0));
}

Samples Noise(int frames, uint32_t seed) {
    std::mt19937 rng(seed);
    Samples s(2 * static_cast<size_t>(frames));
    for (auto& v : s) v = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
    return s;
}

TEST(ResampleFilter, BesselSeriesAndDesignTable) {
    EXPECT_DOUBLE_EQ(KaiserBesselI0(0.0), 1.0);
    EXPECT_NEAR(KaiserBesselI0(10.0), 2815.716628, 1e-5);
    EXPECT_NEAR(KaiserBesselI0(1.0), 1.266065878, 1e-8);
    const int cut[] = {0, 19400, 21200, 21400, 21600};
    const int half[] = {0, 4095, 12287, 24575, 32767};
    for (int q = 0; q < 5; ++q) {
        EXPECT_EQ(kResampleDesigns[q].cutoff, cut[q]);
        EXPECT_EQ(kResampleDesigns[q].halfLength, half[q]);
    }
    ResampleFilter f;
    ASSERT_TRUE(f.Design(1, 48000, 44100));
    EXPECT_EQ(f.Up(), 147);
    EXPECT_EQ(f.Down(), 160);
    EXPECT_EQ(f.HalfLength(), 4095);
    EXPECT_DOUBLE_EQ(f.Coefficients()[0], 19400.0 / 24000.0);
    // h[i] = sinc * h[0] * Kaiser weight, at one interior point.
    const double i = 1000, a = 2 * M_PI * 19400 * i / 7056000.0;
    const double w =
        KaiserBesselI0(10 * std::sqrt(1 - i * i / (4095.0 * 4095.0))) / KaiserBesselI0(10);
    EXPECT_NEAR(f.Coefficients()[1000], std::sin(a) / a * (19400.0 / 24000.0) * w, 1e-15);
    // At most 2 (2N / 147 + 1) multiply-adds per stereo output.
    EXPECT_LE(f.MaxTaps(), 2 * 4095 / 147 + 1);
}

TEST(ResampleFilter, EveryPhaseHasUnityGainAtDc) {
    for (int q = 1; q <= 4; ++q) {
        ResampleFilter f;
        ASSERT_TRUE(f.Design(q, 48000, 44100));
        for (int p = 0; p < f.Up(); ++p) {
            double sum = 0.0;
            for (int t = 0; t < f.Taps(p); ++t) sum += f.PhaseTaps(p)[t];
            EXPECT_NEAR(sum, 1.0, 2e-4) << "quality " << q << " phase " << p;
        }
    }
}

TEST(Resampler, FirstBlockAtQuality1Gives15028Outputs) {
    Resampler r;
    Collected c;
    Attach(r, c);
    ASSERT_TRUE(r.resample_init(1));
    const Samples in = Sine(1000, 8000, 48000, 16384);
    r.resample_feed(16383 * 4, in.data());
    EXPECT_TRUE(c.blocks.empty());  // nothing before the block is full
    r.resample_feed(4, in.data() + 2 * 16383);
    ASSERT_EQ(c.blocks.size(), 1u);
    EXPECT_EQ(c.blocks[0], 15028 * 4);
    EXPECT_EQ(OutputsBelow(16384, 4095), 15028);
}

// Output k = sum of x_j h[|147 j - 160 k|] over |147 j - 160 k| <= N (x_j = 0
// for j < 0), truncated toward zero and clamped: evaluated directly.
TEST(Resampler, OutputsEqualTheDirectSum) {
    for (int q : {1, 2}) {
        Resampler r;
        Collected c;
        Attach(r, c);
        ASSERT_TRUE(r.resample_init(q));
        std::mt19937 rng(q);
        Samples in(2 * 16384 * 3);
        for (auto& v : in) v = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
        // Some stretches at full scale so that clamping is exercised.
        for (size_t i = 40000; i < 44000; ++i) in[i] = (i / 50) % 2 ? 32767 : -32768;
        r.resample_feed(static_cast<int>(in.size() * 2), in.data());
        const std::vector<double>& h = r.Filter().Coefficients();
        ASSERT_EQ(static_cast<int64_t>(c.out.size() / 2),
                  OutputsBelow(16384 * 3, r.Filter().HalfLength()));
        for (int64_t k = 0; k < static_cast<int64_t>(c.out.size() / 2); k += (k < 200 ? 1 : 7))
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(c.out[static_cast<size_t>(2 * k + ch)], DirectOutput(in, h, k, ch))
                    << "q " << q << " k " << k;
    }
}

TEST(Resampler, OutputCountsFollowThe147To160Grid) {
    for (int q = 1; q <= 4; ++q) {
        Resampler r;
        Collected c;
        Attach(r, c);
        ASSERT_TRUE(r.resample_init(q));
        const Samples in(2 * 16384, 0);
        for (int b = 1; b <= 12; ++b) {
            r.resample_feed(16384 * 4, in.data());
            EXPECT_EQ(static_cast<int64_t>(c.out.size() / 2),
                      OutputsBelow(16384LL * b, r.Filter().HalfLength()))
                << "quality " << q << " block " << b;
        }
        // 160 inputs give 147 outputs in the long run.
        EXPECT_NEAR(static_cast<double>(r.OutputFrames()) / r.InputFrames(), 147.0 / 160.0, 0.002);
    }
}

TEST(Resampler, ConstantInputKeepsItsLevel) {
    for (int q = 1; q <= 4; ++q) {
        Resampler r;
        Collected c;
        Attach(r, c);
        ASSERT_TRUE(r.resample_init(q));
        const Samples in(2 * 40000, 1000);
        r.resample_feed(static_cast<int>(in.size() * 2), in.data());
        ASSERT_GT(c.out.size(), 2000u);
        for (size_t i = 2 * 500; i < c.out.size(); ++i) {
            ASSERT_GE(c.out[i], 999) << "quality " << q << " value " << i;
            ASSERT_LE(c.out[i], 1000) << "quality " << q << " value " << i;
        }
    }
}

// RMS gain of a sine through the resampler, from a stretch well inside the output.
double GainDb(int quality, double freq, int inRate = 48000, int outRate = 44100) {
    Resampler r;
    Collected c;
    Attach(r, c);
    EXPECT_TRUE(r.resample_init(quality, inRate, outRate));
    const double amp = 20000;
    const Samples in = Sine(freq, amp, inRate, inRate);
    r.resample_feed(static_cast<int>(in.size() * 2), in.data());
    r.resample_flush();
    const size_t from = 2 * static_cast<size_t>(outRate / 10),
                 to = 2 * static_cast<size_t>(outRate * 8 / 10);
    double sum = 0.0;
    for (size_t i = from; i < to; i += 2) sum += double(c.out[i]) * c.out[i];
    return 20.0 * std::log10(std::sqrt(sum / ((to - from) / 2)) / (amp / std::sqrt(2.0)));
}

// Largest output of a full-scale sine in the stop band (1 = below 1 LSB
// after truncation: attenuation of 90 dB or more).
int StopBandPeak(int quality, double freq) {
    Resampler r;
    Collected c;
    Attach(r, c);
    EXPECT_TRUE(r.resample_init(quality));
    const Samples in = Sine(freq, 30000, 48000, 48000);
    r.resample_feed(static_cast<int>(in.size() * 2), in.data());
    int peak = 0;
    for (size_t i = 2000; i < c.out.size(); ++i) peak = std::max(peak, std::abs(int(c.out[i])));
    return peak;
}

struct Band {
    int quality;
    double passEdge;  // Hz: flat to here
    double stopEdge;  // Hz: attenuated from here
};

class ResamplerBands : public ::testing::TestWithParam<Band> {};

TEST_P(ResamplerBands, PassBandFlatStopBandBelowOneStep) {
    const Band b = GetParam();
    for (double f : {1000.0, 7000.0, b.passEdge})
        EXPECT_NEAR(GainDb(b.quality, f), 0.0, 0.01) << f << " Hz";
    // Half way through the transition band the gain is down but not gone.
    const double mid = GainDb(b.quality, (b.passEdge + b.stopEdge) / 2);
    EXPECT_LT(mid, -1.0);
    EXPECT_GT(mid, -20.0);
    for (double f : {b.stopEdge, b.stopEdge + 700.0, 23900.0})
        EXPECT_LE(StopBandPeak(b.quality, f), 1) << f << " Hz";
}

// Edges of each Kaiser design (beta 10, transition width about 91.4 / (2.285 * 2N)
// of the 7.056 MHz grid, centred on the cutoff).
INSTANTIATE_TEST_SUITE_P(Qualities, ResamplerBands,
                         ::testing::Values(Band{1, 16500, 22300}, Band{2, 20200, 22200},
                                           Band{3, 20850, 21950}, Band{4, 21200, 22000}));

TEST(Resampler, FeedOfMoreThanOneBlockEqualsSmallPieces) {
    const Samples in = Sine(3000, 12000, 48000, 70000);
    Resampler whole, pieces;
    Collected cw, cp;
    Attach(whole, cw);
    Attach(pieces, cp);
    whole.resample_feed(static_cast<int>(in.size() * 2), in.data());  // 70,000 frames in one call
    for (size_t f = 0; f < 70000; f += 999) {
        const int n = static_cast<int>(std::min<size_t>(999, 70000 - f));
        pieces.resample_feed(n * 4, in.data() + 2 * f);
    }
    EXPECT_EQ(cw.out, cp.out);
    EXPECT_EQ(static_cast<int64_t>(cw.out.size() / 2), OutputsBelow(16384 * 4, 4095));
    for (int bytes : cw.blocks) EXPECT_LE(bytes, 4 * (16384 * 147 / 160 + 2));
}

TEST(Resampler, FlushEndsTheOutputWithTheInput) {
    Resampler r;
    Collected c;
    Attach(r, c);
    const Samples in(2 * 20000, 1000);
    r.resample_feed(20000 * 4, in.data());
    ASSERT_EQ(c.blocks.size(), 1u);  // the first block of 16,384
    r.resample_flush();
    // 20,000 frames at 48 kHz last as long as 18,375 at 44.1 kHz: no
    // silence after them.
    EXPECT_EQ(c.out.size() / 2, 18375u);
    const size_t beforeEdge = 2 * static_cast<size_t>(19900 * 147 / 160);
    EXPECT_GE(c.out[beforeEdge], 999);
    EXPECT_GT(c.out.back(), 400);  // the filter's edge over the input's end
    // The next input starts afresh.
    EXPECT_EQ(r.InputFrames(), 0);
    EXPECT_EQ(r.OutputFrames(), 0);
    const Samples first = c.out;
    c.out.clear();
    r.resample_feed(20000 * 4, in.data());
    r.resample_flush();
    EXPECT_EQ(c.out, first);
}

// Flushed after any input, at every quality, the resampler gives exactly the
// outputs whose time lies before the input's end: every one of them, each
// the filter's sum with silence past the end, and none after them.
TEST(Resampler, FlushGivesExactlyTheOutputsTheInputDefines) {
    const int lengths[] = {1,     2,     100,   1000,  16379, 16383, 16384,
                           16385, 16600, 32700, 32767, 32768, 32769, 40000};
    for (int q = 1; q <= 4; ++q) {
        for (const int frames : lengths) {
            SCOPED_TRACE("quality " + std::to_string(q) + ", " + std::to_string(frames) +
                         " frames");
            Resampler r;
            Collected c;
            Attach(r, c);
            ASSERT_TRUE(r.resample_init(q));
            const Samples in = Noise(frames, uint32_t(frames));
            // In pieces that do not follow the blocks.
            for (int f = 0; f < frames; f += 7000) {
                const int n = std::min(7000, frames - f);
                r.resample_feed(n * 4, in.data() + 2 * f);
            }
            r.resample_flush();
            const int64_t outputs = (147 * int64_t(frames) + 159) / 160;
            ASSERT_EQ(static_cast<int64_t>(c.out.size() / 2), outputs);
            const std::vector<double>& h = r.Filter().Coefficients();
            // The start, and the outputs around the blocks' ends and the input's end.
            for (int64_t k = 0; k < outputs; ++k) {
                const int64_t t = 160 * k / 147;
                const bool near =
                    k < 40 || outputs - k <= 300 || std::llabs(t % 16384 - 8192) > 8192 - 300;
                if (!near) continue;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ(c.out[static_cast<size_t>(2 * k + ch)], DirectOutput(in, h, k, ch))
                        << "output " << k;
            }
        }
    }
}

TEST(Resampler, InitResetsPositionAndHistory) {
    const Samples in = Sine(500, 9000, 48000, 16384);
    Resampler r;
    Collected c;
    Attach(r, c);
    r.resample_feed(16384 * 4, in.data());
    const Samples first = c.out;
    c.out.clear();
    r.resample_feed(5000 * 4, in.data());
    r.resample_init(1);
    EXPECT_EQ(r.InputFrames(), 0);
    r.resample_feed(16384 * 4, in.data());
    EXPECT_EQ(c.out, first);
}

struct RateCase {
    int in, out;
};

class ResamplerRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResamplerRates, ToneKeepsItsPitchAndLevel) {
    const RateCase rc = GetParam();
    Resampler r;
    Collected c;
    Attach(r, c);
    ASSERT_TRUE(r.resample_init(1, rc.in, rc.out));
    const Samples in = Sine(1000, 15000, rc.in, rc.in * 2);
    r.resample_feed(static_cast<int>(in.size() * 2), in.data());
    r.resample_flush();
    const int outFrames = static_cast<int>(c.out.size() / 2);
    // Outputs cover the input's two seconds at the output rate (plus the flushed block).
    EXPECT_GE(outFrames, rc.out * 2 - rc.out / 50);
    EXPECT_LE(outFrames, rc.out * 2 + static_cast<int>(int64_t(16384) * rc.out / rc.in) + 2);
    const int from = rc.out / 4;
    EXPECT_NEAR(fixtures::DominantFrequency(c.out.data() + 2 * from, rc.out, 2, rc.out), 1000.0,
                2.0);
    EXPECT_NEAR(GainDb(1, 1000.0, rc.in, rc.out), 0.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerRates,
                         ::testing::Values(RateCase{96000, 44100}, RateCase{32000, 44100},
                                           RateCase{16000, 44100}, RateCase{22050, 44100},
                                           RateCase{24000, 44100}, RateCase{44100, 48000},
                                           RateCase{32000, 48000}, RateCase{96000, 48000}),
                         [](const ::testing::TestParamInfo<RateCase>& i) {
                             return std::to_string(i.param.in) + "to" + std::to_string(i.param.out);
                         });

TEST(Resampler, RefusesRatesItCannotConvert) {
    Resampler r;
    EXPECT_FALSE(r.resample_init(1, 0, 44100));
    EXPECT_FALSE(r.resample_init(1, -48000, 44100));
    EXPECT_FALSE(r.resample_init(1, 44101, 44100));   // 44,101 phases
    EXPECT_FALSE(r.resample_init(1, 441000, 44100));  // decimation by 10
    Collected c;
    Attach(r, c);
    const Samples in(2 * 20000, 1000);
    r.resample_feed(20000 * 4, in.data());
    r.resample_flush();
    EXPECT_TRUE(c.out.empty());
}

}  // namespace
