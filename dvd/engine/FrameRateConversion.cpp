// Frame-rate conversion decisions and the PCM share per frame.
#include "engine/FrameRateConversion.h"

#include <cmath>

namespace dvdengine {

double FrameRateOfCode(int code) {
    static const double kRates[5] = {24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0};
    return code >= 0 && code < 5 ? kRates[code] : 0.0;
}

FrameAction ChooseFrameAction(double source, double target, int64_t n, double t) {
    // Rates within 0.01 of each other count as equal, which means no conversion.
    if (target <= 0.0 || source <= 0.0 || std::fabs(source - target) < 0.01)
        return FrameAction::kTake;
    if (target < source) {
        // The front frame is dropped when the frame after it still starts before output n+1 ends.
        // Example: 25 to 24 fps with n = 24 and t = 0.96 gives 0.04 + 0.96 = 1.0 ≤ 25/24, so the
        // front frame is dropped.
        return 1.0 / source + t <= double(n + 1) / target ? FrameAction::kDropThenTake
                                                          : FrameAction::kTake;
    }
    // A frame is repeated while the front frame lies at or past the end of the current output's
    // slot: 24 to 25 fps with n = 24 and t = 1.0 gives 25/25 ≤ 1.0.
    return double(n + 1) / target <= t ? FrameAction::kRepeat : FrameAction::kTake;
}

int SamplesPerFrame(int rate, double fps, int64_t framesDelivered, int64_t samplesDelivered) {
    if (fps <= 0.0) fps = 25.0;
    // The running total is what gets rounded, so per-frame shares alternate: 44,100 Hz at 29.97
    // fps gives 1,471 samples, then 1,472.
    const double total = std::ceil(double(framesDelivered + 1) * rate / fps - 0.5);
    const int64_t k = int64_t(total) - samplesDelivered;
    return k > 0 ? int(k) : 0;
}

}  // namespace dvdengine
