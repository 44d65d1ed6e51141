// Refresh timing rules.
#include "player/RefreshTiming.h"

#include <algorithm>
#include <cmath>

namespace qbplay {

double TargetDelay(double delay, double diff, bool syncToMaster) {
    if (!syncToMaster) return delay;
    // For delay 0.04 and diff -0.05, the result is 0; for diff 0.05, it is 0.08. Differences of 10
    // s or more leave the delay unchanged.
    const double threshold = std::max(kSyncThreshold, delay);
    if (std::fabs(diff) < 10.0) {
        if (diff <= -threshold)
            delay = 0.0;
        else if (diff >= threshold)
            delay = 2.0 * delay;
    }
    return delay;
}

double AdvanceFrameTimer(double frameTimer, double delay, double now) {
    // Catches up by whole delays, at least one. Timer 1.00, delay 0.04, now 1.13 gives 3 steps and
    // 1.12.
    if (delay > 0.0) frameTimer += delay * std::max(1.0, std::floor((now - frameTimer) / delay));
    return frameTimer;
}

}  // namespace qbplay
