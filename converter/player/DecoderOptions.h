// The generic codec options that apply to one stream's decoder: those the
// decoder knows for the stream's type, "name:specifier" ones only for the
// streams their specifier selects.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace qbplay {

// A new dictionary (free it with av_dict_free) with the options of opts
// that the decoder of the stream takes.
AVDictionary* DecoderOptionsFor(AVDictionary* opts, AVFormatContext* ic, AVStream* st,
                                const AVCodec* codec);
// One dictionary per stream of the input, for stream information probing;
// freed with FreeStreamOptions.
AVDictionary** StreamInfoOptions(AVFormatContext* ic, AVDictionary* opts);
void FreeStreamOptions(AVDictionary** opts, unsigned count);

}  // namespace qbplay
