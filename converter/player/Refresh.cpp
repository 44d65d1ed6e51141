// The simple player's refresh: a thread that asks the main thread to look
// at the picture ring every few milliseconds, and the handler that decides
// on the main thread which picture is due, drops late ones, expires
// subtitles and displays.
#include <chrono>
#include <cstdio>

#include "player/RefreshTiming.h"
#include "player/VideoState.h"

namespace qbplay {

// Loops until abortRequest is set. refreshPending is set before each event is pushed, so no new
// refresh event is posted until something clears the flag again.
void VideoState::refreshThreadMain() {
    while (!abortRequest) {
        if (!refreshPending) {
            refreshPending = true;
            SDL_Event event{};
            event.type = kRefreshEvent;
            event.user.data1 = this;
            SDL_PushEvent(&event);
        }
        // While audio is visualised (an audio stream and a show mode other than video), the wait
        // is rdftSpeed milliseconds; otherwise it is 5 ms. For example, an rdftSpeed of 20 gives a
        // 20000 µs sleep.
        const bool audioDisplay = audioStream >= 0 && showMode != kShowVideo;
        const int us = audioDisplay ? settings.rdftSpeed * 1000 : 5000;
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
}

// Runs on the main thread. It passes over skipped and late pictures in the ring and displays at
// most one picture per call; a picture that is not yet due stays queued for a later call.
void VideoState::videoRefresh() {
    if (videoStream >= 0) {
        for (;;) {
            std::unique_lock<std::mutex> lock(pictqMutex);
            if (pictqSize == 0) {
                // With the ring empty, a frame the decoder dropped early that is newer than the
                // last shown pts moves the video clock forward, so the clock does not lag behind
                // dropped frames.
                if (frameLastDroppedValid &&
                    (!frameLastPtsValid || frameLastDroppedPts > frameLastPts)) {
                    updateVideoPts(frameLastDroppedPts, frameLastDroppedPos);
                    frameLastDroppedValid = false;
                }
                break;
            }
            VideoPicture& vp = pictq[pictqRindex];
            // Frees the read slot: advances the read index, shrinks the size and wakes the video
            // thread waiting for room in queuePicture. It is only called with pictqMutex held.
            auto passOver = [&] {
                pictqRindex = (pictqRindex + 1) % kPictureRingSize;
                --pictqSize;
                pictqCond.notify_all();
            };
            // Pictures marked skip by a flush after a seek are discarded without being displayed.
            if (vp.skip) {
                passOver();
                continue;
            }
            const double lastDuration = vp.pts - frameLastPts;
            // Only a plausible gap (above 0 and under 10 s) replaces frameLastDuration, so a pts
            // jump keeps the previous duration.
            if (frameLastPtsValid && lastDuration > 0 && lastDuration < 10.0)
                frameLastDuration = lastDuration;
            // Until the master clock has caught up with a seek, the pictures
            // keep their own pace.
            const bool syncToMaster = masterSyncType() != kSyncVideo && masterClockCurrent();
            double delay = frameLastDuration;
            // TargetDelay shortens or lengthens the delay by how far the video clock is from the
            // master clock.
            if (syncToMaster) delay = TargetDelay(delay, videoClockNow() - masterClock(), true);
            const double time = nowSeconds();
            // Not due yet: the picture stays at the read index until a later refresh.
            if (time < frameTimer + delay) break;
            // The frame timer advances before the clock update and drop check, which both compare
            // against the new timer.
            frameTimer = AdvanceFrameTimer(frameTimer, delay, time);
            updateVideoPts(vp.pts, vp.pos);
            // The display time of this picture is the gap to the next queued pts if one exists,
            // otherwise its own estimate. For example, pts 10.00 followed by 10.04 gives 0.04.
            const double duration = pictqSize > 1
                                        ? pictq[(pictqRindex + 1) % kPictureRingSize].pts - vp.pts
                                        : vp.duration;
            // The picture is past the end of its display time and a later one is waiting, so it
            // counts as a late drop. Requiring pictqSize > 1 keeps the last queued picture from
            // being dropped here.
            if (frameDropEnabled() && time > frameTimer + duration && pictqSize > 1) {
                ++dropLate;
                passOver();
                continue;
            }
            // The lock is released while subtitles are handled and the picture drawn, so
            // queuePicture can take pictqMutex meanwhile.
            lock.unlock();

            if (subtitleStream >= 0) {
                std::unique_lock<std::mutex> slock(subpqMutex);
                // After a subtitle stream change, every queued subpicture is freed and the ring
                // emptied, then the subtitle thread is woken.
                if (subtitleStreamChanged) {
                    while (subpqSize > 0) {
                        avsubtitle_free(&subpq[subpqRindex].sub);
                        subpqRindex = (subpqRindex + 1) % kSubpictureRingSize;
                        --subpqSize;
                    }
                    subtitleStreamChanged = false;
                    subpqCond.notify_all();
                } else if (subpqSize > 0) {
                    SubPicture& sp = subpq[subpqRindex];
                    SubPicture* sp2 =
                        subpqSize > 1 ? &subpq[(subpqRindex + 1) % kSubpictureRingSize] : nullptr;
                    const double current = videoCurrentPts;
                    // end_display_time and start_display_time are in ms. A subpicture with pts 5.0
                    // and end time 2000 expires once the video pts passes 7.0, or earlier once the
                    // next subpicture's start has passed.
                    if (current > sp.pts + static_cast<float>(sp.sub.end_display_time) / 1000 ||
                        (sp2 &&
                         current >
                             sp2->pts + static_cast<float>(sp2->sub.start_display_time) / 1000)) {
                        avsubtitle_free(&sp.sub);
                        subpqRindex = (subpqRindex + 1) % kSubpictureRingSize;
                        --subpqSize;
                        subpqCond.notify_all();
                    }
                }
            }
            if (!settings.displayDisable) videoDisplay();
            lock.lock();
            // The slot is released only after display, so the video thread cannot reuse it while
            // it is being drawn.
            passOver();
            break;
        }
    } else if (audioStream >= 0) {
        // Without video there is no picture ring; the display runs on every refresh.
        if (!settings.displayDisable) videoDisplay();
    }
    if (settings.showStatus) {
        const int64_t t = now();
        // Flushes stdout on the first call (lastStatusTime 0) and afterwards at most once per
        // 30000 of now()'s units.
        if (lastStatusTime == 0 || t - lastStatusTime >= 30000) {
            fflush(stdout);
            lastStatusTime = t;
        }
    }
    // The observer is told after every refresh, even when no picture was shown.
    if (observer) observer->refreshed(*this);
}

}  // namespace qbplay
