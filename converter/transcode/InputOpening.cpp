// Input opening: format, options, forced codecs, DVD titles, probing under
// the codec lock, the start seek and the per-stream records.
#include "transcode/InputOpening.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavutil/avstring.h>
}

#include "IFOOptions.h"
#include "IfoRegistry.h"
#include "MediaLibrary.h"
#include "XSyncObject.h"
#include "options/FileOptions.h"
#include "options/StreamSpecifier.h"
#include "records/ConverterState.h"
#include "transcode/AttachmentDump.h"
#include "transcode/CodecLookup.h"
#include "transcode/StageSupport.h"
#include "transcode/WaitingInput.h"

namespace qbconv {

// A nonzero result tells a blocked library read to give up. A termination count above 1 always
// stops it. A Stop request stops it only while loop_running is set, so a Stop before the loop lets
// opening and probing finish. A null opaque or converter never interrupts.
int InputInterruptCallback(void* opaque) {
    const InputInterrupt* in = static_cast<const InputInterrupt*>(opaque);
    if (!in || !in->conv) return 0;
    if (in->conv->termination_count.load() > 1) return 1;
    return in->loop_running.load() && in->conv->stop_requested.load() ? 1 : 0;
}

namespace {

// Compares the last four characters without regard to case, so "title.IFO" matches. Names shorter
// than four characters never match.
bool EndsWithIfo(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && av_strcasecmp(name + n - 4, ".ifo") == 0;
}

// Input options taken from the last entry of each list, whatever its specifier.
void CopyInputOptions(const qbopt::FileOptions& o, AVDictionary** dict) {
    // These keys go into the shared format dictionary that avformat_open_input receives. A key the
    // chosen format does not take is left there and makes the open fatal as "Option not found".
    if (!o.audio_sample_rate.entries.empty())
        av_dict_set_int(dict, "sample_rate", o.audio_sample_rate.entries.back().number.i32, 0);
    if (!o.audio_channels.entries.empty())
        av_dict_set_int(dict, "channels", o.audio_channels.entries.back().number.i32, 0);
    if (!o.frame_rates.entries.empty())
        av_dict_set(dict, "framerate", o.frame_rates.entries.back().text.c_str(), 0);
    if (!o.frame_sizes.entries.empty())
        av_dict_set(dict, "video_size", o.frame_sizes.entries.back().text.c_str(), 0);
    if (!o.frame_pix_fmts.entries.empty())
        av_dict_set(dict, "pixel_format", o.frame_pix_fmts.entries.back().text.c_str(), 0);
}

// An empty name leaves the id at AV_CODEC_ID_NONE and succeeds. A name that finds no codec of
// `type` gives EINVAL, which makes OpenInputFile give up.
int ForcedCodecId(ConverterState& conv, const std::string& name, AVMediaType type, AVCodecID* id) {
    *id = AV_CODEC_ID_NONE;
    if (name.empty()) return 0;
    const AVCodec* codec = FindCodecByName(conv, kStepInputs, name.c_str(), type, false);
    if (!codec) return AVERROR(EINVAL);
    *id = codec->id;
    return 0;
}

// A text that strtol reads whole (base 0, so "0x10" or "16") is the tag as a number. Any other
// text packs its first four bytes low byte first, zero-padding short text: "avc1" gives 'a' |
// 'v'<<8 | 'c'<<16 | '1'<<24, and "12ab" is packed as bytes, not read as 12.
uint32_t TagFromText(const std::string& text) {
    char* tail = nullptr;
    uint32_t tag = static_cast<uint32_t>(std::strtol(text.c_str(), &tail, 0));
    if (tail && *tail) {
        char four[4] = {};
        std::memcpy(four, text.data(), std::min<size_t>(4, text.size()));
        tag = static_cast<uint32_t>(static_cast<uint8_t>(four[0])) |
              static_cast<uint32_t>(static_cast<uint8_t>(four[1])) << 8 |
              static_cast<uint32_t>(static_cast<uint8_t>(four[2])) << 16 |
              static_cast<uint32_t>(static_cast<uint8_t>(four[3])) << 24;
    }
    return tag;
}

int AddInputStreams(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                    AVFormatContext* ic) {
    // This is the index the file will have once OpenInputFile appends it, because files are
    // appended after their streams.
    const int32_t fileIndex = static_cast<int32_t>(lists.input_files.size());
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = ic->streams[i];
        auto ist = std::make_unique<InputStreamEntry>();
        ist->input_file = fileIndex;
        ist->stream = st;
        // One flag gathers the failures of both LastMatch calls and of ChooseDecoder, and it is
        // checked once after all three.
        bool failed = false;
        if (const qbopt::SpecifiedValue* v =
                LastMatch(conv, kStepInputs, o.ts_scale, ic, st, &failed))
            ist->time_scale = v->number.f64;
        if (const qbopt::SpecifiedValue* v =
                LastMatch(conv, kStepInputs, o.codec_tags, ic, st, &failed))
            st->codecpar->codec_tag = TagFromText(v->text);
        ist->decoder = ChooseDecoder(conv, o, ic, st, &failed);
        // Streams of this file added in earlier passes stay in the list; OpenInputFile trims them.
        if (failed) return AVERROR(EINVAL);
        qbav::DictionaryPtr opts;
        if (qbcmd::FilterCodecOptions(conv.option_sets.Codec(), ist->decoder, ic, st, opts) < 0)
            return conv.Fail(kStepInputs, AVERROR(EINVAL), "",
                             "Invalid stream specifier in codec options");
        ist->decoder_options = std::move(opts);
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            // An explicit disable discards every packet. Otherwise the global video_discard level,
            // when nonzero, is used as is. Other stream types only have the disable.
            if (o.video_disable)
                st->discard = AVDISCARD_ALL;
            else if (conv.options.video_discard)
                st->discard = static_cast<AVDiscard>(conv.options.video_discard);
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (o.audio_disable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_DATA:
            if (o.data_disable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (o.subtitle_disable) st->discard = AVDISCARD_ALL;
            break;
        default:
            break;
        }
        lists.input_streams.push_back(std::move(ist));
    }
    return 0;
}

}  // namespace

int OpenInputFile(ConverterState& conv, InputInterrupt& interrupt, TranscodeLists& lists,
                  qbopt::FileOptions& o, const char* filename) {
    const AVInputFormat* format = nullptr;
    // A DVD title set opens through the "ifo" format: asked for with -f ifo, or
    // named by its ".ifo" file when no other format is asked for.
    const bool dvdTitle =
        IfoInputFormat() && (o.format == "ifo" || (o.format.empty() && EndsWithIfo(filename)));
    if (dvdTitle) {
        format = IfoInputFormat();
    } else if (!o.format.empty()) {
        format = av_find_input_format(o.format.c_str());
        if (!format)
            return conv.FatalError(kStepInputs, AVERROR(EINVAL), "f",
                                   "Unknown input format: '%s'\n", o.format.c_str());
    }
    // "-" means standard input. Any "pipe:" name or /dev/stdin marks the converter as reading
    // stdin.
    std::string name = std::strcmp(filename, "-") == 0 ? "pipe:" : filename;
    if (av_strstart(name.c_str(), "pipe:", nullptr) || name == "/dev/stdin") conv.reading_stdin = 1;

    // The next title record, when records were given, goes to the "ifo" format
    // as its options; without one the format takes the record's defaults.
    IFOInfo title{};
    // A title record is taken for every input while records were given, even when this input is
    // not a DVD title. It is passed to the format only for a DVD title.
    const bool takesTitle = conv.titles_given;
    if (takesTitle) title = conv.TakeNextTitle();
    if (takesTitle && dvdTitle) {
        if (IFOInfoToDictionary(title, &conv.option_sets.Format()) < 0)
            return conv.Fail(kStepInputs, AVERROR(ENOMEM), "", "Cannot pass the title options");
    }

    // Owned here until avformat_open_input takes it.
    qbav::FormatContextPtr unopened(avformat_alloc_context());
    AVFormatContext* raw = unopened.get();
    if (!raw) return FileFailure(conv, kStepInputs, name, AVERROR(ENOMEM));
    CopyInputOptions(o, &conv.option_sets.Format());
    if (ForcedCodecId(conv, conv.video_codec_name, AVMEDIA_TYPE_VIDEO, &raw->video_codec_id) < 0 ||
        ForcedCodecId(conv, conv.audio_codec_name, AVMEDIA_TYPE_AUDIO, &raw->audio_codec_id) < 0 ||
        ForcedCodecId(conv, conv.subtitle_codec_name, AVMEDIA_TYPE_SUBTITLE,
                      &raw->subtitle_codec_id) < 0)
        return AVERROR(EINVAL);
    // Nonblocking reads plus the interrupt callback let a Stop break a blocked read. `interrupt`
    // must outlive the context, because the callback keeps its address.
    raw->flags |= AVFMT_FLAG_NONBLOCK;
    raw->interrupt_callback.callback = InputInterruptCallback;
    raw->interrupt_callback.opaque = &interrupt;
    if (conv.options.loop_input)
        av_log(nullptr, AV_LOG_WARNING,
               "-loop_input is deprecated, use -loop 1\nNote, both loop options only work with -f "
               "image2\n");

    // FIFOs and pipes get reads that a Stop can break.
    int err = 0;
    WaitingInputPtr waiting;
    if (IsWaitingInput(name)) {
        waiting = OpenWaitingInput(name, raw->interrupt_callback, &err);
        if (!waiting) return FileFailure(conv, kStepInputs, name, err);
        raw->pb = waiting.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }

    // avformat_open_input takes the context: it frees it when it fails.
    unopened.release();
    err = avformat_open_input(&raw, name.c_str(), format, &conv.option_sets.Format());
    if (err < 0) return FileFailure(conv, kStepInputs, name, err);
    InputFormatPtr ic(raw);
    // avformat_open_input removes the entries it used from the shared format dictionary. Any key
    // still left is an option nothing took, and that is fatal.
    if (const AVDictionaryEntry* left =
            av_dict_get(conv.option_sets.Format(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
        return conv.FatalError(kStepInputs, AVERROR_OPTION_NOT_FOUND, left->key,
                               "Option %s not found.\n", left->key);

    // Checks every stream's forced decoder before the probe, so a bad name fails early. The choice
    // is not kept here; AddInputStreams makes it again.
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        bool failed = false;
        ChooseDecoder(conv, o, ic.get(), ic->streams[i], &failed);
        if (failed) return AVERROR(EINVAL);
    }
    qbcmd::StreamOptionSets probeSets;
    probeSets.Build(ic.get(), conv.option_sets.Codec());
    {
        // The probe runs holding the global codec lock, so it never overlaps other holders of that
        // lock.
        CXAutoLock lock(g_csCodecLock);
        err = avformat_find_stream_info(ic.get(), probeSets.Data());
    }
    if (err < 0)
        return conv.FatalError(kStepInputs, err, "", "%s: could not find codec parameters\n",
                               name.c_str());

    // The seek target adds the container's start time to o.start_time: 5 s on a file starting at
    // 1.4 s seeks to 6.4 s. With a zero start_time no seek is made, but seekTs still equals the
    // container start and is used for ts_offset below.
    int64_t seekTs = o.start_time;
    if (ic->start_time != AV_NOPTS_VALUE) seekTs += ic->start_time;
    // A failed seek only logs a warning, and the file is still opened.
    if (o.start_time != 0 && av_seek_frame(ic.get(), -1, seekTs, AVSEEK_FLAG_BACKWARD) < 0)
        av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to position %0.3f\n", name.c_str(),
               static_cast<double>(seekTs) / AV_TIME_BASE);

    const int32_t firstStream = static_cast<int32_t>(lists.input_streams.size());
    // Removes the records of this file's streams that were already appended, so the list holds
    // only streams of opened files.
    if (AddInputStreams(conv, lists, o, ic.get()) < 0) {
        lists.input_streams.resize(firstStream);
        return AVERROR(EINVAL);
    }
    // The integer division truncates to whole seconds before the conversion, so 12,500,000 µs
    // becomes 12.0. An unknown duration gives 0. Each later input overwrites the value.
    conv.total_time =
        ic->duration == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(ic->duration / AV_TIME_BASE);

    auto file = std::make_unique<InputFileEntry>();
    file->first_stream = firstStream;
    // Without copy_ts, timestamps are shifted back by the seek target: the example above gives
    // input_ts_offset minus 6.4 s. With copy_ts only input_ts_offset applies.
    file->ts_offset = o.input_ts_offset - (conv.options.copy_ts ? 0 : seekTs);
    file->stream_count = static_cast<int32_t>(ic->nb_streams);
    file->rate_emu = o.rate_emu;
    file->filename = name;
    // The raw pointer is taken before the move below empties `ic`; the attachment dumps use it.
    AVFormatContext* fmt = ic.get();
    // The waiting-input reader moves into the same record as the context that reads through it.
    file->waiting_input = std::move(waiting);
    file->ctx = std::move(ic);
    lists.input_files.push_back(std::move(file));

    // Each dump_attachment entry is written for every stream its specifier matches. The file index
    // is size minus 1 because the file was just appended.
    for (const qbopt::SpecifiedValue& entry : o.dump_attachment.entries) {
        for (unsigned i = 0; i < fmt->nb_streams; i++) {
            if (qbcmd::MatchStreamSpecifier(fmt, fmt->streams[i], entry.specifier.c_str()) != 1)
                continue;
            if (DumpAttachment(conv, fmt, static_cast<int>(lists.input_files.size()) - 1,
                               fmt->streams[i], entry.text) < 0)
                return AVERROR(EINVAL);
        }
    }
    // Per-file options are cleared only after a successful open; every earlier return leaves them
    // as given.
    o.Reset(true, &conv.option_sets);
    return 0;
}

}  // namespace qbconv
