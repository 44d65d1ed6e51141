// The simple player's clocks (audio, video, external, master), the pause
// toggle and the update of the current picture time.
#include "player/VideoState.h"

namespace qbplay {

// While paused the clock holds its last pts. Otherwise drift + now, where drift is the pts minus
// the time it was set, so it advances in real time.
double VideoState::audioClockNow() const {
    if (paused) return audioCurrentPts;
    return audioCurrentPtsDrift + nowSeconds();
}

double VideoState::videoClockNow() const {
    if (paused) return videoCurrentPts;
    return videoCurrentPtsDrift + nowSeconds();
}

// externalClockBase is in now() units, microseconds, hence 1e-6.
double VideoState::externalClockNow() const {
    return externalClockValue + (now() - externalClockBase) * 1e-6;
}

// Falls back to the other stream's clock when the chosen stream is absent.
int VideoState::masterSyncType() const {
    if (syncType == kSyncVideo) return videoStream >= 0 ? kSyncVideo : kSyncAudio;
    if (syncType == kSyncAudio) return audioStream >= 0 ? kSyncAudio : kSyncVideo;
    return kSyncExternal;
}

double VideoState::masterClock() const {
    switch (masterSyncType()) {
    case kSyncVideo:
        return videoClockNow();
    case kSyncAudio:
        return audioClockNow();
    default:
        return externalClockNow();
    }
}

// Only the audio clock can lag a seek: it is stale until the callback reports the queue's current
// serial.
bool VideoState::masterClockCurrent() const {
    if (masterSyncType() != kSyncAudio) return true;
    return audioCurrentSerial == audioq.serial();
}

bool VideoState::frameDropEnabled() const {
    return settings.framedrop > 0 || (settings.framedrop < 0 && audioStream >= 0);
}

void VideoState::togglePause() {
    if (paused) {
        // On resume the frame timer moves on by the time since the video clock was last set.
        frameTimer = frameTimer + nowSeconds() + videoCurrentPtsDrift - videoCurrentPts;
        // Unless the input reported pausing as unsupported, the clock jumps to its running value;
        // otherwise it resumes from the frozen pts.
        if (readPauseReturn != AVERROR(ENOSYS))
            videoCurrentPts = videoCurrentPtsDrift + nowSeconds();
        videoCurrentPtsDrift = videoCurrentPts - nowSeconds();
    }
    paused = !paused;
}

void VideoState::updateVideoPts(double pts, int64_t pos) {
    videoCurrentPts = pts;
    videoCurrentPtsDrift = pts - nowSeconds();
    videoCurrentPos = pos;
    frameLastPts = pts;
    frameLastPtsValid = true;
}

}  // namespace qbplay
