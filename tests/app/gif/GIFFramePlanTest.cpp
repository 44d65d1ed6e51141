// The frame plan: counts, times, delays and loop counts of both modes, and
// the settings that give no frame.
#include "GifTestSupport.h"

#include "app/gif/GIFFramePlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using gif_test::FrameCountOptions;
using gif_test::FrameRateOptions;

// Frame-count mode spreads 40 frames over the 4 s from 2.0 to 6.0, so step = 4 / 40 = 0.1 s and
// frame i sits at 2.0 + 0.1 i. The interval follows the 20-hundredths delay, 0.2 s, not the step,
// so this GIF plays at half speed.
TEST(GIFFramePlan, FrameCountModeTakesCountFramesOneStepApartBeforeTheEndMark) {
    const GIFFramePlan plan = MakeGIFFramePlan(FrameCountOptions(40, 20), 2.0, 6.0);
    ASSERT_TRUE(plan.isValid()) << plan.error.toStdString();
    EXPECT_EQ(plan.count, 40);
    EXPECT_EQ(plan.delay, 20);
    EXPECT_DOUBLE_EQ(plan.step, 0.1);
    for (int i = 0; i < 40; ++i) EXPECT_NEAR(plan.frameTime(i), 2.0 + 0.1 * i, 1e-12) << i;
    EXPECT_NEAR(plan.frameTime(39), 5.9, 1e-12);  // the end mark is never a frame time
    EXPECT_DOUBLE_EQ(plan.interval, 0.2);
    // The size is the 240x180 that FrameCountOptions(40, 20) carries when given no width or
    // height.
    EXPECT_EQ(plan.width, 240);
    EXPECT_EQ(plan.height, 180);
}

// At a rate, count is the number of whole frames in the stretch: 4 s at 5 fps gives 20, a step of
// 1 / 5 = 0.2 s and a delay of 100 / 5 = 20 hundredths for each frame.
TEST(GIFFramePlan, FrameRateModeCountsWholeFramesOfTheStretch) {
    const GIFFramePlan plan = MakeGIFFramePlan(FrameRateOptions(5), 0.0, 4.0);
    ASSERT_TRUE(plan.isValid());
    EXPECT_EQ(plan.count, 20);
    EXPECT_DOUBLE_EQ(plan.step, 0.2);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(plan.frameDelay(i), 20) << i;
    EXPECT_DOUBLE_EQ(plan.interval, 0.2);
    EXPECT_NEAR(plan.frameTime(19), 3.8, 1e-12);
    // 15 frames per second over 10 s.
    EXPECT_EQ(MakeGIFFramePlan(FrameRateOptions(15), 0.0, 10.0).count, 150);
    // A stretch that is a whole number of frames only up to rounding.
    EXPECT_EQ(MakeGIFFramePlan(FrameRateOptions(5), 0.1, 4.1).count, 20);
    // 3.99 s at 5 fps is 19.95 frames, and the partial last frame is dropped, giving 19.
    EXPECT_EQ(MakeGIFFramePlan(FrameRateOptions(5), 0.0, 3.99).count, 19);
}

// One expected delay sequence. In count mode value is the delay setting, in rate mode the frame
// rate, and pattern is checked three times over from frame 0.
struct DelayCase {
    bool rateMode;
    double value;                  // "delay" or "framerate"
    std::vector<int64_t> pattern;  // the delays of the first frames, repeating
};

class GIFFramePlanDelay : public testing::TestWithParam<DelayCase> {};

// In rate mode each expected pattern is the gaps between frame end times in hundredths, each
// rounded up: at 6 fps the ends 16.67, 33.33 and 50 become 17, 34 and 50, giving 17, 17, 16. At
// 200 fps the ends 0.5 and 1 both become 1, giving 1, 0. In count mode the delay is clamped to
// 0..65535.
TEST_P(GIFFramePlanDelay, IsTheDelaySettingOrWholeHundredthsCarriedAtTheRate) {
    const DelayCase c = GetParam();
    const GIFOptions o = c.rateMode ? FrameRateOptions(static_cast<float>(c.value))
                                    : FrameCountOptions(40, static_cast<int64_t>(c.value));
    const GIFFramePlan plan = MakeGIFFramePlan(o, 0.0, 10.0);
    ASSERT_TRUE(plan.isValid());
    // The plan must hold three full repeats. The longest pattern, 7 entries at 7 fps, needs 21 of
    // its 70 frames.
    ASSERT_GE(plan.count, 3 * static_cast<int64_t>(c.pattern.size()));
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(c.pattern.size()); ++i)
        EXPECT_EQ(plan.frameDelay(i), c.pattern[i % c.pattern.size()]) << i;
    // The interval stays positive even where the delay is 0.
    EXPECT_GT(plan.interval, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GIFFramePlanDelay,
    testing::Values(DelayCase{false, 20, {20}}, DelayCase{false, 29, {29}},
                    DelayCase{false, 1, {1}}, DelayCase{false, 0, {0}}, DelayCase{false, -5, {0}},
                    DelayCase{false, 100000, {65535}}, DelayCase{true, 5, {20}},
                    DelayCase{true, 6, {17, 17, 16}},
                    DelayCase{true, 7, {15, 14, 14, 15, 14, 14, 14}},
                    DelayCase{true, 30, {4, 3, 3}}, DelayCase{true, 15, {7, 7, 6}},
                    DelayCase{true, 24, {5, 4, 4, 4, 4, 4}}, DelayCase{true, 200, {1, 0}}),
    [](const testing::TestParamInfo<DelayCase>& info) {
        const DelayCase& c = info.param;
        // Test names use the value truncated to an integer, with a leading minus spelled out,
        // because gtest names allow only letters, digits and underscores: -5 becomes delay_minus5.
        std::string v = std::to_string(static_cast<int64_t>(c.value));
        if (v[0] == '-') v = "minus" + v.substr(1);
        return std::string(c.rateMode ? "rate_" : "delay_") + v;
    });

// A GIF at a rate lasts as long as its frames do in the video, to a
// hundredth of a second, and no frame's delay strays from 100 / rate by a
// hundredth or more.
TEST(GIFFramePlan, FrameRateDelaysAddUpToTheStretch) {
    // The 2 s and 3 s stretches hold whole frames at every rate. The 0.5 s stretch holds whole
    // frames only at 12, 24 and 30 fps.
    for (const float rate : {7.0f, 12.0f, 15.0f, 24.0f, 30.0f}) {
        for (const auto& [left, right] : {std::pair{0.0, 2.0}, {0.3, 3.3}, {1.0, 1.5}}) {
            const GIFFramePlan plan = MakeGIFFramePlan(FrameRateOptions(rate), left, right);
            ASSERT_TRUE(plan.isValid());
            int64_t total = 0;
            for (int64_t i = 0; i < plan.count; ++i) {
                const int64_t d = plan.frameDelay(i);
                // No delay may be a full hundredth or more from the exact 100 / rate: at 7 fps
                // only 14 or 15 fit against 14.29.
                EXPECT_LT(std::abs(static_cast<double>(d) - 100.0 / rate), 1.0)
                    << rate << " fps, frame " << i;
                total += d;
            }
            // frames is the video time in seconds that the counted frames cover. The summed delays
            // must match it, in hundredths, to within 1.
            const double frames = static_cast<double>(plan.count) / rate;
            EXPECT_LE(std::abs(static_cast<double>(total) - 100.0 * frames), 1.0)
                << rate << " fps from " << left << " to " << right;
            // A stretch of whole frames lasts as long in the GIF.
            if (std::abs((right - left) * rate - std::round((right - left) * rate)) < 1e-9) {
                EXPECT_LE(std::abs(static_cast<double>(total) - 100.0 * (right - left)), 1.0)
                    << rate << " fps from " << left << " to " << right;
            }
        }
    }
}

// loops 2 maps to 1 iteration, negative values to 0, and values above 65535 to 65535. The plan and
// GIFIterationsForLoops must agree on every case.
TEST(GIFFramePlan, LoopsTwoGivesOneIterationOtherValuesThemselves) {
    const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {1, 1},  {2, 1},        {3, 3},
                                                 {5, 5}, {-1, 0}, {70000, 65535}};
    for (auto [loops, iterations] : cases) {
        GIFOptions o = FrameCountOptions(40, 20);
        o.loops = loops;
        EXPECT_EQ(MakeGIFFramePlan(o, 0, 4).iterations, iterations) << loops;
        EXPECT_EQ(GIFIterationsForLoops(loops), iterations) << loops;
    }
}

struct RefusedCase {
    const char* what;
    GIFOptions options;
    double left;
    double right;
};

class GIFFramePlanRefused : public testing::TestWithParam<RefusedCase> {};

// A refused plan has count 0 and a message. Its step and first frame time stay finite even when
// the rate or a mark is NaN or infinite.
TEST_P(GIFFramePlanRefused, HasNoFrameAndSaysWhy) {
    const RefusedCase c = GetParam();
    const GIFFramePlan plan = MakeGIFFramePlan(c.options, c.left, c.right);
    EXPECT_FALSE(plan.isValid());
    EXPECT_FALSE(plan.error.isEmpty());
    EXPECT_EQ(plan.count, 0);
    EXPECT_TRUE(std::isfinite(plan.step));
    EXPECT_TRUE(std::isfinite(plan.frameTime(0)));
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kNaNf = std::numeric_limits<float>::quiet_NaN();

// 0.19 s at 5 fps is 0.95 of a frame, so even a valid rate gives no whole frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, GIFFramePlanRefused,
    testing::Values(RefusedCase{"shorter than one frame at 5 fps", FrameRateOptions(5), 0.0, 0.19},
                    RefusedCase{"rate 0", FrameRateOptions(0), 0.0, 4.0},
                    RefusedCase{"negative rate", FrameRateOptions(-5), 0.0, 4.0},
                    RefusedCase{"rate not a number", FrameRateOptions(kNaNf), 0.0, 4.0},
                    RefusedCase{"endless rate",
                                FrameRateOptions(std::numeric_limits<float>::infinity()), 0.0, 4.0},
                    RefusedCase{"end before start at a rate", FrameRateOptions(5), 4.0, 2.0},
                    RefusedCase{"frame count 0", FrameCountOptions(0, 20), 0.0, 4.0},
                    RefusedCase{"negative frame count", FrameCountOptions(-3, 20), 0.0, 4.0},
                    RefusedCase{"start mark not a number", FrameCountOptions(40, 20), kNaN, 4.0},
                    RefusedCase{"end mark not a number", FrameRateOptions(5), 0.0, kNaN},
                    RefusedCase{"width 0", FrameCountOptions(40, 20, 0, 180), 0.0, 4.0},
                    RefusedCase{"negative height", FrameCountOptions(40, 20, 240, -1), 0.0, 4.0}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
        // Every character that is not a letter or digit becomes an underscore, so "rate 0" gives
        // rate_0. The unsigned char cast keeps isalnum defined for bytes above 127.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
