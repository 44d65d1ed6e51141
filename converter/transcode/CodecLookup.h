// Finding a codec by name and the decoder of an input stream.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

struct ConverterState;

// The encoder or decoder called `name` of media type `type`; null after a
// recorded fatal failure ("Unknown ..." or "Invalid ... type ...").
const AVCodec* FindCodecByName(ConverterState& conv, const char* step, const char* name,
                               AVMediaType type, bool encoder);

// The decoder named for the stream by -c (its id is forced on the stream),
// else the default decoder of its codec id; null when none. *failed is set
// after a recorded fatal failure.
const AVCodec* ChooseDecoder(ConverterState& conv, const qbopt::FileOptions& o,
                             AVFormatContext* fmt, AVStream* st, bool* failed);

}  // namespace qbconv
