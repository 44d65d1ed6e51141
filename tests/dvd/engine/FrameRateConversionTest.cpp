// Frame-rate conversion patterns and the PCM share per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/FrameRateConversion.h"

using namespace dvdengine;

namespace {

// Runs the hand-out rule over a source of `frames` pictures and returns, per
// output frame, the source index handed out.
std::vector<int> Pattern(double source, double target, int outputs) {
    std::vector<int> out;
    int front = 0;  // next queued source frame
    int held = -1;
    for (int n = 0; n < outputs; ++n) {
        // The front frame's source time in seconds: with a 25 fps source, front 50 gives t = 2.0,
        // so ChooseFrameAction compares where the queue stands against output frame n.
        const double t = front / source;
        switch (ChooseFrameAction(source, target, n, t)) {
        case FrameAction::kTake:
            held = front++;
            break;
        case FrameAction::kDropThenTake:
            // The front frame is skipped and the one after it is taken, so the handed-out index
            // jumps by two, which Drops counts as one lost frame.
            ++front;
            held = front++;
            break;
        case FrameAction::kRepeat:
            // A repeat keeps the held frame; only before anything is held (-1) does it take the
            // first frame, so no output slot ever holds -1.
            if (held < 0) held = front++;
            break;
        }
        out.push_back(held);
    }
    return out;
}

int Repeats(const std::vector<int>& p) {
    int r = 0;
    for (size_t i = 1; i < p.size(); ++i) r += p[i] == p[i - 1];
    return r;
}

int Drops(const std::vector<int>& p) {
    int d = 0;
    // Each gap between neighbouring indices adds the frames skipped: 3 then 5 adds 1, while equal
    // or consecutive indices add 0 through the max.
    for (size_t i = 1; i < p.size(); ++i) d += std::max(0, p[i] - p[i - 1] - 1);
    return d;
}

}  // namespace

TEST(FrameRateConversion, PalToNtscRepeatsOneFrameInSix) {
    // 600 outputs at 30000/1001 span about 20.02 s, which is about 500 source frames at 25 fps, so
    // about 100 outputs must be repeats.
    const auto p = Pattern(25.0, FrameRateOfCode(3), 600);
    EXPECT_NEAR(Repeats(p), 100, 1);
    EXPECT_EQ(Drops(p), 0);
}

TEST(FrameRateConversion, NtscToFilmDropsOneFrameInFive) {
    // 400 outputs at 24000/1001 span about 16.68 s, which is about 500 source frames at
    // 30000/1001, so about 100 must be dropped.
    const auto p = Pattern(30000.0 / 1001.0, FrameRateOfCode(0), 400);
    EXPECT_EQ(Repeats(p), 0);
    EXPECT_NEAR(Drops(p), 100, 1);
}

TEST(FrameRateConversion, FilmAtFilmAndNoTargetAreOneForOne) {
    // A target of 0.0 means no conversion, so both it and an equal rate must hand out 0, 1, 2 and
    // so on.
    for (double target : {FrameRateOfCode(0), 0.0}) {
        const auto p = Pattern(24000.0 / 1001.0, target, 300);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(p[size_t(i)], i);
    }
}

TEST(FrameRateConversion, CodesOutsideTheTableHaveNoRate) {
    EXPECT_EQ(FrameRateOfCode(-1), 0.0);
    EXPECT_EQ(FrameRateOfCode(5), 0.0);
    EXPECT_DOUBLE_EQ(FrameRateOfCode(2), 25.0);
}

TEST(SamplesPerFrame, PalGivesWholeSharesAndNtscStaysOnTheClock) {
    // 44100 / 25 = 1764 exactly, and 48000 / 25 = 1920 for frame 7 with 7 * 1920 samples already
    // given.
    EXPECT_EQ(SamplesPerFrame(44100, 25.0, 0, 0), 1764);
    EXPECT_EQ(SamplesPerFrame(48000, 25.0, 7, 7 * 1920), 1920);
    int64_t s = 0;
    const double fps = FrameRateOfCode(3);
    for (int n = 0; n < 3000; ++n) {
        // At 30000/1001 each frame is due 44100 * 1001 / 30000 = 1471.47 samples, so shares must
        // be 1471 or 1472, and the running total must stay within one sample of the clock.
        const int k = SamplesPerFrame(44100, fps, n, s);
        ASSERT_TRUE(k == 1471 || k == 1472) << k;
        s += k;
        ASSERT_LE(std::abs(double(s) - (n + 1) * 44100 / fps), 1.0);
    }
}
