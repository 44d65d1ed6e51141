// The video sync decision: how many times a filtered picture is encoded
// (0 drops it, above 1 duplicates it) against the output clock.
#pragma once

#include <cstdint>

namespace qbconv {

enum VideoSyncMethod { kSyncPassthrough = 0, kSyncConstant = 1, kSyncVariable = 2 };

// -1 (automatic) by the muxer's flags: passthrough for variable-rate muxers
// without timestamps, variable rate for other variable-rate muxers, else constant.
int ResolveVideoSync(int method, int muxerFlags);

struct SyncDecision {
    int64_t frames = 1;
    int64_t next_output_tick = 0;  // the output clock before the frames are encoded
};

// `sync` is the picture's time in encoder ticks, `duration` its length in ticks.
SyncDecision DecideVideoFrames(int method, double sync, int64_t nextOutputTick, double duration);

}  // namespace qbconv
