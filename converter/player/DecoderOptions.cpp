// Generic codec options per stream.
#include "player/DecoderOptions.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace qbplay {

AVDictionary* DecoderOptionsFor(AVDictionary* opts, AVFormatContext*, AVStream*, const AVCodec* codec) {
    AVDictionary* out = nullptr;
    const AVClass* cc = avcodec_get_class();
    const AVDictionaryEntry* t = nullptr;
    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        const bool generic =
            av_opt_find(const_cast<AVClass**>(&cc), t->key, nullptr, AV_OPT_FLAG_DECODING_PARAM, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
        const bool priv = codec && codec->priv_class &&
                          av_opt_find(const_cast<AVClass**>(&codec->priv_class), t->key, nullptr, AV_OPT_FLAG_DECODING_PARAM,
                                      AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
        if (generic || priv) av_dict_set(&out, t->key, t->value, 0);
    }
    return out;
}

AVDictionary** StreamInfoOptions(AVFormatContext* ic, AVDictionary* opts) {
    if (!ic->nb_streams) return nullptr;
    auto** out = static_cast<AVDictionary**>(av_calloc(ic->nb_streams, sizeof(AVDictionary*)));
    if (!out) return nullptr;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        out[i] = DecoderOptionsFor(opts, ic, ic->streams[i], avcodec_find_decoder(ic->streams[i]->codecpar->codec_id));
    return out;
}

void FreeStreamOptions(AVDictionary** opts, unsigned count) {
    if (!opts) return;
    for (unsigned i = 0; i < count; ++i) av_dict_free(&opts[i]);
    av_freep(&opts);
}

}  // namespace qbplay
