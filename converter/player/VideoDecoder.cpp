// The simple player's video thread: decodes packets of the video queue
// (dropping frames that would come too late), runs them through the filter
// graph and queues the pictures into the picture ring. A filter graph that
// fails ends the run with status 1.
#include <chrono>
#include <cmath>

#include "player/FilterInput.h"
#include "player/PrintError.h"
#include "player/VideoState.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/log.h>
}

namespace qbplay {

namespace {

// Result of getting one decoded frame: 1 a frame, -1 the queue was aborted.
int GetVideoFrame(VideoState& is, AVFrame* frame, bool& drained) {
    // Takes frames from the decoder while it is not drained, and otherwise feeds it the next
    // packet.
    AVCodecContext* dec = is.videoDec.get();
    for (;;) {
        if (!drained) {
            const int ret = avcodec_receive_frame(dec, frame);
            if (ret == AVERROR_EOF) {
                // After EOF no frame is received until a flush packet clears drained.
                drained = true;
            } else if (ret >= 0) {
                // decoderReorderPts chooses the timestamp: -1 best effort, 0 packet dts, otherwise
                // the frame pts.
                int64_t ts = is.settings.decoderReorderPts == -1  ? frame->best_effort_timestamp
                             : is.settings.decoderReorderPts == 0 ? frame->pkt_dts
                                                                  : frame->pts;
                // A missing timestamp becomes 0, which also keeps the frame from an early drop.
                if (ts == AV_NOPTS_VALUE) ts = 0;
                frame->pts = ts;
                // Judged only against a master clock of the position now played.
                if (is.masterSyncType() != kSyncVideo && is.frameDropEnabled() &&
                    is.masterClockCurrent()) {
                    std::unique_lock<std::mutex> lock(is.pictqMutex);
                    if (is.frameLastPtsValid && ts) {
                        const double clockdiff = is.videoClockNow() - is.masterClock();
                        const double dpts = av_q2d(is.videoSt->time_base) * ts;
                        const double ptsdiff = dpts - is.frameLastPts;
                        // A frame is dropped when both clocks are within kNoSyncThreshold, the pts
                        // advances by less than it, and the frame would be late. Clock difference
                        // -0.1, pts step 0.04 and filter delay 0.01 give -0.07, so the frame is
                        // dropped.
                        if (std::fabs(clockdiff) < kNoSyncThreshold && ptsdiff > 0 &&
                            ptsdiff < kNoSyncThreshold &&
                            clockdiff + ptsdiff - is.frameLastFilterDelay < 0) {
                            // Remembered so videoRefresh can advance the clock to it when the ring
                            // runs empty.
                            is.frameLastDroppedPos = frame->pkt_pos;
                            is.frameLastDroppedPts = dpts;
                            is.frameLastDroppedValid = true;
                            ++is.dropEarly;
                            av_frame_unref(frame);
                            continue;
                        }
                    }
                }
                is.frameLastReturnedTime = VideoState::nowSeconds();
                return 1;
            }
        }
        PacketPtr pkt;
        bool flush = false;
        // -1 means the queue was aborted.
        if (is.videoq.get(pkt, flush) < 0) return -1;
        if (flush) {
            avcodec_flush_buffers(dec);
            drained = false;
            std::unique_lock<std::mutex> lock(is.pictqMutex);
            // After a flush, every queued picture is marked skip. The thread waits until the
            // refresh has passed over all of them, then resets the frame timing so the next
            // picture starts fresh.
            for (VideoPicture& vp : is.pictq) vp.skip = true;
            // An abort also ends the wait, so closing the stream cannot hang here.
            is.pictqCond.wait(lock, [&] { return is.pictqSize == 0 || is.videoq.aborted(); });
            is.videoCurrentPos = -1;
            is.frameLastPtsValid = false;
            is.frameLastDuration = 0.0;
            is.frameTimer = VideoState::nowSeconds();
            is.frameLastDroppedValid = false;
            continue;
        }
        // Once drained, packets other than flush packets are ignored.
        if (drained) continue;
        // An empty packet sends null, which puts the decoder into draining.
        if (!pkt->data && pkt->size == 0)
            avcodec_send_packet(dec, nullptr);
        else
            avcodec_send_packet(dec, pkt.get());
    }
}

}  // namespace

void VideoState::videoThreadMain() {
    qbav::FramePtr frame(av_frame_alloc());
    qbav::FramePtr filtered(av_frame_alloc());
    // Both frames are owned by FramePtr, so the early return frees whichever was allocated.
    if (!frame || !filtered) return;
    FilterInput input;
    bool drained = false;
    // Without its filter graph no picture can come: the run ends.
    auto chainFailed = [&](int err) {
        PrintError(settings.videoFilters.empty() ? "video filter graph" : settings.videoFilters,
                   err);
        pushQuit(kExitFailure);
    };
    for (;;) {
        while (paused && !videoq.aborted())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (GetVideoFrame(*this, frame.get(), drained) < 0) break;
        // The filter graph is built for the first frame and rebuilt when size or format changes.
        if (!input.graph || frame->width != input.width || frame->height != input.height ||
            frame->format != input.format) {
            if (input.graph)
                av_log(nullptr, AV_LOG_INFO, "Frame changed from size:%dx%d to size:%dx%d\n",
                       input.width, input.height, frame->width, frame->height);
            const int err = qbplay_input_init(input, videoSt, frame.get(), settings.videoFilters);
            if (err < 0) {
                chainFailed(err);
                break;
            }
        }
        const int64_t pos = frame->pkt_pos;
        // A frame the graph cannot take is dropped, and decoding goes on.
        if (qbplay_input_request_frame(input, frame.get()) < 0) {
            av_frame_unref(frame.get());
            continue;
        }
        av_frame_unref(frame.get());
        bool failed = false;
        for (;;) {
            // Every frame the graph has ready is taken before the next decode; EAGAIN and EOF just
            // end this round.
            const int ret = av_buffersink_get_frame(input.sink, filtered.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
            if (ret < 0) {
                chainFailed(ret);
                failed = true;
                break;
            }
            graphWidth = filtered->width;
            graphHeight = filtered->height;
            int64_t pts = filtered->pts;
            // The sink's time base may differ from the stream's, so pts is rescaled into the
            // stream's.
            const AVRational sinkTb = av_buffersink_get_time_base(input.sink);
            if (pts != AV_NOPTS_VALUE && av_cmp_q(sinkTb, videoSt->time_base) != 0)
                pts = av_rescale_q(pts, sinkTb, videoSt->time_base);
            // The time since the decoder returned the frame, with values beyond 1 s treated as 0.
            // The early drop check subtracts it.
            double delay = nowSeconds() - frameLastReturnedTime;
            if (std::fabs(delay) > 1.0) delay = 0.0;
            frameLastFilterDelay = delay;
            const double t = pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(videoSt->time_base);
            // The filtered frame's position is used if known, otherwise the decoded frame's.
            const int64_t framePos = filtered->pkt_pos >= 0 ? filtered->pkt_pos : pos;
            if (queuePicture(filtered.get(), t, framePos) < 0) {
                failed = true;
                break;
            }
            av_frame_unref(filtered.get());
            // In step mode the player pauses again after each queued picture.
            if (step && !paused) togglePause();
        }
        av_frame_unref(filtered.get());
        if (failed) break;
    }
    qbplay_input_uninit(input);
}

// Answers -1 on abort or failure, and 0 otherwise.
int VideoState::queuePicture(AVFrame* frame, double pts, int64_t pos) {
    // A pts of 0 (missing) is replaced by the predicted video clock, which then advances by this
    // frame's duration.
    if (pts != 0.0)
        videoClock = pts;
    else
        pts = videoClock;
    AVRational rate = av_guess_frame_rate(ic.get(), videoSt, nullptr);
    double frameDelay = rate.num && rate.den ? av_q2d(av_inv_q(rate)) : 0.04;
    // repeat_pict adds half frames: at 25 fps, 0.04 with repeat_pict 1 becomes 0.06.
    frameDelay += frame->repeat_pict * (frameDelay * 0.5);
    videoClock += frameDelay;

    std::unique_lock<std::mutex> lock(pictqMutex);
    pictqCond.wait(lock, [&] { return pictqSize < kPictureRingSize || videoq.aborted(); });
    if (videoq.aborted()) return -1;
    const int index = pictqWindex;
    VideoPicture& vp = pictq[index];
    vp.duration = frameDelay;
    // The main thread allocates the overlay on kAllocEvent when it is missing, flagged or sized
    // differently. The lock is released around the push, and the thread waits for the answer.
    if (!vp.hasOverlay || vp.reallocate || vp.width != frame->width || vp.height != frame->height) {
        vp.allocated = false;
        vp.allocFailed = false;
        vp.reallocate = false;
        vp.width = frame->width;
        vp.height = frame->height;
        vp.format = static_cast<AVPixelFormat>(frame->format);
        SDL_Event event{};
        event.type = kAllocEvent;
        event.user.code = index;
        event.user.data1 = this;
        lock.unlock();
        SDL_PushEvent(&event);
        lock.lock();
        pictqCond.wait(lock, [&] { return vp.allocated || vp.allocFailed || videoq.aborted(); });
        // Aborted during the wait: tries to take the event back. If the main thread already has
        // it, waits for its answer, since it is writing this slot.
        if (videoq.aborted() && !vp.allocated && !vp.allocFailed) {
            lock.unlock();
            SDL_Event pending;
            const int taken = SDL_PeepEvents(&pending, 1, SDL_GETEVENT, kAllocEvent, kAllocEvent);
            lock.lock();
            // The main thread has the event already: it answers all the same.
            if (taken <= 0) pictqCond.wait(lock, [&] { return vp.allocated || vp.allocFailed; });
        }
        if (vp.allocFailed || videoq.aborted()) return -1;
    }
    // A picture is queued only into a slot that has an overlay.
    if (vp.hasOverlay) {
        qbav::FramePtr ref(av_frame_alloc());
        if (!ref || av_frame_ref(ref.get(), frame) < 0) return -1;
        // The slot holds its own reference, so the caller may unref its frame afterwards.
        vp.frame = std::move(ref);
        vp.pts = pts;
        vp.pos = pos;
        vp.skip = false;
        // The slot is complete before the write index and size change under the lock.
        pictqWindex = (pictqWindex + 1) % kPictureRingSize;
        ++pictqSize;
    }
    return 0;
}

}  // namespace qbplay
