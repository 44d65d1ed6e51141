// The rules of the simple player's read loop that need no input: the
// read-ahead limits, the play-duration window and the seek bounds.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace qbplay {

inline constexpr int64_t kMaxQueueBytes = 15 * 1024 * 1024;
inline constexpr int64_t kAudioEnoughBytes = 327680;
inline constexpr int kEnoughPackets = 5;

struct QueueLevels {
    int64_t audioBytes = 0, videoBytes = 0, subtitleBytes = 0;
    int videoPackets = 0, subtitlePackets = 0;
    bool audioOpen = false, videoOpen = false, subtitleOpen = false;
};

// True when the read loop should wait instead of reading.
bool QueuesFull(const QueueLevels& q);

// Whether a packet with time stamp pts (stream time base tb, stream start
// time streamStart, either may be AV_NOPTS_VALUE) lies inside the play
// window of duration µs from start µs (AV_NOPTS_VALUE: none).
bool PacketInPlayRange(int64_t pts, int64_t streamStart, AVRational tb, int64_t start,
                       int64_t duration);

// Bounds of a seek to target with the relative amount rel.
void SeekBounds(int64_t target, int64_t rel, int64_t* minTs, int64_t* maxTs);

}  // namespace qbplay
