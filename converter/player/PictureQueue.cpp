// The picture ring's textures: made on the main thread when the video
// thread asks (the allocation event), freed at the end of the run.
#include <cstdio>

#include "player/VideoState.h"

namespace qbplay {

// Makes and frees the textures of the picture ring. allocPicture builds one entry's texture from
// the width and height already stored in that entry. It then checks that the texture can be locked
// with a pitch wide enough for the picture. On success it marks the entry allocated and wakes the
// waiters on pictqCond; on failure it marks allocFailed, wakes them and requests a failing exit.
// freePictures drops every entry's texture and frame. Sizes and flags change only under
// pictqMutex, while the texture itself is handled outside it.
SDL_Texture* PlayerObserver::createTexture(SDL_Renderer* renderer, int width, int height) {
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width,
                             height);
}

// An index outside the ring returns at once, touching no entry and waking nobody.
void VideoState::allocPicture(int index) {
    if (index < 0 || index >= kPictureRingSize) return;
    VideoPicture& vp = pictq[index];
    videoOpen(false);
    int w = 0, h = 0;
    {
        std::lock_guard<std::mutex> lock(pictqMutex);
        w = vp.width;
        h = vp.height;
        vp.hasOverlay = false;
    }
    // Any earlier texture and frame of this entry are dropped before the new texture is made, so a
    // size change always gets a new texture.
    if (vp.texture) SDL_DestroyTexture(vp.texture);
    vp.texture = nullptr;
    vp.frame.reset();
    // With no renderer, or a zero width or height, no texture is made, and the failure path below
    // is taken.
    if (renderer && w > 0 && h > 0) {
        // Without an observer, the base class's createTexture is used; it makes a streaming IYUV
        // texture.
        PlayerObserver fallback;
        vp.texture = observer ? observer->createTexture(renderer, w, h)
                              : fallback.createTexture(renderer, w, h);
    }
    // If the lock fails, pitch stays 0, which is below any positive width, so a lock failure is
    // treated like a missing texture.
    int pitch = 0;
    if (vp.texture) {
        void* pixels = nullptr;
        if (SDL_LockTexture(vp.texture, nullptr, &pixels, &pitch) == 0)
            SDL_UnlockTexture(vp.texture);
    }
    if (!vp.texture || pitch < w) {
        fprintf(stderr,
                "Error: the video system does not support an image\nsize of %dx%d pixels. Try "
                "using -lowres or -vf "
                "\"scale=w:h\"\nto reduce the image size.\n",
                w, h);
        if (vp.texture) SDL_DestroyTexture(vp.texture);
        vp.texture = nullptr;
        // The video thread must not wait for an entry that will never come.
        {
            std::lock_guard<std::mutex> lock(pictqMutex);
            vp.allocFailed = true;
        }
        pictqCond.notify_all();
        requestExit(kExitFailure);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pictqMutex);
        // Both flags are set under the mutex before the notify, so a woken waiter sees them.
        vp.allocated = true;
        vp.hasOverlay = true;
    }
    pictqCond.notify_all();
}

void VideoState::freePictures() {
    for (VideoPicture& vp : pictq) {
        if (vp.texture) SDL_DestroyTexture(vp.texture);
        vp.texture = nullptr;
        vp.frame.reset();
        vp.hasOverlay = false;
    }
}

}  // namespace qbplay
