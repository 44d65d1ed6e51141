// The frame plan of a GIF.
#include "app/gif/GIFFramePlan.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kMaxGIFValue = 65535;  // delays and loop counts are 16-bit in the file

int64_t ClampGIFValue(int64_t v) { return std::clamp<int64_t>(v, 0, kMaxGIFValue); }

// length x rate is truncated; a product that only misses a whole number by
// rounding (4.1 - 0.1 = 3.9999999999999996 s at 5 frames per second) counts
// as that whole number.
constexpr double kCountSlack = 1e-6;
// Frame ends that miss a whole hundredth only by rounding count as that
// hundredth.
constexpr double kDelaySlack = 1e-7;

}  // namespace

int64_t GIFIterationsForLoops(int64_t loops) { return ClampGIFValue(loops == 2 ? 1 : loops); }

int64_t GIFFramePlan::frameDelay(int64_t i) const {
    if (!(rate > 0.0)) return delay;
    // The end of frame k, in hundredths rounded up; k x 100 / rate is exact
    // whenever it is a whole number, the slack only absorbs the rounding of
    // the other quotients.
    const auto end = [this](int64_t k) {
        return std::ceil(static_cast<double>(k) * 100.0 / rate - kDelaySlack);
    };
    const double d = end(i + 1) - end(i);
    return ClampGIFValue(std::isfinite(d) ? static_cast<int64_t>(d) : kMaxGIFValue);
}

GIFFramePlan MakeGIFFramePlan(const GIFOptions& options, double leftValue, double rightValue) {
    GIFFramePlan plan;
    plan.iterations = GIFIterationsForLoops(options.loops);
    if (options.width < 1 || options.height < 1 || options.width > 65535 ||
        options.height > 65535) {
        plan.error =
            QStringLiteral("The GIF's width and height must be between 1 and 65535 pixels.");
        return plan;
    }
    plan.width = static_cast<int>(options.width);
    plan.height = static_cast<int>(options.height);
    if (!std::isfinite(leftValue) || !std::isfinite(rightValue)) {
        plan.error = QStringLiteral("The start and end marks of the selection are not valid.");
        return plan;
    }
    plan.left = leftValue;
    const double length = rightValue - leftValue;

    if (options.custom != 0) {
        if (options.framecount < 1) {
            plan.error = QStringLiteral("The frame count must be at least 1.");
            return plan;
        }
        plan.count = options.framecount;
        plan.step = length / static_cast<double>(plan.count);
        plan.delay = ClampGIFValue(options.delay);
        // A delay of 0 shows the frames as fast as the viewer can; the preview
        // then runs at the smallest delay a GIF can hold.
        plan.interval = static_cast<double>(std::max<int64_t>(plan.delay, 1)) / 100.0;
    } else {
        const double rate = options.framerate;
        if (!(rate > 0.0) || !std::isfinite(rate)) {
            plan.error = QStringLiteral("The frame rate must be above 0.");
            return plan;
        }
        plan.step = 1.0 / rate;
        const double frames = length * rate;
        plan.count = frames > 0.0 ? static_cast<int64_t>(std::min(frames + kCountSlack, 1e15)) : 0;
        plan.rate = rate;
        plan.interval = plan.step;
    }
    if (plan.count < 1) {
        plan.count = 0;
        plan.error =
            QStringLiteral("The selection is too short for one GIF frame at this frame rate.");
    }
    return plan;
}
