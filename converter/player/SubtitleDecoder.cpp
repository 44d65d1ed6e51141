// The simple player's subtitle thread: decodes bitmap subtitles into the
// four-entry subpicture ring with their palettes in YUVA.
#include <chrono>

#include "player/SubtitleColour.h"
#include "player/VideoState.h"

namespace qbplay {

void VideoState::subtitleThreadMain() {
    for (;;) {
        // While paused, the thread polls every 10 ms; an abort ends the wait.
        while (paused && !subtitleq.aborted())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PacketPtr pkt;
        bool flush = false;
        // A negative result means the queue was aborted, and the thread ends.
        if (subtitleq.get(pkt, flush) < 0) break;
        if (flush) {
            // A flush packet resets the decoder's internal state.
            avcodec_flush_buffers(subtitleDec.get());
            continue;
        }
        {
            std::unique_lock<std::mutex> lock(subpqMutex);
            // Waits for a free slot or an abort; the slot is filled outside the lock.
            subpqCond.wait(lock,
                           [&] { return subpqSize < kSubpictureRingSize || subtitleq.aborted(); });
        }
        if (subtitleq.aborted()) break;
        SubPicture& sp = subpq[subpqWindex];
        // pts is in seconds from the stream time base; a missing pts becomes 0.
        const double pts =
            pkt->pts != AV_NOPTS_VALUE ? pkt->pts * av_q2d(subtitleSt->time_base) : 0.0;
        int got = 0;
        // Empty packets are skipped without decoding.
        if (!pkt->data && pkt->size == 0) continue;
        if (avcodec_decode_subtitle2(subtitleDec.get(), &sp.sub, &got, pkt.get()) < 0) got = 0;
        // Only format 0 (bitmap) subtitles are queued; any other decoded subtitle is freed at
        // once.
        if (got && sp.sub.format == 0) {
            sp.pts = pts;
            PaletteToYuva(sp.sub);
            // The slot is written before the size grows under the lock, so the refresh sees it
            // only when complete.
            subpqWindex = (subpqWindex + 1) % kSubpictureRingSize;
            std::lock_guard<std::mutex> lock(subpqMutex);
            ++subpqSize;
        } else if (got) {
            avsubtitle_free(&sp.sub);
        }
    }
}

void VideoState::freeSubpictures() {
    std::lock_guard<std::mutex> lock(subpqMutex);
    // Frees the subtitle in each slot, queued or not, and empties the ring.
    for (SubPicture& sp : subpq) avsubtitle_free(&sp.sub);
    subpqSize = 0;
}

}  // namespace qbplay
