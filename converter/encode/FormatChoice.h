// Choosing what an encoder supports: the nearest sample rate, a sample
// format, and the best pixel format (with the MJPEG lists by strictness).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qbconv {

// Sets ctx->sample_rate to the listed rate nearest to it (first of equals).
void ChooseEncoderSampleRate(AVCodecContext* ctx, const AVCodec* codec);
// Sets ctx->sample_fmt to a listed one when it is not supported.
void ChooseEncoderSampleFormat(AVCodecContext* ctx, const AVCodec* codec);
// Sets ctx->pix_fmt to the best listed format for the requested one.
void ChooseEncoderPixelFormat(AVCodecContext* ctx, const AVCodec* codec);

}  // namespace qbconv
