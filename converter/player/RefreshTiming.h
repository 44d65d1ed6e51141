// The timing rules of the simple player's refresh: how long the current
// picture stays, and how the frame timer moves on.
#pragma once

namespace qbplay {

inline constexpr double kSyncThreshold = 0.01;

// The delay before the next picture, from the last frame duration and the
// difference video clock - master clock (only used when syncToMaster).
double TargetDelay(double delay, double diff, bool syncToMaster);
// The frame timer after a picture became due at now.
double AdvanceFrameTimer(double frameTimer, double delay, double now);

}  // namespace qbplay
