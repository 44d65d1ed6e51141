// Output stream creation over the per-stream option lists.
#include "transcode/OutputStreams.h"

#include <cstring>
#include <sstream>
#include <string>

#include "options/FileOptions.h"
#include "records/ConverterState.h"
#include "transcode/CodecLookup.h"
#include "transcode/EncodeOptions.h"
#include "transcode/PresetFiles.h"
#include "transcode/StageSupport.h"

namespace qbconv {

namespace {

// The list is split on commas, and each filter is allocated in order, so
// "h264_mp4toannexb,dump_extra" gives two contexts in that order. The first name that is unknown,
// or that fails to allocate, stops the loop with a fatal error; filters added before it stay in
// ost.
int AddBitstreamFilters(ConverterState& conv, OutputStreamEntry& ost, const std::string& list) {
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ',')) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
        AVBSFContext* ctx = nullptr;
        if (!filter || av_bsf_alloc(filter, &ctx) < 0)
            return conv.FatalError(kStepOutputs, AVERROR_BSF_NOT_FOUND, "bsf",
                                   "Unknown bitstream filter %s\n", name.c_str());
        ost.packet_filters.emplace_back(ctx);
    }
    return 0;
}

// strtol with base 0 accepts decimal, 0x-hex or leading-0 octal, and a fully parsed number is used
// as the tag. Otherwise up to four characters are packed with the first in the lowest byte, and
// missing bytes stay zero. For example, "avc1" gives 'a' | 'v'<<8 | 'c'<<16 | '1'<<24.
uint32_t TagFromText(const std::string& text) {
    char* tail = nullptr;
    uint32_t tag = static_cast<uint32_t>(std::strtol(text.c_str(), &tail, 0));
    if (tail && *tail) {
        uint8_t four[4] = {};
        std::memcpy(four, text.data(), std::min<size_t>(4, text.size()));
        tag = four[0] | four[1] << 8 | four[2] << 16 | static_cast<uint32_t>(four[3]) << 24;
    }
    return tag;
}

}  // namespace

OutputStreamEntry* NewOutputStream(ConverterState& conv, TranscodeLists& lists,
                                   const qbopt::FileOptions& o, AVFormatContext* oc,
                                   AVMediaType type, const char* filename) {
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st) {
        conv.FatalError(kStepOutputs, AVERROR(ENOMEM), "", "Could not alloc stream.\n");
        return nullptr;
    }
    // A zero entry in streamid_map, or an index past its end, keeps the id the muxer gave.
    if (st->index < static_cast<int>(o.streamid_map.size()) && o.streamid_map[st->index])
        st->id = o.streamid_map[st->index];
    auto ost = std::make_unique<OutputStreamEntry>();
    // This is the index the output will take, because OpenOutputFile appends the file only after
    // its streams are created.
    ost->output_file = static_cast<int32_t>(lists.output_files.size());
    ost->stream_index = st->index;
    ost->stream = st;
    st->codecpar->codec_type = type;

    bool failed = false;
    const qbopt::SpecifiedValue* codec =
        LastMatch(conv, kStepOutputs, o.codec_names, oc, st, &failed);
    if (failed) return nullptr;
    // Attachments are always copied. With no codec option, the encoder is guessed from the muxer
    // and the filename; a named codec must exist as an encoder of this type.
    if (type == AVMEDIA_TYPE_ATTACHMENT || (codec && codec->text == "copy")) {
        ost->copy_packets = 1;
    } else if (!codec) {
        st->codecpar->codec_id = av_guess_codec(oc->oformat, nullptr, filename, nullptr, type);
        ost->encoder = avcodec_find_encoder(st->codecpar->codec_id);
    } else {
        ost->encoder = FindCodecByName(conv, kStepOutputs, codec->text.c_str(), type, true);
        if (!ost->encoder) return nullptr;
        st->codecpar->codec_id = ost->encoder->id;
    }
    if (ost->encoder) {
        qbav::DictionaryPtr opts;
        // Only the codec options that apply to this encoder and stream are kept. A stream
        // specifier that cannot be parsed fails the whole stream.
        if (qbcmd::FilterCodecOptions(conv.option_sets.Codec(), ost->encoder, oc, st, opts) < 0) {
            conv.Fail(kStepOutputs, AVERROR(EINVAL), "",
                      "Invalid stream specifier in codec options");
            return nullptr;
        }
        ost->encoder_options = std::move(opts);
    }
    // The preset runs after the filtered options exist. Its entries are added with
    // AV_DICT_DONT_OVERWRITE, so options given on the command line keep precedence.
    if (ApplyEncoderPreset(conv, o, oc, *ost) < 0) return nullptr;
    // Per-stream encoder context (5.1 streams carry no codec context).
    ost->encoder_context.reset(avcodec_alloc_context3(ost->encoder));
    if (!ost->encoder_context) {
        conv.FatalError(kStepOutputs, AVERROR(ENOMEM), "", "Could not alloc stream.\n");
        return nullptr;
    }
    ost->encoder_context->codec_type = type;

    // failed collects errors from all four lookups and is checked once below. A lookup that fails
    // returns no value, so nothing is applied from it.
    if (const qbopt::SpecifiedValue* v =
            LastMatch(conv, kStepOutputs, o.max_frames, oc, st, &failed))
        ost->frame_limit = v->number.i64;
    if (const qbopt::SpecifiedValue* v =
            LastMatch(conv, kStepOutputs, o.bitstream_filters, oc, st, &failed))
        if (AddBitstreamFilters(conv, *ost, v->text) < 0) return nullptr;
    if (const qbopt::SpecifiedValue* v =
            LastMatch(conv, kStepOutputs, o.codec_tags, oc, st, &failed))
        st->codecpar->codec_tag = TagFromText(v->text);
    if (const qbopt::SpecifiedValue* v =
            LastMatch(conv, kStepOutputs, o.copy_initial_nonkeyframes, oc, st, &failed))
        ost->copy_leading_nonkey = v->number.i32;
    if (failed || ReadEncodeOptions(conv, o, oc, *ost) < 0) return nullptr;
    // Muxers that store codec headers globally need the encoder to emit them out of band.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        ost->encoder_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Data streams are accepted only as copies. Returning here drops the record before it is
    // appended to lists.
    if (type == AVMEDIA_TYPE_DATA && !ost->copy_packets) {
        conv.FatalError(kStepOutputs, AVERROR(ENOSYS), "",
                        "Data stream encoding not supported yet (only streamcopy)\n");
        return nullptr;
    }
    OutputStreamEntry* entry = ost.get();
    lists.output_streams.push_back(std::move(ost));
    return entry;
}

}  // namespace qbconv
