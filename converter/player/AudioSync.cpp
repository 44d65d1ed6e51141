// Stretching or shrinking audio frames toward the master clock.
#include "player/AudioSync.h"

#include <algorithm>
#include <cmath>

#include "player/VideoState.h"

namespace qbplay {

// The weighted sum decays by kAudioDiffAvgCoef per call, and cum * (1 - coef) turns it into an
// average. After 20 warm-up calls, an average beyond the threshold asks for diff * rate more
// samples, clamped to ±10 %. With n = 1024, 48000 Hz and diff 0.01: 1024 + 480 = 1504, clamped to
// 1126.
int SynchronizeAudio(AudioSyncState& s, double diff, int n, int sourceRate) {
    int wanted = n;
    if (std::fabs(diff) < kNoSyncThreshold) {
        s.cum = diff + kAudioDiffAvgCoef * s.cum;
        if (s.count < kAudioDiffAvgCount) {
            ++s.count;
        } else {
            const double avg = s.cum * (1.0 - kAudioDiffAvgCoef);
            if (std::fabs(avg) >= s.threshold) {
                wanted = n + static_cast<int>(diff * sourceRate);
                const int lo = n * 90 / 100;
                const int hi = n * 110 / 100;
                wanted = std::clamp(wanted, lo, hi);
            }
        }
    } else {
        s.count = 0;
        s.cum = 0.0;
    }
    return wanted;
}

}  // namespace qbplay
