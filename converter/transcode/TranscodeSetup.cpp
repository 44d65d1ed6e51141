// Transcode set-up over the opened inputs and outputs.
#include "transcode/TranscodeSetup.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/time.h>
}

#include "records/ConverterState.h"
#include "transcode/FrameCoding.h"
#include "transcode/OutputOpening.h"
#include "transcode/SessionDescription.h"
#include "transcode/StreamCopy.h"

namespace qbconv {

// For example, 720x576 needs 9*720*576+10000 = 3742480, which replaces any smaller current value.
// A negative width or height gives -1.
int64_t VideoOutSize(int64_t current, int64_t width, int64_t height) {
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return -1;
    const int64_t need = 9 * width * height + 10000;
    const int64_t size = std::max(current, need);
    // Anything above INT32_MAX is refused because the caller stores the size in a 32-bit field.
    return size > INT32_MAX ? -1 : size;
}

namespace {

// Fills the output stream from the input stream for packet copying, while keeping any codec tag
// already set on the output.
int SetUpStreamCopy(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost) {
    InputStreamEntry& ist = *lists.input_streams[ost.source_stream];
    const AVCodecParameters* dec = ist.stream->codecpar;
    AVCodecParameters* par = ost.stream->codecpar;
    AVFormatContext* oc = lists.output_files[ost.output_file]->ctx.get();
    // Refuses extradata that, together with the padding the codec library adds, would not fit in
    // an int.
    if (static_cast<int64_t>(dec->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT_MAX)
        return conv.Fail(kStepTranscode, AVERROR(EINVAL), "",
                         "Extra data too large for stream copy");
    // Saved before the copy, because avcodec_parameters_copy overwrites the output's codec_tag
    // with the input's.
    const uint32_t userTag = par->codec_tag;
    if (avcodec_parameters_copy(par, dec) < 0)
        return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "",
                         "Out of memory copying codec parameters");
    // The tag goes along only where the muxer's table agrees with it.
    uint32_t tag = userTag;
    // With no user tag, the input's tag is reused in three cases: the muxer has no tag table, the
    // table maps that tag back to the same codec, or the table has no tag for this codec.
    // Otherwise the tag stays 0.
    if (!tag) {
        const AVCodecTag* const* table = oc->oformat->codec_tag;
        unsigned mapped = 0;
        if (!table || av_codec_get_id(table, dec->codec_tag) == dec->codec_id ||
            !av_codec_get_tag2(table, dec->codec_id, &mapped))
            tag = dec->codec_tag;
    }
    par->codec_tag = tag;
    // Copied packets keep their input timestamps, so the output stream takes the input's time
    // base.
    ost.stream->time_base = ist.stream->time_base;
    ost.stream->disposition = ist.stream->disposition;
    switch (dec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // 256 means the volume is unchanged. Any other -vol needs decoded samples, which the copy
        // path never produces.
        if (conv.options.audio_volume != 256)
            return conv.FatalError(
                kStepTranscode, AVERROR(EINVAL), "vol",
                "-acodec copy and -vol are incompatible (frames are not decoded)\n");
        break;
    case AVMEDIA_TYPE_VIDEO: {
        // The stream's aspect ratio wins over the codec's. When neither is set, 0/1 marks it as
        // unknown.
        AVRational sar = ist.stream->sample_aspect_ratio;
        if (!sar.num) sar = dec->sample_aspect_ratio;
        if (!sar.num) sar = AVRational{0, 1};
        ost.stream->sample_aspect_ratio = par->sample_aspect_ratio = sar;
        ost.stream->avg_frame_rate = ist.stream->avg_frame_rate;
        ost.stream->r_frame_rate = ist.stream->r_frame_rate;
        break;
    }
    default:
        break;
    }
    return 0;
}

}  // namespace

int SetUpTranscoding(ConverterState& conv, TranscodeLists& lists, FrameCoding& coding) {
    // Every rate-emulated stream gets the same wall-clock start. It is taken before the rest of
    // set-up, so the time spent there already counts as elapsed.
    const int64_t now = av_gettime();
    for (auto& ist : lists.input_streams)
        if (lists.input_files[ist->input_file]->rate_emu) ist->wall_start = now;

    for (size_t i = 0; i < lists.output_files.size(); i++) {
        AVFormatContext* oc = lists.output_files[i]->ctx.get();
        // Only muxers flagged AVFMT_NOSTREAMS may have no streams. Any other empty output is
        // dumped to the log and fails.
        if (!oc->nb_streams && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
            av_dump_format(oc, static_cast<int>(i), oc->url, 1);
            av_log(nullptr, AV_LOG_ERROR, "Output file #%d does not contain any stream\n",
                   static_cast<int>(i));
            return conv.Fail(kStepTranscode, AVERROR(EINVAL), "",
                             "Output file #" + std::to_string(i) + " does not contain any stream",
                             kReasonLogged);
        }
    }

    // Starts from the size already in the state and can only grow, once for each video stream.
    int64_t outSize = conv.video_out_size;
    for (auto& ost : lists.output_streams) {
        // Attachment streams are neither copied nor encoded, and they do not count toward the
        // buffer size.
        if (!ost->attachment_file.empty()) continue;
        if (ost->copy_packets) {
            if (SetUpStreamCopy(conv, lists, *ost) < 0 || InitPacketFilters(conv, *ost) < 0)
                return AVERROR(EINVAL);
        } else {
            // Encoding marks the source input stream for decoding; the decoder loop below opens
            // decoders from this flag.
            ost->encode = 1;
            lists.input_streams[ost->source_stream]->decode = 1;
            if (coding.SetUpEncoder(conv, lists, *ost) < 0) return AVERROR(EINVAL);
        }
        // Read after set-up, so width and height are the values the copy or the encoder put in
        // place.
        const AVCodecParameters* par = ost->stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            outSize = VideoOutSize(outSize, par->width, par->height);
            if (outSize < 0)
                return conv.Fail(kStepTranscode, AVERROR(EINVAL), "",
                                 "Video output buffer size out of range");
        }
    }
    // The cast cannot truncate: every value reaching here came from VideoOutSize at or below
    // INT32_MAX, or is the unchanged starting size.
    conv.video_out_size = static_cast<int32_t>(outSize);
    // The copy path needs no output buffer; the encoders size theirs from video_out_size.

    for (auto& ist : lists.input_streams) {
        // Ignored inputs are set to AVDISCARD_ALL first, because the program pass below reads
        // these discard flags.
        if (ist->ignored) ist->stream->discard = AVDISCARD_ALL;
        if (ist->decode && coding.OpenDecoder(conv, lists, *ist) < 0) return AVERROR(EINVAL);
    }
    for (auto& file : lists.input_files) {
        AVFormatContext* ic = file->ctx.get();
        // A program is discarded only when every one of its streams is discarded. A program with
        // no streams counts as all discarded.
        for (unsigned p = 0; p < ic->nb_programs; p++) {
            AVProgram* prog = ic->programs[p];
            bool allDiscarded = true;
            for (unsigned k = 0; k < prog->nb_stream_indexes; k++)
                if (ic->streams[prog->stream_index[k]]->discard != AVDISCARD_ALL)
                    allDiscarded = false;
            prog->discard = allDiscarded ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
        }
    }
    // Files are created and their headers written in order. A failure stops before any later file,
    // and header_written marks the ones already done.
    for (size_t i = 0; i < lists.output_files.size(); i++) {
        OutputFileEntry& out = *lists.output_files[i];
        if (CreateOutputFile(conv, out) < 0) return AVERROR(EIO);
        out.ctx->interrupt_callback = conv.interrupt_callback;
        // Streams of one input that end at different times: the muxer ends
        // every stream where the first one ended.
        if (conv.options.shortest) out.ctx->flags |= AVFMT_FLAG_SHORTEST;
        AVDictionary* opts = nullptr;
        // The header gets a copy, because avformat_write_header takes out the options it consumes.
        // The file's own dictionary stays whole.
        av_dict_copy(&opts, out.muxer_options.get(), 0);
        const int err = avformat_write_header(out.ctx.get(), &opts);
        av_dict_free(&opts);
        if (err < 0) {
            av_log(nullptr, AV_LOG_ERROR, "%s\n",
                   ("Could not write header for output file #" + std::to_string(i) +
                    " (incorrect codec parameters ?)")
                       .c_str());
            return conv.Fail(kStepTranscode, AVERROR(EINVAL), "",
                             "Could not write header for output file #" + std::to_string(i),
                             kReasonLogged);
        }
        out.header_written = 1;
    }
    // The session description is printed only when every output is RTP, after all headers have
    // been written.
    if (AllOutputsAreRtp(lists) && PrintSessionDescription(conv, lists) < 0) return AVERROR(EINVAL);
    return 0;
}

}  // namespace qbconv
