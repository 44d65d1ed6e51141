// Frame-rate conversion of the engine: which frame the next output takes, and
// the share of PCM that belongs to each output frame.
#pragma once

#include <cstdint>

namespace dvdengine {

// Frames per second of a frame-rate code 0..4; 0 for any other code.
double FrameRateOfCode(int code);

enum class FrameAction { kTake, kDropThenTake, kRepeat };

// target <= 0 means no conversion. n = frames delivered, t = time of the
// front queued frame (seconds).
FrameAction ChooseFrameAction(double source, double target, int64_t n, double t);

// Samples per channel for the next output frame so that the PCM handed out
// never drifts from the frame clock by more than one sample.
int SamplesPerFrame(int rate, double fps, int64_t framesDelivered, int64_t samplesDelivered);

}  // namespace dvdengine
