// Read-ahead limits, the play window and seek bounds.
#include "player/ReadLimits.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace qbplay {

// Rules for the read loop. QueuesFull decides when to wait. PacketInPlayRange keeps packets inside
// the -ss/-t window. SeekBounds limits a seek to the side of its target away from where it
// started.
bool QueuesFull(const QueueLevels& q) {
    // A total above 15 MiB always waits. Otherwise the loop waits only when every open stream has
    // enough queued, and a closed stream counts as having enough.
    if (q.audioBytes + q.videoBytes + q.subtitleBytes > kMaxQueueBytes) return true;
    const bool audioEnough = !q.audioOpen || q.audioBytes > kAudioEnoughBytes;
    const bool videoEnough = !q.videoOpen || q.videoPackets > kEnoughPackets;
    const bool subtitleEnough = !q.subtitleOpen || q.subtitlePackets > kEnoughPackets;
    return audioEnough && videoEnough && subtitleEnough;
}

bool PacketInPlayRange(int64_t pts, int64_t streamStart, AVRational tb, int64_t start,
                       int64_t duration) {
    if (duration == AV_NOPTS_VALUE) return true;
    if (pts == AV_NOPTS_VALUE) return true;
    // An unknown start counts as 0; the difference is taken in doubles.
    const double base = streamStart == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(streamStart);
    const double startSeconds = start == AV_NOPTS_VALUE ? 0.0 : start / 1000000.0;
    return (static_cast<double>(pts) - base) * av_q2d(tb) - startSeconds <= duration / 1000000.0;
}

// Example: a forward seek to 110 by 10 gives minTs = 102 and maxTs unbounded, so the landing point
// stays past the old position; a backward seek bounds only maxTs.
void SeekBounds(int64_t target, int64_t rel, int64_t* minTs, int64_t* maxTs) {
    *minTs = rel > 0 ? target - rel + 2 : INT64_MIN;
    *maxTs = rel < 0 ? target - rel - 2 : INT64_MAX;
}

}  // namespace qbplay
