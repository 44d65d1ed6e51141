/*
 * Exercises the audio helpers on pooled sample blocks: VUMeter and ResetVUMeter levels,
 * ApplyChannelGains dB scaling, and three mixers (SyncCopySamplesMix with a fixed-point matrix,
 * MatrixMixSamples16 with a double matrix, AverageMixSamples). Each test takes blocks from a
 * CAudioSamplesManager through WriteBlock or GetItem, runs one helper, then checks output samples
 * and the rewritten description. Tests also check which reads, writes and references the helper
 * consumed, because blocks are shared by count. Every block goes back through GiveBack at the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <vector>

#include "AudioApi.h"
#include "BufferPool.h"
#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

// One row of the meter table: a block shape, a sample generator and the levels expected for each
// channel.
struct VUCase {
    const char* name;
    int nBits;
    int nChannels;
    int nFrames;
    // Called as fill(frame, channel) for every sample written into the block.
    std::function<int64_t(int, int)> fill;
    // per channel: mean, mean dB, peak, peak dB
    std::vector<std::array<int, 4>> expected;
};

// gtest prints a failing parameter with this, so the case appears by its name rather than as raw
// bytes.
void PrintTo(const VUCase& c, std::ostream* os) { *os << Identifier(c.name); }

class VUMeterCases : public ::testing::TestWithParam<VUCase> {};

TEST_P(VUMeterCases, MeanAndPeakPerChannel) {
    const VUCase& c = GetParam();
    CAudioSamplesManager pool;
    // The file player's pool format: big enough for any block here.
    SSamplesFormat f = SamplesFormat(16, 32, 2048);
    ASSERT_EQ(pool.Init(&f, 1, 0), 0);
    CAudioSamples* block = WriteBlock(pool, 1.0, c.nFrames, c.nChannels, c.nBits, c.fill);
    ASSERT_NE(block, nullptr);

    int levels[VU_LEVEL_COUNT];
    // Any slot the meter fails to write keeps 12345 and fails its check.
    std::fill(std::begin(levels), std::end(levels), 12345);
    ASSERT_EQ(VUMeter(block, levels), 0);
    // The VU_CHANNELS slot reports how many channels the block has.
    EXPECT_EQ(levels[VU_CHANNELS], c.nChannels);
    // Only the channels the case lists are checked. In every non-silent row the mean dB is 4 above
    // the peak dB (-2 vs -6, 4 vs 0, -8 vs -12), and silence reads 0 with a -120 dB floor.
    for (size_t ch = 0; ch < c.expected.size(); ++ch) {
        SCOPED_TRACE(testing::Message() << c.name << " channel " << ch);
        EXPECT_EQ(levels[VU_MEAN + ch], c.expected[ch][0]);
        EXPECT_EQ(levels[VU_MEAN_DB + ch], c.expected[ch][1]);
        EXPECT_EQ(levels[VU_PEAK + ch], c.expected[ch][2]);
        EXPECT_EQ(levels[VU_PEAK_DB + ch], c.expected[ch][3]);
    }
    // The meter gave back what it took: only the caller's read is left.
    uint64_t r = 0;
    block->GetReadCount(&r);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(block->GetRef(), 2);
    GiveBack(block);
}

// Symmetric full scale for 32 bits, so the negated value is -kMax32 rather than INT32_MIN.
const int kMax32 = std::numeric_limits<int32_t>::max();

// Edge rows: -32768 must come out as 32768, so the magnitude is taken in a wider type. INT32_MIN's
// magnitude does not fit and comes out as kMax32. Zero frames yields silence and no division
// fault.
INSTANTIATE_TEST_SUITE_P(
    Levels, VUMeterCases,
    ::testing::Values(VUCase{"half-scale left, silent right",
                             16,
                             2,
                             1920,
                             [](int, int c) { return c == 0 ? 16384 : 0; },
                             {{16384, -2, 16384, -6}, {0, -120, 0, -120}}},
                      VUCase{"full-scale square",
                             16,
                             1,
                             1920,
                             [](int f, int) { return (f & 1) ? 32767 : -32767; },
                             {{32767, 4, 32767, 0}}},
                      VUCase{"most negative 16-bit sample",
                             16,
                             1,
                             10,
                             [](int, int) { return -32768; },
                             {{32768, 4, 32768, 0}}},
                      VUCase{"no frames",
                             16,
                             2,
                             0,
                             [](int, int) { return 1000; },
                             {{0, -120, 0, -120}, {0, -120, 0, -120}}},
                      // 2048 full-scale 32-bit samples sum to far more than 32 bits hold.
                      VUCase{"full-scale 32-bit square",
                             32,
                             1,
                             2048,
                             [](int f, int) { return (f & 1) ? kMax32 : -kMax32; },
                             {{kMax32, 4, kMax32, 0}}},
                      VUCase{"quarter-scale 32-bit",
                             32,
                             2,
                             2048,
                             [](int, int c) { return c == 0 ? (1 << 29) : -(1 << 29); },
                             {{1 << 29, -8, 1 << 29, -12}, {1 << 29, -8, 1 << 29, -12}}},
                      VUCase{"most negative 32-bit sample",
                             32,
                             1,
                             4,
                             [](int, int) { return std::numeric_limits<int32_t>::min(); },
                             {{kMax32, 4, kMax32, 0}}}));

// The first flag decides whether the channel count is cleared, and the second whether every
// per-channel level is reset to 0 and -120 dB. Each call sets only one of them.
TEST(VUMeter, ResetKeepsOrClearsTheChannelCount) {
    int levels[VU_LEVEL_COUNT];
    std::fill(std::begin(levels), std::end(levels), 7);
    ResetVUMeter(levels, false, true);
    EXPECT_EQ(levels[VU_CHANNELS], 7);
    for (int c = 0; c < VU_MAX_CHANNELS; ++c) {
        EXPECT_EQ(levels[VU_MEAN_DB + c], -120);
        EXPECT_EQ(levels[VU_MEAN + c], 0);
        EXPECT_EQ(levels[VU_PEAK_DB + c], -120);
        EXPECT_EQ(levels[VU_PEAK + c], 0);
    }
    // A marker that only the level reset would overwrite.
    levels[VU_MEAN + 3] = 99;
    ResetVUMeter(levels, true, false);
    EXPECT_EQ(levels[VU_CHANNELS], 0);
    EXPECT_EQ(levels[VU_MEAN + 3], 99);
}

// The threadsafe style re-runs the binary for the death statement, which is required when the test
// process may have other threads.
TEST(VUMeterDeathTest, OnlySixteenAndThirtyTwoBitSamplesAreMeasured) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A 24-bit block is neither of the two measured widths, so VUMeter hits its assertion.
    EXPECT_DEATH(
        {
            CAudioSamplesManager pool;
            SSamplesFormat f = SamplesFormat(2, 32, 64);
            pool.Init(&f, 1, 0);
            CAudioSamples* b = WriteBlock(pool, 1.0, 8, 2, 24, [](int, int) { return 0; });
            int levels[VU_LEVEL_COUNT];
            VUMeter(b, levels);
        },
        "Assertion failed: 0");
}

struct GainCase {
    const char* name;
    double dbGain;
    int16_t in;
    int16_t expected;
};

void PrintTo(const GainCase& c, std::ostream* os) { *os << Identifier(c.name); }

class ChannelGains : public ::testing::TestWithParam<GainCase> {};

TEST_P(ChannelGains, ScalesTruncatesAndClips) {
    const GainCase& c = GetParam();
    CAudioSamplesManager pool;
    SSamplesFormat f = PlayerSamplesFormat();
    ASSERT_EQ(pool.Init(&f, 1, 0), 0);
    // Left carries the case, right a fixed value with 0 dB.
    CAudioSamples* b =
        WriteBlock(pool, 1.0, 4, 2, 16, [&](int, int ch) { return ch == 0 ? c.in : -1234; });
    double gains[2] = {c.dbGain, 0.0};
    // Four frames times three output channels. The third output has no source channel, and 777
    // shows any slot left unwritten.
    int16_t out[12];
    std::fill(std::begin(out), std::end(out), 777);
    // The last argument is the output channel count; it may differ from the block's two channels.
    ASSERT_EQ(ApplyChannelGains(b, gains, out, 3), 0);
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(out[frame * 3 + 0], c.expected) << c.name;
        EXPECT_EQ(out[frame * 3 + 1], -1234);
        EXPECT_EQ(out[frame * 3 + 2], 0);  // no source channel: silence
    }
    GiveBack(b);
}

// Gain is 10^(dB/20), applied with truncation toward zero and clipped to 16 bits. For -6 dB: 32767
// × 0.50119 = 16422.4 → 16422. For +6 dB: 20000 × 1.995 ≈ 39905 → 32767. For -120 dB: 32767 × 1e-6
// ≈ 0.03 → 0. Only exactly 0 dB copies unchanged.
INSTANTIATE_TEST_SUITE_P(
    Gains, ChannelGains,
    ::testing::Values(GainCase{"exactly 0 dB copies", 0.0, -32768, -32768},
                      GainCase{"-0.0001 dB already scales", -0.0001, 32767, 32766},
                      GainCase{"-0.0001 dB truncates toward zero", -0.0001, -32768, -32767},
                      GainCase{"-6 dB", -6.0, 32767, 16422},
                      GainCase{"+6 dB clips high", 6.0, 20000, 32767},
                      GainCase{"+6 dB clips low", 6.0, -20000, -32768},
                      GainCase{"-120 dB", -120.0, 32767, 0}));

// With one output from a two-channel source, each output frame must skip the right sample. Output
// fr therefore equals the left value fr × 10.
TEST(ChannelGains, FewerOutputChannelsStepOverTheSourceFrame) {
    CAudioSamplesManager pool;
    SSamplesFormat f = PlayerSamplesFormat();
    ASSERT_EQ(pool.Init(&f, 1, 0), 0);
    CAudioSamples* b =
        WriteBlock(pool, 1.0, 5, 2, 16, [](int fr, int ch) { return ch == 0 ? fr * 10 : -1; });
    double gains[1] = {0.0};
    int16_t out[5];
    ApplyChannelGains(b, gains, out, 1);
    for (int fr = 0; fr < 5; ++fr) EXPECT_EQ(out[fr], fr * 10);
    GiveBack(b);
}

// The mixers consume a read and a reference of the source, and the write
// (left from the hand-out) and a reference of the destination; the caller
// keeps its own read on both.
CAudioSamples* SourceForMixer(CAudioSamples* p) {
    // Adds the read and reference the mixer consumes, and returns the same pointer so it can be
    // written inline in the call.
    p->IncrementReadCount();
    p->AddRef();
    return p;
}

CAudioSamples* DestForMixer(CAudioSamples* p) {
    p->AddRef();
    return p;
}

TEST(SyncCopySamplesMix, MixesThroughFixedPointMatrixIntoSixteenChannels) {
    CAudioSamplesManager pool;
    SSamplesFormat f = SamplesFormat(16, 32, 64);
    // Two items, one for the source and one for the destination.
    ASSERT_EQ(pool.Init(&f, 2, 0), 0);
    CAudioSamples* src = WriteBlock(pool, 1.0, 3, 2, 32, [](int fr, int ch) {
        return ch == 0 ? 1000000 * (fr + 1) : (fr == 2 ? 1500000000 : -7);
    });
    CAudioSamples* dst = nullptr;
    ASSERT_EQ(pool.GetItem(&dst, false), 0);

    // 8×8 matrix indexed [out × 8 + in], where 1 << 24 is unity gain. Frame 0: 1000000 + (-7)/2 =
    // 999996.5 for out0 and -14 for out1. Frame 2: 3000000 + 1500000000/2 for out0, while 2 ×
    // 1500000000 exceeds INT32_MAX and clips for out1.
    uint64_t m[64] = {};
    m[0 * 8 + 0] = 1u << 24;  // out0 = in0
    m[0 * 8 + 1] = 1u << 23;  //      + in1 / 2
    m[1 * 8 + 1] = 2u << 24;  // out1 = 2 * in1 (clips on frame 2)
    SyncCopySamplesMix(SourceForMixer(src), DestForMixer(dst), m);

    // The mixer has signalled the destination's write, so a zero timeout suffices.
    dst->WaitForWriteCompletion(0);
    SSamplesDescription d;
    dst->LockDescription(&d);
    dst->UnlockDescription();
    EXPECT_EQ(d.sWaveFormatEx.nSamplesPerSec, 48000u);
    // The destination is rewritten as 16 channels of 32 bits from a two-channel source, so
    // nBlockAlign is 16 × 4 = 64. Unused channels 2 to 15 are zero.
    EXPECT_EQ(d.sWaveFormatEx.nChannels, 16);
    EXPECT_EQ(d.sWaveFormatEx.wBitsPerSample, 32);
    EXPECT_EQ(d.sWaveFormatEx.nBlockAlign, 64);
    EXPECT_EQ(d.nSamples, 3);
    const int32_t* out = reinterpret_cast<const int32_t*>(d.pData);
    EXPECT_EQ(out[0], 999996);  // 999996.5 truncated toward zero
    EXPECT_EQ(out[1], -14);
    EXPECT_EQ(out[2 * 16 + 0], 3000000 + 750000000);
    EXPECT_EQ(out[2 * 16 + 1], std::numeric_limits<int32_t>::max());
    for (int frame = 0; frame < 3; ++frame)
        for (int ch = 2; ch < 16; ++ch) EXPECT_EQ(out[frame * 16 + ch], 0);

    // One read and one reference consumed on each side.
    uint64_t n = 0;
    src->GetReadCount(&n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(src->GetRef(), 2);
    // Write count 0 shows the mixer signalled the write it inherited from GetItem.
    dst->GetWriteCount(&n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(dst->GetRef(), 2);
    GiveBack(src);
    GiveBack(dst);
}

// The double matrix uses the same [out × 8 + in] layout but keeps the source's shape: 2 channels,
// 16 bits, 44100 Hz, nBlockAlign 4.
TEST(MatrixMixSamples16, SwapsAndClipsAndDescribesWhatItWrote) {
    CAudioSamplesManager pool;
    SSamplesFormat f = SamplesFormat(2, 16, 64, 44100);
    ASSERT_EQ(pool.Init(&f, 2, 0), 0);
    CAudioSamples* src = WriteBlock(
        pool, 1.0, 2, 2, 16,
        [](int fr, int ch) { return fr == 0 ? (ch == 0 ? 100 : -200) : 30000; }, 44100);
    CAudioSamples* dst = nullptr;
    ASSERT_EQ(pool.GetItem(&dst, false), 0);
    double m[64] = {};
    m[0 * 8 + 1] = 1.0;  // out0 = in1
    m[1 * 8 + 0] = 1.0;  // out1 = in0 + in1
    m[1 * 8 + 1] = 1.0;
    MatrixMixSamples16(SourceForMixer(src), DestForMixer(dst), m);
    SSamplesDescription d;
    dst->LockDescription(&d);
    dst->UnlockDescription();
    const int16_t* out = reinterpret_cast<const int16_t*>(d.pData);
    EXPECT_EQ(out[0], -200);
    EXPECT_EQ(out[1], -100);
    EXPECT_EQ(out[2], 30000);
    EXPECT_EQ(out[3], 32767);  // 60000 clips instead of wrapping round
    EXPECT_EQ(d.sWaveFormatEx.nSamplesPerSec, 44100u);
    EXPECT_EQ(d.sWaveFormatEx.nChannels, 2);
    EXPECT_EQ(d.sWaveFormatEx.wBitsPerSample, 16);
    EXPECT_EQ(d.sWaveFormatEx.nBlockAlign, 4);
    EXPECT_EQ(d.nSamples, 2);
    GiveBack(src);
    GiveBack(dst);
}

TEST(AverageMixSamples, AddsEachSourcesFrameAverageToTheDestination) {
    CAudioSamplesManager pool;
    SSamplesFormat f = SamplesFormat(2, 16, 64, 44100);
    ASSERT_EQ(pool.Init(&f, 3, 0), 0);
    CAudioSamples* a = WriteBlock(
        pool, 1.0, 3, 2, 16, [](int, int ch) { return ch == 0 ? 1000 : 3001; }, 44100);
    CAudioSamples* dst = WriteBlock(
        pool, 1.0, 3, 2, 16, [](int fr, int) { return fr == 2 ? 32000 : 10; }, 44100);
    // The destination goes back to being written.
    dst->SignalReadCompletion();
    dst->Flush();
    dst->IncrementReadCount();
    dst->IncrementWriteCount();
    {
        SSamplesDescription d;
        dst->LockDescription(&d);
        dst->UnlockDescription();
    }

    // A null entry still counts in the weight: s = (1000 + 3001) / 2.
    std::vector<CAudioSamples*> sources{a, nullptr};
    a->IncrementReadCount();  // consumed by the mixer
    ASSERT_EQ(AverageMixSamples(sources, dst), 0);
    SSamplesDescription d;
    dst->LockDescription(&d);
    dst->UnlockDescription();
    // Both channels of a frame get the same value. Index 4 is frame 2, channel 0: 32000 + 2000
    // saturates at 32767.
    const int16_t* out = reinterpret_cast<const int16_t*>(d.pData);
    EXPECT_EQ(out[0], 10 + 2000);  // 2010.5 truncated
    EXPECT_EQ(out[1], 10 + 2000);
    EXPECT_EQ(out[4], 32767);  // clips
    EXPECT_EQ(d.nSamples, 3);
    EXPECT_EQ(d.sWaveFormatEx.nChannels, 2);
    EXPECT_EQ(d.sWaveFormatEx.nBlockAlign, 4);
    // A zero-timeout wait returning 0 shows the mixer signalled the write.
    EXPECT_EQ(dst->WaitForWriteCompletion(0), 0);
    uint64_t n = 0;
    a->GetReadCount(&n);
    // Only the caller's read is left; the mixer consumed the extra read taken before the call.
    EXPECT_EQ(n, 1u);

    // An empty list changes nothing and consumes nothing.
    dst->SignalReadCompletion();
    dst->Flush();
    dst->IncrementReadCount();
    dst->IncrementWriteCount();
    // With no sources the write count stays 1, so the test signals it by hand before giving the
    // block back.
    ASSERT_EQ(AverageMixSamples({}, dst), 0);
    dst->GetWriteCount(&n);
    EXPECT_EQ(n, 1u);
    dst->SignalWriteCompletion();
    GiveBack(dst);
    GiveBack(a);
}

}  // namespace
