// Generic codec options per stream.
#include "player/DecoderOptions.h"

#include <string>

#include "options/StreamSpecifier.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace qbplay {

// Builds a new dictionary: each entry's specifier must select this stream and is then stripped. An
// entry is kept when its name is a decoding option of this media type, either generic or private
// to the codec.
AVDictionary* DecoderOptionsFor(AVDictionary* opts, AVFormatContext* ic, AVStream* st,
                                const AVCodec* codec) {
    AVDictionary* out = nullptr;
    const AVClass* cc = avcodec_get_class();
    int flags = AV_OPT_FLAG_DECODING_PARAM;
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        flags |= AV_OPT_FLAG_VIDEO_PARAM;
        break;
    case AVMEDIA_TYPE_AUDIO:
        flags |= AV_OPT_FLAG_AUDIO_PARAM;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
        break;
    default:
        break;
    }
    const AVDictionaryEntry* t = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX visits every entry.
    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        // "name:specifier" applies to the streams the specifier selects.
        std::string key = t->key;
        const size_t colon = key.find(':');
        if (colon != std::string::npos) {
            // A specifier that does not match (0) or is invalid (negative) skips the entry.
            if (qbcmd::MatchStreamSpecifier(ic, st, key.c_str() + colon + 1) != 1) continue;
            key.resize(colon);
        }
        // AV_OPT_SEARCH_FAKE_OBJ searches a class without an instance of it.
        const bool generic = av_opt_find(const_cast<AVClass**>(&cc), key.c_str(), nullptr, flags,
                                         AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
        const bool priv = codec && codec->priv_class &&
                          av_opt_find(const_cast<AVClass**>(&codec->priv_class), key.c_str(),
                                      nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
        // Entries that reduce to the same name overwrite earlier ones.
        if (generic || priv) av_dict_set(&out, key.c_str(), t->value, 0);
    }
    return out;
}

// Returns null for an input without streams or when allocation fails; FreeStreamOptions accepts
// that null.
AVDictionary** StreamInfoOptions(AVFormatContext* ic, AVDictionary* opts) {
    if (!ic->nb_streams) return nullptr;
    auto** out = static_cast<AVDictionary**>(av_calloc(ic->nb_streams, sizeof(AVDictionary*)));
    if (!out) return nullptr;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        out[i] = DecoderOptionsFor(opts, ic, ic->streams[i],
                                   avcodec_find_decoder(ic->streams[i]->codecpar->codec_id));
    return out;
}

void FreeStreamOptions(AVDictionary** opts, unsigned count) {
    if (!opts) return;
    for (unsigned i = 0; i < count; ++i) av_dict_free(&opts[i]);
    av_freep(&opts);
}

}  // namespace qbplay
