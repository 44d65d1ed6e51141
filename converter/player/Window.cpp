// The simple player's window: made or resized to the wanted size (full
// screen, "-x"/"-y", the filter graph's output, or 640x480), titled with the
// window title or the input name, with a renderer that may be software.
#include <cstdio>

#include "player/VideoState.h"

namespace qbplay {

// The size is picked in this order: full screen with a full-screen size set, windowed "-x"/"-y",
// the filter graph's output, then 640x480. The call returns 0 early when the window already has
// that size, unless force is set.
int VideoState::videoOpen(bool force) {
    int w, h;
    if (fullScreen && settings.fsScreenWidth) {
        w = settings.fsScreenWidth;
        h = settings.fsScreenHeight;
    } else if (!fullScreen && screenWidth) {
        w = screenWidth;
        h = screenHeight;
    } else if (graphWidth > 0) {
        w = graphWidth;
        h = graphHeight;
    } else {
        w = 640;
        h = 480;
    }
    // Each axis falls back on its own: windowed "-x 800" with no "-y" gives 800x480.
    if (w <= 0) w = 640;
    if (h <= 0) h = 480;
    if (window && width == w && height == h && !force) return 0;

    // The first call creates the window and a renderer of SDL's choosing. Later calls switch the
    // mode of the existing window and resize it.
    if (!window) {
        const Uint32 flags = fullScreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE;
        window =
            SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
        if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    } else {
        SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
        if (!fullScreen) SDL_SetWindowResizable(window, SDL_TRUE);
        SDL_SetWindowSize(window, w, h);
    }
    // If the window or the renderer is missing, the main thread is asked to end the run with a
    // failure.
    if (!window || !renderer) {
        fprintf(stderr, "SDL: could not set video mode - exiting\n");
        requestExit(kExitFailure);
        return -1;
    }
    const std::string& title =
        settings.windowTitle.empty() ? settings.inputName : settings.windowTitle;
    SDL_SetWindowTitle(window, title.c_str());
    int rw = w, rh = h;
    // The size is read back because the system may give another one than asked for; a non-positive
    // answer keeps the requested size.
    SDL_GetWindowSize(window, &rw, &rh);
    if (rw <= 0 || rh <= 0) {
        rw = w;
        rh = h;
    }
    // The spectrum texture was made for the old size, so it is dropped and its column reset, and
    // the audio display makes a new one.
    if (rw != width || rh != height) {
        if (spectrumTexture) SDL_DestroyTexture(spectrumTexture);
        spectrumTexture = nullptr;
        xpos = 0;
    }
    // The drawing area always starts at the window's corner and covers all of it.
    xleft = 0;
    ytop = 0;
    width = rw;
    height = rh;
    return 0;
}

// Does nothing before a renderer exists; otherwise it paints the area black and shows it at once.
void VideoState::fillAreaBlack() {
    if (!renderer) return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_Rect r{xleft, ytop, width, height};
    SDL_RenderFillRect(renderer, &r);
    SDL_RenderPresent(renderer);
}

}  // namespace qbplay
