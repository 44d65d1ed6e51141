// The audio side of synchronisation: how many samples a decoded frame
// should become so that the audio clock follows the master clock.
#pragma once

namespace qbplay {

inline constexpr int kAudioDiffAvgCount = 20;
inline constexpr double kAudioDiffAvgCoef = 0.7943282347242815;  // 0.01^(1/20)

struct AudioSyncState {
    double cum = 0.0;        // weighted sum of the differences
    int count = 0;           // measurements taken, up to 20
    double threshold = 0.0;  // seconds
};

// The wanted sample count for a frame of n samples at sourceRate, given the
// difference diff = audio clock - master clock in seconds. Differences of
// 10 s or more either way reset the average.
int SynchronizeAudio(AudioSyncState& state, double diff, int n, int sourceRate);

}  // namespace qbplay
