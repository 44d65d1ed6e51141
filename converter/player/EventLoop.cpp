// The simple player's event loop on the main thread: keys, mouse seeks,
// window size changes, the player's own allocation, refresh and quit
// events (and the quit request the other threads push). Key repeats are
// ignored.
#include "player/VideoState.h"

namespace qbplay {

// Maps keys to actions; keys not listed do nothing.
void VideoState::handleKey(const SDL_KeyboardEvent& key) {
    switch (key.keysym.sym) {
    case SDLK_ESCAPE:
    case SDLK_q:
        requestExit(kExitOk);
        return;
    case SDLK_f: {
        fullScreen = !fullScreen;
        {
            std::lock_guard<std::mutex> lock(pictqMutex);
            // Every picture in the ring is flagged under pictqMutex, the ring's lock, so its
            // texture is rebuilt for the new window.
            for (VideoPicture& vp : pictq) vp.reallocate = true;
        }
        videoOpen(true);
        return;
    }
    case SDLK_p:
    case SDLK_SPACE:
        togglePause();
        // Pausing or resuming ends single-step mode.
        step = false;
        return;
    case SDLK_s:
        // Stepping resumes playback and sets step.
        if (paused) togglePause();
        step = true;
        return;
    case SDLK_a:
        streamCycleChannel(AVMEDIA_TYPE_AUDIO);
        return;
    case SDLK_v:
        streamCycleChannel(AVMEDIA_TYPE_VIDEO);
        return;
    case SDLK_t:
        streamCycleChannel(AVMEDIA_TYPE_SUBTITLE);
        return;
    case SDLK_w:
        // Cycles through the kShowModeCount modes and clears the picture area.
        showMode = (showMode + 1) % kShowModeCount;
        fillAreaBlack();
        return;
    case SDLK_LEFT:
        // Offsets in seconds: 10 for left and right, 60 for down and up, 600 for the page keys.
        seekByKey(-10.0);
        return;
    case SDLK_RIGHT:
        seekByKey(10.0);
        return;
    case SDLK_DOWN:
        seekByKey(-60.0);
        return;
    case SDLK_UP:
        seekByKey(60.0);
        return;
    case SDLK_PAGEDOWN:
        seekByKey(-600.0);
        return;
    case SDLK_PAGEUP:
        seekByKey(600.0);
        return;
    default:
        return;
    }
}

void VideoState::keepUserSize(int w, int h) {
    // Full screen reports its own size: that is not the user's.
    if (fullScreen) return;
    screenWidth = w;
    screenHeight = h;
}

// A status other than kExitOk is kept, so a later kExitOk push does not hide an earlier error.
// data1 carries this object, so each event loop takes only its own events.
void VideoState::pushQuit(int status) {
    if (status != kExitOk) quitStatus = status;
    SDL_Event event{};
    event.type = kQuitEvent;
    event.user.data1 = this;
    SDL_PushEvent(&event);
}

int VideoState::eventLoop() {
    for (;;) {
        SDL_Event event;
        // A failed wait is retried.
        if (!SDL_WaitEvent(&event)) continue;
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.repeat) break;
            if (settings.exitOnKeyDown)
                requestExit(kExitOk);
            else
                handleKey(event.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (settings.exitOnMouseDown)
                requestExit(kExitOk);
            else
                seekByMouse(event.button.x);
            break;
        case SDL_MOUSEMOTION:
            // Dragging with any button held seeks as well.
            if (event.motion.state) seekByMouse(event.motion.x);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_RESIZED) {
                // The new size is kept and the window reopened at it.
                keepUserSize(event.window.data1, event.window.data2);
                videoOpen(false);
            }
            break;
        case SDL_QUIT:
            requestExit(kExitOk);
            break;
        default:
            if (event.type == kQuitEvent && event.user.data1 == this)
                requestExit(quitStatus);
            else if (event.type == kAllocEvent && event.user.data1 == this)
                allocPicture(event.user.code);
            else if (event.type == kRefreshEvent && event.user.data1 == this) {
                videoRefresh();
                // Cleared only after the refresh has run.
                refreshPending = false;
            }
            break;
        }
        // The loop ends once exitStatusRequest is non-negative and returns it.
        if (exitStatusRequest >= 0) return exitStatusRequest;
    }
}

}  // namespace qbplay
