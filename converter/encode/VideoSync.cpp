// Duplicate/drop decision of the video sync methods.
#include "encode/VideoSync.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace qbconv {

int ResolveVideoSync(int method, int muxerFlags) {
    // Any explicit method passes through unchanged; only -1 is resolved from the muxer's flags.
    if (method != -1) return method;
    if (!(muxerFlags & AVFMT_VARIABLE_FPS)) return kSyncConstant;
    return (muxerFlags & AVFMT_NOTIMESTAMPS) ? kSyncPassthrough : kSyncVariable;
}

SyncDecision DecideVideoFrames(int method, double sync, int64_t nextOutputTick, double duration) {
    SyncDecision d;
    d.next_output_tick = nextOutputTick;
    if (method == kSyncPassthrough) {
        // Passthrough always encodes the picture once and moves the clock to its rounded time.
        d.next_output_tick = std::llrint(sync);
        return d;
    }
    // Measures how far the picture plus its duration lies ahead of the clock, in ticks.
    const double vdelta = sync - static_cast<double>(nextOutputTick) + duration;
    // A picture lagging by more than 1.1 ticks is dropped under every non-passthrough method.
    if (vdelta < -1.1) {
        d.frames = 0;
    } else if (method == kSyncVariable) {
        // Variable rate drops pictures lagging by 0.6 ticks or more, and jumps the clock to the
        // picture when it leads by more than 0.6.
        if (vdelta <= -0.6)
            d.frames = 0;
        else if (vdelta > 0.6)
            d.next_output_tick = std::llrint(sync);
    } else if (vdelta > 1.1) {
        // Constant rate fills gaps with duplicates. For example, sync 10, clock 8 and duration 1
        // give vdelta 3, so the picture is encoded three times.
        d.frames = std::llrint(vdelta);
    }
    return d;
}

}  // namespace qbconv
