// Which frames a GIF holds: how many, at which times of the video, with what
// delay and loop count. The writer and the preview use the same plan, so the
// preview shows exactly the frames the GIF will hold: frames 0 .. count - 1
// at frameTime(i), one every `interval` seconds, then frame 0 again.
#pragma once

#include "app/gif/GIFSnapshot.h"

#include <QString>

#include <cstdint>

struct GIFFramePlan {
    int64_t count = 0;  // number of frames
    double left = 0.0;  // time of frame 0, seconds
    double step = 0.0;  // seconds between frame times
    int64_t delay = 0;  // frame-count mode: the delay of every frame, hundredths of a second
    double rate = 0.0;  // frame-rate mode: frames per second (0 in frame-count mode)
    int64_t iterations =
        0;                  // loop count written with every frame (0 repeats without end; 0..65535)
    double interval = 0.0;  // seconds between preview frames (above 0 whenever the plan is valid)
    int width = 0;          // GIF size
    int height = 0;
    // Why nothing can be written (no frame, no size); empty when the plan is valid.
    QString error;

    bool isValid() const { return error.isEmpty(); }
    // Frame i (0 .. count - 1) is taken at left + i * step; the end mark itself
    // is never a frame time.
    double frameTime(int64_t i) const { return left + static_cast<double>(i) * step; }
    // The delay written with frame i, whole hundredths of a second (0..65535):
    // `delay` in frame-count mode. At a rate, frame i lasts from i / rate to
    // (i + 1) / rate with both ends rounded up to a hundredth, so what one
    // frame loses to the rounding the next ones get back and count frames
    // last count / rate seconds (15 frames a second: 7, 7, 6, 7, 7, 6, ...).
    int64_t frameDelay(int64_t i) const;
};

// The plan for the stretch between the two marks:
// - frame count and delay ("custom" not 0): "framecount" frames, step =
//   length / count, delay = "delay";
// - frame rate ("custom" 0): step = 1 / rate, count = length x rate truncated
//   towards zero, the delays of frameDelay.
// Iterations: 1 when "loops" is 2, else "loops". A frame count or rate of 0,
// below 0 or not a number, marks that are not finite numbers, a stretch
// without a frame and a size below 1 x 1 give a plan with an error and no
// frame.
GIFFramePlan MakeGIFFramePlan(const GIFOptions& options, double leftValue, double rightValue);

// The loop count written for a "loops" setting.
int64_t GIFIterationsForLoops(int64_t loops);
