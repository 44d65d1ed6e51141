// The simple player's picture display: the current picture of the ring,
// with the due subtitle blended in, uploaded to its texture and drawn at
// its display aspect in the middle of the window over black.
#include "player/PictureRect.h"
#include "player/SubtitleColour.h"
#include "player/VideoState.h"

namespace qbplay {

void VideoState::videoDisplay() {
    if (!window) videoOpen(false);
    if (!renderer) return;
    if (audioStream >= 0 && showMode != kShowVideo)
        videoAudioDisplay();
    else if (videoStream >= 0)
        videoImageDisplay();
}

void VideoState::videoImageDisplay() {
    VideoPicture& vp = pictq[pictqRindex];
    if (!vp.texture || !vp.frame) return;
    AVFrame* picture = vp.frame.get();
    qbav::FramePtr blended;
    if (subtitleStream >= 0) {
        std::lock_guard<std::mutex> lock(subpqMutex);
        if (subpqSize > 0) {
            const SubPicture& sp = subpq[subpqRindex];
            if (vp.pts >= sp.pts + static_cast<float>(sp.sub.start_display_time) / 1000) {
                blended.reset(av_frame_clone(picture));
                if (blended && av_frame_make_writable(blended.get()) >= 0) {
                    for (unsigned i = 0; i < sp.sub.num_rects; ++i)
                        BlendSubtitleRect(blended.get(), *sp.sub.rects[i]);
                    picture = blended.get();
                }
            }
        }
    }
    SDL_UpdateYUVTexture(vp.texture, nullptr, picture->data[0], picture->linesize[0],
                         picture->data[1], picture->linesize[1], picture->data[2],
                         picture->linesize[2]);
    const float aspect = DisplayAspect(picture->sample_aspect_ratio, vp.width, vp.height);
    const SDL_Rect rect = PictureRect(xleft, ytop, width, height, aspect);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, vp.texture, nullptr, &rect);
    if (observer) observer->pictureShown(*this, picture, vp.pts, renderer);
    SDL_RenderPresent(renderer);
}

}  // namespace qbplay
