// Creating and freeing the simple player's state record.
#include "player/VideoState.h"

extern "C" {
#include <libavcodec/avfft.h>
#include <libavutil/time.h>
}

namespace qbplay {

// Copies the run's settings into the record; the input name is cut to its first 1023 bytes, so a
// 2000-byte name keeps bytes 0 to 1022 and a shorter one is kept whole.
VideoState::VideoState(const PlayerSettings& s, PlayerObserver* o) : settings(s), observer(o) {
    filename = s.inputName.substr(0, 1023);
    inputFormat = s.inputFormat;
    syncType = s.syncType;
    seekByBytes = s.seekByBytes;
    fullScreen = s.fullScreen;
    screenWidth = s.screenWidth;
    screenHeight = s.screenHeight;
    // Both buffers get their full size once, here, filled with zeros.
    sampleArray.assign(kSampleRingSize, 0);
    audioBuf2.assign(kResampleBytes, 0);
    // The external clock starts with the run.
    externalClockBase = now();
    externalClockValue = 0.0;
}

// Pictures and subpictures go first, and the spectrum texture and renderer before the window. Each
// SDL handle is checked because the window may never have been made.
VideoState::~VideoState() {
    freePictures();
    freeSubpictures();
    if (rdft) av_rdft_end(rdft);
    if (spectrumTexture) SDL_DestroyTexture(spectrumTexture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    av_channel_layout_uninit(&audioSrc.layout);
    av_channel_layout_uninit(&audioTgt.layout);
}

// av_gettime_relative counts µs from an arbitrary origin, so only the difference between two
// readings means anything.
int64_t VideoState::now() { return av_gettime_relative(); }

}  // namespace qbplay
