// Stream specifiers and their matching.
#include "options/StreamSpecifier.h"

#include <cctype>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
}

namespace qbcmd {

namespace {

// Any other letter gives AVMEDIA_TYPE_UNKNOWN, which sends the specifier to the program branch or
// to the error.
AVMediaType TypeOfLetter(char c) {
    switch (c) {
    case 'v':
        return AVMEDIA_TYPE_VIDEO;
    case 'a':
        return AVMEDIA_TYPE_AUDIO;
    case 's':
        return AVMEDIA_TYPE_SUBTITLE;
    case 'd':
        return AVMEDIA_TYPE_DATA;
    case 't':
        return AVMEDIA_TYPE_ATTACHMENT;
    default:
        return AVMEDIA_TYPE_UNKNOWN;
    }
}

}  // namespace

int MatchStreamSpecifier(AVFormatContext* fmt, AVStream* st, const char* spec) {
    // A null or empty specifier matches every stream.
    if (!spec || !*spec) return 1;
    // The number is read with base 0 (so "0x3" means 3), and anything after it is ignored.
    if (std::isdigit(static_cast<unsigned char>(*spec)))
        return std::strtol(spec, nullptr, 0) == st->index;

    const AVMediaType type = TypeOfLetter(*spec);
    if (type != AVMEDIA_TYPE_UNKNOWN) {
        if (st->codecpar->codec_type != type) return 0;
        // A type letter alone matches every stream of that type. Any character after it other than
        // ':' is ignored.
        if (spec[1] != ':') return 1;
        const long nth = std::strtol(spec + 2, nullptr, 0);
        long seen = 0;
        for (unsigned i = 0; i < fmt->nb_streams; i++) {
            if (fmt->streams[i]->codecpar->codec_type != type) continue;
            // The count is among streams of that type in fmt order. With streams video, audio,
            // video, "v:1" selects index 2.
            if (seen++ == nth) return fmt->streams[i] == st;
        }
        return 0;
    }
    // "p:ID" matches any stream of the first program with that id. "p:ID:K" matches only the K-th
    // stream listed in that program.
    if (spec[0] == 'p' && spec[1] == ':') {
        char* end = nullptr;
        const long id = std::strtol(spec + 2, &end, 0);
        for (unsigned i = 0; i < fmt->nb_programs; i++) {
            const AVProgram* prog = fmt->programs[i];
            if (prog->id != id) continue;
            if (*end == ':') {
                const long k = std::strtol(end + 1, nullptr, 0);
                return k >= 0 && k < static_cast<long>(prog->nb_stream_indexes) &&
                       static_cast<int>(prog->stream_index[k]) == st->index;
            }
            for (unsigned j = 0; j < prog->nb_stream_indexes; j++)
                if (static_cast<int>(prog->stream_index[j]) == st->index) return 1;
            return 0;
        }
        return 0;
    }
    // Anything else, such as "x" or "p" without ':', is invalid.
    av_log(fmt, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", spec);
    return AVERROR(EINVAL);
}

}  // namespace qbcmd
