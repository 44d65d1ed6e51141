// Checks after a codec is opened: experimental codecs without -strict
// experimental, and codec options nothing took.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qbconv {

struct ConverterState;

// Fatal "... is experimental ..." when `codec` is experimental and the
// strictness is above experimental. 0 or negative after FatalError.
int CheckExperimentalCodec(ConverterState& conv, const AVCodec* codec, const AVCodecContext* ctx,
                           bool encoder);
// Fatal "Option %s not found." for the first entry left in `left`.
int CheckUnusedOptions(ConverterState& conv, const AVDictionary* left);

}  // namespace qbconv
