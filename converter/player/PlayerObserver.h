// What a host may watch of a running simple player: each picture shown,
// each refresh, the end of the run. Called on the main thread. Tests use it
// to look at the pictures and to push events at the right moment.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

struct SDL_Renderer;
struct SDL_Texture;

namespace qbplay {

class VideoState;

class PlayerObserver {
public:
    virtual ~PlayerObserver() = default;
    // The state exists and its read thread runs.
    virtual void started(VideoState&) {}
    // Makes the texture of a picture ring entry (null: the video system
    // cannot show pictures of that size).
    virtual SDL_Texture* createTexture(SDL_Renderer* renderer, int width, int height);
    // A picture has been drawn from frame at time pts, just before it is
    // presented.
    virtual void pictureShown(VideoState&, const AVFrame* /*frame*/, double /*pts*/,
                              SDL_Renderer*) {}
    // The audio display has been drawn, just before it is presented.
    virtual void audioShown(VideoState&, SDL_Renderer*) {}
    // The refresh handler ran.
    virtual void refreshed(VideoState&) {}
    // The exit routine is about to free the state.
    virtual void exiting(VideoState&, int /*status*/) {}
};

}  // namespace qbplay
