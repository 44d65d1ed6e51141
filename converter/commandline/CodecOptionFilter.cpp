// Codec options per stream and the per-stream sets for probing.
#include "commandline/CodecOptionFilter.h"

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "options/StreamSpecifier.h"

namespace qbcmd {

namespace {

// av_opt_find accepts only options that carry every bit in `flags`, i.e. both the
// encoding/decoding bit and the media bit. A fake object lets it search the class without a
// context.
bool KnownCodecOption(const char* key, int flags) {
    const AVClass* cc = avcodec_get_class();
    return av_opt_find(&cc, key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

// Private options are searched with no flag requirement. A codec without a private class knows
// none.
bool KnownPrivateOption(const AVCodec* codec, const char* key) {
    if (!codec->priv_class) return false;
    const AVClass* pc = codec->priv_class;
    return av_opt_find(&pc, key, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

}  // namespace

int FilterCodecOptions(const AVDictionary* opts, const AVCodec* codec, AVFormatContext* fmt,
                       AVStream* st, qbav::DictionaryPtr& out) {
    // Reset first, so a null codec or a specifier error leaves `out` empty.
    out.reset();
    if (!codec) return 0;
    // A context with oformat set is a muxer's, so encoding parameters apply.
    int flags = fmt->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    // Other media types get no prefix letter and no media flag.
    switch (codec->type) {
    case AVMEDIA_TYPE_VIDEO:
        prefix = 'v';
        flags |= AV_OPT_FLAG_VIDEO_PARAM;
        break;
    case AVMEDIA_TYPE_AUDIO:
        prefix = 'a';
        flags |= AV_OPT_FLAG_AUDIO_PARAM;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        prefix = 's';
        flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
        break;
    default:
        break;
    }
    AVDictionary* result = nullptr;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(opts, "", e, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = e->key;
        const size_t colon = key.find(':');
        if (colon != std::string::npos) {
            // m < 0 is an error, 0 means the stream does not match, and positive means it matches.
            // For example, "b:v" is skipped for an audio stream and stored as "b" for a video
            // stream.
            const int m = MatchStreamSpecifier(fmt, st, key.c_str() + colon + 1);
            if (m < 0) {
                av_dict_free(&result);
                return m;
            }
            if (m == 0) continue;
            key.resize(colon);
        }
        // For example, "vb" on a video codec is unknown as written, starts with 'v', and "b" is
        // known, so it is stored as "b". A later entry with the same resulting key replaces an
        // earlier one.
        if (KnownCodecOption(key.c_str(), flags) || KnownPrivateOption(codec, key.c_str()))
            av_dict_set(&result, key.c_str(), e->value, 0);
        else if (prefix && key[0] == prefix && KnownCodecOption(key.c_str() + 1, flags))
            av_dict_set(&result, key.c_str() + 1, e->value, 0);
    }
    out.reset(result);
    return 0;
}

StreamOptionSets::~StreamOptionSets() { Clear(); }

void StreamOptionSets::Clear() {
    for (AVDictionary*& d : m_sets) av_dict_free(&d);
    m_sets.clear();
}

// Old sets are freed first. A stream whose codec id has no decoder gets a null set. On a filter
// error every set built so far is freed.
int StreamOptionSets::Build(AVFormatContext* fmt, const AVDictionary* codecOpts) {
    Clear();
    m_sets.assign(fmt->nb_streams, nullptr);
    for (unsigned i = 0; i < fmt->nb_streams; i++) {
        qbav::DictionaryPtr set;
        AVStream* st = fmt->streams[i];
        int ret = FilterCodecOptions(codecOpts, avcodec_find_decoder(st->codecpar->codec_id), fmt,
                                     st, set);
        if (ret < 0) {
            Clear();
            return ret;
        }
        // Ownership moves into m_sets and is freed by Clear or the destructor.
        m_sets[i] = set.release();
    }
    return 0;
}

}  // namespace qbcmd
