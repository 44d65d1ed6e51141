// Codec lookups by name and the decoder choice for input streams.
#include "transcode/CodecLookup.h"

#include "options/FileOptions.h"
#include "records/ConverterState.h"
#include "transcode/StageSupport.h"

namespace qbconv {

// Looks the name up among encoders or among decoders, then checks its media type. Both failures
// are recorded through FatalError with the name as the option, so callers only test for null.
const AVCodec* FindCodecByName(ConverterState& conv, const char* step, const char* name,
                               AVMediaType type, bool encoder) {
    const char* kind = encoder ? "encoder" : "decoder";
    const AVCodec* codec =
        encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    if (!codec) {
        conv.FatalError(step, AVERROR_ENCODER_NOT_FOUND, name, "Unknown %s '%s'\n", kind, name);
        return nullptr;
    }
    if (codec->type != type) {
        conv.FatalError(step, AVERROR(EINVAL), name, "Invalid %s type '%s'\n", kind, name);
        return nullptr;
    }
    return codec;
}

const AVCodec* ChooseDecoder(ConverterState& conv, const qbopt::FileOptions& o,
                             AVFormatContext* fmt, AVStream* st, bool* failed) {
    // Among the -c entries whose specifier matches this stream, the last one is taken.
    const qbopt::SpecifiedValue* name =
        LastMatch(conv, kStepInputs, o.codec_names, fmt, st, failed);
    // A bad specifier stops the choice before any lookup is made.
    if (failed && *failed) return nullptr;
    if (name && name->text != "copy") {
        const AVCodec* codec =
            FindCodecByName(conv, kStepInputs, name->text.c_str(), st->codecpar->codec_type, false);
        if (!codec) {
            if (failed) *failed = true;
            return nullptr;
        }
        // The stream's codec_id is overwritten with the named decoder's id, so later stages see
        // that id rather than the one the demuxer reported.
        st->codecpar->codec_id = codec->id;
        return codec;
    }
    // This path is taken when there is no -c match or when it says "copy". It may give null when
    // no decoder exists for the id.
    return avcodec_find_decoder(st->codecpar->codec_id);
}

}  // namespace qbconv
