// Per-stream encoding options read when an output stream is made.
#include "transcode/EncodeOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "options/FileOptions.h"
#include "options/NumberParse.h"
#include "records/ConverterState.h"
#include "transcode/StageSupport.h"

namespace qbconv {

// Accepts three forms. An empty text gives 0 and succeeds (no aspect). "w:h" with positive
// integers works, e.g. "16:9" gives 1.777…. A plain number works, e.g. "1.333". Any other text
// that yields 0, such as "0", fails.
bool ParseAspect(const std::string& text, double* aspect) {
    if (text.empty()) {
        *aspect = 0.0;
        return true;
    }
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        char* e1 = nullptr;
        char* e2 = nullptr;
        const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
        const long x = std::strtol(a.c_str(), &e1, 10), y = std::strtol(b.c_str(), &e2, 10);
        // Both end pointers must reach the end of their part, so "16:9x", ":9" and "4:0" are all
        // rejected.
        if (a.empty() || b.empty() || *e1 || *e2 || x <= 0 || y <= 0) return false;
        *aspect = static_cast<double>(x) / static_cast<double>(y);
    } else {
        char* end = nullptr;
        *aspect = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) return false;
    }
    return *aspect != 0.0;
}

// Reads 64 comma-separated coefficients in order, taking the leading integer of each with atoi.
// With only 10 values, no comma follows index 9, so it fails with *badCoefficient = 9. Text after
// the 64th value is never read.
bool ParseMatrix(const std::string& text, uint16_t out[64], int* badCoefficient) {
    const char* p = text.c_str();
    for (int i = 0; i < 64; i++) {
        out[i] = static_cast<uint16_t>(std::atoi(p));
        if (i == 63) break;
        p = std::strchr(p, ',');
        if (!p) {
            *badCoefficient = i;
            return false;
        }
        p++;
    }
    return true;
}

// Reads groups of "start,end,q" separated by '/'. A positive q becomes a fixed qscale with factor
// 1.0. A zero or negative q becomes qscale 0 with factor -q/100, so "0,99,5/100,199,-150" gives
// {0,99,5,1.0} and {100,199,0,1.5}. If any group fails to parse, the whole text fails.
bool ParseRcOverride(const std::string& text, std::vector<RcOverrideGroup>* groups) {
    const char* p = text.c_str();
    for (;;) {
        int start = 0, end = 0, q = 0;
        if (std::sscanf(p, "%d,%d,%d", &start, &end, &q) != 3) return false;
        if (q > 0)
            groups->push_back({start, end, q, 1.0f});
        else
            groups->push_back({start, end, 0, static_cast<float>(-q) / 100.0f});
        p = std::strchr(p, '/');
        if (!p) return true;
        p++;
    }
}

namespace {

// The last value of each per-stream list for one output stream; a bad
// specifier is recorded as the run's failure and marks the reading failed.
struct StreamMatch {
    ConverterState& conv;
    AVFormatContext* oc;
    AVStream* st;
    // Once set, this stays set across calls, so Result() still reports a bad specifier met by an
    // earlier lookup.
    bool failed = false;

    // Gives the last entry of `list` whose specifier matches this stream, or null when none does.
    const qbopt::SpecifiedValue* operator()(const qbopt::PerStreamList& list) {
        return LastMatch(conv, kStepOutputs, list, oc, st, &failed);
    }
    int Result() const { return failed ? AVERROR(EINVAL) : 0; }
};

// A bad value returns at once through FatalError. A bad stream specifier, however, is only
// returned by match.Result() at the end, after the other options have been applied.
int ReadVideoOptions(ConverterState& conv, const qbopt::FileOptions& o, StreamMatch& match,
                     OutputStreamEntry& ost) {
    AVStream* st = ost.stream;
    AVCodecContext* enc = ost.encoder_context.get();

    // The rate is stored on ost, not on the encoder context.
    if (const qbopt::SpecifiedValue* v = match(o.frame_rates))
        if (av_parse_video_rate(&ost.frame_rate, v->text.c_str()) < 0)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "r",
                                   "Invalid framerate value: %s\n", v->text.c_str());
    if (const qbopt::SpecifiedValue* v = match(o.frame_sizes))
        if (av_parse_video_size(&enc->width, &enc->height, v->text.c_str()) < 0)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "s", "Invalid frame size: %s.\n",
                                   v->text.c_str());
    // The parsed aspect is kept only on ost as display_aspect; the encoder's own ratio is not
    // changed here.
    if (const qbopt::SpecifiedValue* v = match(o.frame_aspect_ratios)) {
        double aspect = 0.0;
        if (!ParseAspect(v->text, &aspect))
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "aspect",
                                   "Incorrect aspect ratio specification.\n");
        ost.display_aspect = static_cast<float>(aspect);
    }
    enc->bits_per_raw_sample = conv.options.bits_per_raw_sample;
    if (const qbopt::SpecifiedValue* v = match(o.frame_pix_fmts)) {
        enc->pix_fmt = av_get_pix_fmt(v->text.c_str());
        if (enc->pix_fmt == AV_PIX_FMT_NONE)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "pix_fmt",
                                   "Unknown pixel format requested: %s.\n", v->text.c_str());
    }
    // The stream takes whatever sample aspect ratio the encoder context holds at this point.
    st->sample_aspect_ratio = enc->sample_aspect_ratio;
    // In libavcodec, a gop_size of 0 makes every frame an intra frame.
    if (conv.options.intra_only) enc->gop_size = 0;
    const struct {
        const qbopt::PerStreamList* list;
        uint16_t** slot;
        const char* what;
    } matrices[] = {{&o.intra_matrices, &enc->intra_matrix, "intra"},
                    {&o.inter_matrices, &enc->inter_matrix, "inter"}};
    for (const auto& m : matrices) {
        const qbopt::SpecifiedValue* v = match(*m.list);
        if (!v) continue;
        // The buffer is attached to enc before parsing, after any earlier matrix is freed. If a
        // syntax error follows, the partly filled matrix still belongs to enc.
        auto* coeffs = static_cast<uint16_t*>(av_mallocz(sizeof(uint16_t) * 64));
        if (!coeffs)
            return conv.FatalError(kStepOutputs, AVERROR(ENOMEM), "",
                                   "Could not allocate memory for %s matrix.\n", m.what);
        av_freep(m.slot);
        *m.slot = coeffs;
        int bad = 0;
        if (!ParseMatrix(v->text, coeffs, &bad))
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "",
                                   "Syntax error in matrix \"%s\" at coeff %d\n", v->text.c_str(),
                                   bad);
    }
    if (const qbopt::SpecifiedValue* v = match(o.rc_overrides)) {
        std::vector<RcOverrideGroup> groups;
        if (!ParseRcOverride(v->text, &groups))
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "rc_override",
                                   "error parsing rc_override\n");
        // The table holds exactly one RcOverride per parsed group, and the count set below matches
        // it.
        auto* table = static_cast<RcOverride*>(av_calloc(groups.size(), sizeof(RcOverride)));
        if (!table) return conv.FatalError(kStepOutputs, AVERROR(ENOMEM), "", "Out of memory\n");
        for (size_t i = 0; i < groups.size(); i++)
            table[i] = RcOverride{groups[i].start, groups[i].end, groups[i].qscale,
                                  groups[i].quality_factor};
        av_freep(&enc->rc_override);
        enc->rc_override = table;
        enc->rc_override_count = static_cast<int>(groups.size());
    }
    // The default is three quarters of the buffer, e.g. an rc_buffer_size of 1000000 gives 750000.
    // It applies only when no occupancy has been set yet.
    if (!enc->rc_initial_buffer_occupancy)
        enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    // The option holds the precision in bits and libavcodec wants it offset by 8, so 8 becomes 0
    // and 10 becomes 2.
    enc->intra_dc_precision = conv.options.intra_dc_precision - 8;
    if (conv.options.do_psnr) enc->flags |= AV_CODEC_FLAG_PSNR;
    // The pass is read as bits: pass 1 sets PASS1, pass 2 sets PASS2, and pass 3 sets both.
    if (conv.pass & 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (conv.pass & 2) enc->flags |= AV_CODEC_FLAG_PASS2;
    // The text is a comma-separated list of times, each converted to µs in order, and it replaces
    // any earlier list. "0,10,20.5" gives 0, 10000000 and 20500000. An empty item between commas
    // goes to ParseTime as an empty string.
    if (const qbopt::SpecifiedValue* v = match(o.forced_key_frames)) {
        ost.key_frame_times.clear();
        size_t from = 0;
        for (;;) {
            const size_t comma = v->text.find(',', from);
            const std::string item =
                v->text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            int64_t us = 0;
            if (qbopt::ParseTime(nullptr, "force_key_frames", item.c_str(), true, &us) < 0)
                return conv.Fail(kStepOutputs, AVERROR(EINVAL), "force_key_frames",
                                 "Invalid duration: " + item);
            ost.key_frame_times.push_back(us);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    // These three options are stored on ost for the later stages, not on the encoder.
    if (const qbopt::SpecifiedValue* v = match(o.force_fps)) ost.keep_frame_rate = v->number.i32;
    if (const qbopt::SpecifiedValue* v = match(o.top_field_first)) ost.top_first = v->number.i32;
    if (const qbopt::SpecifiedValue* v = match(o.filters)) ost.filter_chain = v->text;
    return match.Result();
}

int ReadAudioOptions(ConverterState& conv, const qbopt::FileOptions& o, StreamMatch& match,
                     OutputStreamEntry& ost) {
    AVCodecContext* enc = ost.encoder_context.get();
    // A count from 0 to 64 is accepted. The layout is replaced by one of unspecified order, so
    // only the number of channels is kept.
    if (const qbopt::SpecifiedValue* v = match(o.audio_channels)) {
        if (v->number.i32 < 0 || v->number.i32 > 64)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "ac",
                                   "Invalid number of channels: %d\n", v->number.i32);
        av_channel_layout_uninit(&enc->ch_layout);
        enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        enc->ch_layout.nb_channels = v->number.i32;
    }
    if (const qbopt::SpecifiedValue* v = match(o.sample_fmts)) {
        enc->sample_fmt = av_get_sample_fmt(v->text.c_str());
        if (enc->sample_fmt == AV_SAMPLE_FMT_NONE)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "sample_fmt",
                                   "Invalid sample format '%s'\n", v->text.c_str());
    }
    if (const qbopt::SpecifiedValue* v = match(o.audio_sample_rate))
        enc->sample_rate = v->number.i32;
    // The volume is reset first, so a stream with no matching rmvol entry always gets 1.0.
    ost.remix_volume = 1.0f;
    if (const qbopt::SpecifiedValue* v = match(o.rematrix_volume)) ost.remix_volume = v->number.f32;
    return match.Result();
}

}  // namespace

// qscale and the scaler flags are read for every stream. Streams that copy packets return before
// the video- or audio-only options. Other media types get nothing more.
int ReadEncodeOptions(ConverterState& conv, const qbopt::FileOptions& o, AVFormatContext* oc,
                      OutputStreamEntry& ost) {
    AVCodecContext* enc = ost.encoder_context.get();
    StreamMatch match{conv, oc, ost.stream};
    float quality = -1.0f;
    if (const qbopt::SpecifiedValue* v = match(o.qscale))
        quality = static_cast<float>(v->number.f64);
    // A bad qscale specifier returns before any encoder flag is touched.
    if (match.failed) return AVERROR(EINVAL);
    // The scale is qscale times FF_QP2LAMBDA (118), so qscale 2 gives 236. With same_quant but no
    // qscale, quality keeps its initial value.
    if (quality >= 0.0f || conv.options.same_quant) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * quality);
    }
    int64_t flags = 0;
    // If sws_flags cannot be read, scaler_flags keeps its earlier value.
    if (av_opt_get_int(conv.option_sets.Scaler(), "sws_flags", 0, &flags) >= 0)
        ost.scaler_flags = flags;
    if (ost.copy_packets) return 0;
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return ReadVideoOptions(conv, o, match, ost);
    case AVMEDIA_TYPE_AUDIO:
        return ReadAudioOptions(conv, o, match, ost);
    default:
        return 0;
    }
}

// Collects, in option order, the input channels that -map_channel entries give to this audio
// output. An output index of -1 matches any output. No more than 16 entries are stored; the rest
// are logged at fatal level but do not stop the run.
void ApplyChannelMaps(const qbopt::FileOptions& o, const TranscodeLists& lists,
                      OutputStreamEntry& ost) {
    if (ost.stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || ost.source_stream < 0) return;
    const InputStreamEntry& ist = *lists.input_streams[ost.source_stream];
    for (const qbopt::ChannelMapEntry& m : o.audio_channel_maps) {
        // An entry with channel -1 (a muted channel) applies whatever the source input is.
        const bool fromSource = m.channel_idx == -1 ||
                                (m.file_idx == ist.input_file && m.stream_idx == ist.stream->index);
        const bool toThis = (m.ofile_idx == -1 || m.ofile_idx == ost.output_file) &&
                            (m.ostream_idx == -1 || m.ostream_idx == ost.stream_index);
        if (!fromSource || !toThis) continue;
        if (ost.mapped_channels < 16) {
            ost.channel_map[ost.mapped_channels++] = m.channel_idx;
        } else {
            av_log(nullptr, AV_LOG_FATAL, "Max channel mapping for output %d.%d reached\n",
                   ost.output_file, ost.stream_index);
        }
    }
}

// Takes two forms. The first is "-1" or "-1:o.s", which adds a muted channel. The second is
// "f.s.c[:o.s]", e.g. "0.1.2:0.0" for input 0, stream 1, channel 2 into output 0, stream 0. The
// second form is checked against inputs that are already open, so the named input must already be
// in lists.
int ParseChannelMap(ConverterState& conv, const TranscodeLists& lists, qbopt::FileOptions& o,
                    const char* arg) {
    qbopt::ChannelMapEntry m{-1, -1, -1, -1, -1};
    int n = std::sscanf(arg, "%d:%d.%d", &m.channel_idx, &m.ofile_idx, &m.ostream_idx);
    // "-1" gives n = 1 and "-1:0.1" gives n = 3. "0.1.2" also gives n = 1 here, but its channel is
    // 0, so it falls through to the full form.
    if ((n == 1 || n == 3) && m.channel_idx == -1) {
        if (n == 1) m.ofile_idx = m.ostream_idx = -1;
        o.audio_channel_maps.push_back(m);
        return 0;
    }
    // The first scan may have written some fields, so they are reset before the second attempt.
    m = qbopt::ChannelMapEntry{-1, -1, -1, -1, -1};
    n = std::sscanf(arg, "%d.%d.%d:%d.%d", &m.file_idx, &m.stream_idx, &m.channel_idx, &m.ofile_idx,
                    &m.ostream_idx);
    // "0.1.2:0" stops after four fields, so it is rejected here.
    if (n != 3 && n != 5)
        return conv.FatalError(
            kStepOptions, AVERROR(EINVAL), "map_channel",
            "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n");
    if (n == 3) m.ofile_idx = m.ostream_idx = -1;
    if (m.file_idx < 0 || m.file_idx >= static_cast<int>(lists.input_files.size()))
        return conv.FatalError(kStepOptions, AVERROR(EINVAL), "map_channel",
                               "mapchan: invalid input file index: %d\n", m.file_idx);
    const InputFileEntry& file = *lists.input_files[m.file_idx];
    if (m.stream_idx < 0 || m.stream_idx >= file.stream_count)
        return conv.FatalError(kStepOptions, AVERROR(EINVAL), "map_channel",
                               "mapchan: invalid input file stream index #%d.%d\n", m.file_idx,
                               m.stream_idx);
    const AVStream* st = file.ctx->streams[m.stream_idx];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return conv.FatalError(kStepOptions, AVERROR(EINVAL), "map_channel",
                               "mapchan: stream #%d.%d is not an audio stream.\n", m.file_idx,
                               m.stream_idx);
    // The channel must be below the stream's channel count; a stereo stream accepts only 0 and 1.
    if (m.channel_idx < 0 || m.channel_idx >= st->codecpar->ch_layout.nb_channels)
        return conv.FatalError(kStepOptions, AVERROR(EINVAL), "map_channel",
                               "mapchan: invalid audio channel #%d.%d.%d\n", m.file_idx,
                               m.stream_idx, m.channel_idx);
    o.audio_channel_maps.push_back(m);
    return 0;
}

}  // namespace qbconv
