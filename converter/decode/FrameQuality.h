// The quantiser a decoded picture was coded with, as an encoder quality
// (lambda), for -sameq.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qbconv {

// Makes the decoder export its per-block quantisers (before opening).
void RequestFrameQuality(AVCodecContext* dec);

// The frame's quality: its own when the decoder set one, else the mean of the
// MPEG-style quantisers the decoder exported, in lambda units; 0 when unknown.
int DecodedFrameQuality(const AVFrame* frame);

}  // namespace qbconv
