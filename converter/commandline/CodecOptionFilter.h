// Codec options per stream: the entries of a codec option set that apply
// to one stream's codec, and one such set per stream for probing.
#pragma once

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

#include "LibavOwners.h"

struct AVCodec;
struct AVFormatContext;
struct AVStream;

namespace qbcmd {

// The entries of `opts` for `st` of `fmt` opened with `codec`: keys with a
// stream specifier ("b:v") count only for matching streams and lose it;
// keys known to the codec options (encoding flags for a muxer's context,
// decoding flags otherwise, plus the media type's) or to the codec's
// private class are copied; "vb"-style keys are copied without their type
// letter. A null codec gives an empty set. 0, or AVERROR(EINVAL) for an
// invalid specifier (then `out` stays empty).
int FilterCodecOptions(const AVDictionary* opts, const AVCodec* codec, AVFormatContext* fmt,
                       AVStream* st, qbav::DictionaryPtr& out);

// One option set per stream of `fmt`, for avformat_find_stream_info.
class StreamOptionSets {
public:
    ~StreamOptionSets();
    // The sets for every stream with its decoder; an empty list for a context without streams.
    int Build(AVFormatContext* fmt, const AVDictionary* codecOpts);
    // The array avformat_find_stream_info takes, null when there are no streams.
    AVDictionary** Data() { return m_sets.empty() ? nullptr : m_sets.data(); }
    size_t Count() const { return m_sets.size(); }

private:
    void Clear();
    std::vector<AVDictionary*> m_sets;
};

}  // namespace qbcmd
