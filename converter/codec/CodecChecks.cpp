// Experimental-codec and unused-option checks.
#include "codec/CodecChecks.h"

#include "records/ConverterState.h"

namespace qbconv {

// Returns 0 when the codec lacks AV_CODEC_CAP_EXPERIMENTAL, or when ctx->strict_std_compliance is
// already at or below FF_COMPLIANCE_EXPERIMENTAL; otherwise it logs the fatal messages and returns
// what conv.Fail returns.
int CheckExperimentalCodec(ConverterState& conv, const AVCodec* codec, const AVCodecContext* ctx,
                           bool encoder) {
    if (!(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) ||
        ctx->strict_std_compliance <= FF_COMPLIANCE_EXPERIMENTAL)
        return 0;
    const char* kind = encoder ? "encoder" : "decoder";
    av_log(nullptr, AV_LOG_FATAL,
           "%s '%s' is experimental and might produce bad results.\nAdd '-strict experimental' if "
           "you want to use it.\n",
           kind, codec->name);
    // Looks up a codec of the other registration for the same id. It may be this same codec, and
    // then the capability test below suppresses the hint.
    const AVCodec* other =
        encoder ? avcodec_find_encoder(codec->id) : avcodec_find_decoder(codec->id);
    if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
        av_log(nullptr, AV_LOG_FATAL, "Or use the non experimental %s '%s'.\n", kind, other->name);
    return conv.Fail(kStepTranscode, AVERROR_EXPERIMENTAL, "strict",
                     std::string(kind) + " '" + codec->name + "' is experimental");
}

// av_dict_get with an empty key and AV_DICT_IGNORE_SUFFIX matches any key, so only the first
// leftover entry is reported. A null or empty dictionary gives 0.
int CheckUnusedOptions(ConverterState& conv, const AVDictionary* left) {
    const AVDictionaryEntry* e = av_dict_get(left, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (!e) return 0;
    return conv.FatalError(kStepTranscode, AVERROR_OPTION_NOT_FOUND, e->key,
                           "Option %s not found.\n", e->key);
}

}  // namespace qbconv
