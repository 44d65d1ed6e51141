// Decode → filter → encode for every stream that does not copy.
#include "encode/EncodingCoding.h"

#include <cstring>
#include <unordered_map>

#include "MediaLibrary.h"
#include "XSyncObject.h"
#include "codec/CodecChecks.h"
#include "decode/DecoderOpening.h"
#include "decode/FrameQuality.h"
#include "decode/FrameReceiver.h"
#include "encode/AudioEncoder.h"
#include "encode/AudioVolume.h"
#include "encode/EncoderParameters.h"
#include "encode/SubtitleEncoder.h"
#include "encode/VideoEncoder.h"
#include "filter/VideoGraph.h"
#include "records/ConverterState.h"
#include "transcode/StageSupport.h"
#include "transcode/StreamCopy.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace qbconv {

namespace {

using qbav::FramePtr;

// Per-output state, created in SetUpEncoder and found through m_outputs by the output stream's
// address; only the member matching the stream's media type is used.
struct OutputCoding {
    VideoGraph graph;
    VideoGraphSettings settings;
    VideoEncoder video;
    AudioEncoder audio;
    SubtitleEncoder subtitle;
};

// A decoded frame with a best-effort time sets the input's clock to it.
void TakeFrameTime(InputStreamEntry& ist, const AVFrame* frame) {
    // Both clocks are set in microseconds; frames without a best-effort time leave them unchanged.
    const int64_t ts = frame->best_effort_timestamp;
    if (ts != AV_NOPTS_VALUE)
        ist.frame_time = ist.next_time = av_rescale_q(ts, ist.stream->time_base, AV_TIME_BASE_Q);
}

bool AcceptsFrame(const InputStreamEntry& ist, int32_t istIndex, OutputStreamEntry& ost,
                  const OutputFileEntry& out) {
    return ost.encode && OutputAcceptsInput(ist, istIndex, ost, out);
}

// Uses the stream set as sync_input when there is one, else the source. A frame_time of 5,500,000
// µs with a start offset of 500,000 µs gives 5.0 seconds.
double SyncInputTime(const TranscodeLists& lists, const OutputStreamEntry& ost) {
    const int32_t sync = ost.sync_input >= 0 ? ost.sync_input : ost.source_stream;
    return static_cast<double>(lists.input_streams[sync]->frame_time -
                               lists.output_files[ost.output_file]->start_offset) /
           1000000.0;
}

// Runs decode, filter and encode for every encoded output. SetUpEncoder must run for each such
// output before DecodePacket, since the frame handlers index m_outputs directly; DrainEncoders
// follows the last packet and Close releases it all.
class EncodingCoding final : public FrameCoding {
public:
    int SetUpEncoder(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost) override;
    int OpenDecoder(ConverterState& conv, TranscodeLists&, InputStreamEntry& ist) override {
        return OpenInputDecoder(conv, ist);
    }
    int DecodePacket(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                     const AVPacket* pkt) override;
    int DrainEncoders(ConverterState& conv, TranscodeLists& lists) override;
    void SendFilterCommand(ConverterState&, TranscodeLists& lists, const FilterCommand& cmd,
                           FILE* err) override;
    void Close(ConverterState&, TranscodeLists& lists) override {
        // The per-output coders go first, before the decoders are closed.
        m_outputs.clear();
        // The pass-2 statistics belong to us, not to the codec context.
        for (auto& ost : lists.output_streams)
            if (ost->encoder_context) av_freep(&ost->encoder_context->stats_in);
        for (auto& ist : lists.input_streams)
            if (ist->decoder_context) CloseInputDecoder(*ist);
    }

private:
    int ConfigureGraph(ConverterState& conv, OutputCoding& oc, const InputStreamEntry& ist,
                       const AVFrame* frame);
    int OpenEncoder(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                    const InputStreamEntry& ist);
    int OnVideoFrame(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                     int32_t index, AVFrame* frame);
    int OnAudioFrame(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                     int32_t index, AVFrame* frame);
    int PullPictures(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                     OutputCoding& oc, InputStreamEntry& ist, int quality);
    int FlushGraph(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                   OutputCoding& oc, InputStreamEntry& ist);
    int DecodeSubtitle(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                       int32_t index, const AVPacket* pkt);

    // Filled by SetUpEncoder; each entry is owned by the map.
    std::unordered_map<const OutputStreamEntry*, std::unique_ptr<OutputCoding>> m_outputs;
    FramePtr m_decoded{av_frame_alloc()};
    FramePtr m_filtered{av_frame_alloc()};
    PacketPtr m_shifted{av_packet_alloc()};
    // Counted over all input streams; DrainEncoders fails the run when encoders exist but this is
    // still zero.
    int64_t m_framesDecoded = 0;
    // -sameq: the last quality each input stream reported (a decoder's final,
    // flushed picture may come without one).
    std::unordered_map<const InputStreamEntry*, int> m_lastQuality;
};

// Each output stream whose graph is built gets the command. A negative time sends it now and
// prints the reply with the output stream's position; otherwise it is queued for that time.
void EncodingCoding::SendFilterCommand(ConverterState&, TranscodeLists& lists,
                                       const FilterCommand& cmd, FILE* err) {
    for (size_t i = 0; i < lists.output_streams.size(); ++i) {
        const auto it = m_outputs.find(lists.output_streams[i].get());
        if (it == m_outputs.end() || !it->second->graph.Built()) continue;
        VideoGraph& graph = it->second->graph;
        if (cmd.time < 0) {
            std::string reply;
            const int ret =
                graph.SendCommand(cmd.target, cmd.command, cmd.argument, cmd.allFilters, &reply);
            std::fprintf(err, "Command reply for stream %d: ret:%d res:%s\n", static_cast<int>(i),
                         ret, reply.c_str());
        } else {
            graph.QueueCommand(cmd.target, cmd.command, cmd.argument, cmd.allFilters, cmd.time);
        }
    }
}

// With no frame, the decoder's size and format are used, as at setup. The stream's sample aspect
// is preferred to the decoder's, and a frame's own aspect overrides both.
int EncodingCoding::ConfigureGraph(ConverterState& conv, OutputCoding& oc,
                                   const InputStreamEntry& ist, const AVFrame* frame) {
    const AVCodecContext* dec = ist.decoder_context.get();
    VideoGraphInput in;
    in.width = frame ? frame->width : dec->width;
    in.height = frame ? frame->height : dec->height;
    in.pix_fmt = static_cast<AVPixelFormat>(frame ? frame->format : dec->pix_fmt);
    in.sample_aspect = ist.stream->sample_aspect_ratio.num ? ist.stream->sample_aspect_ratio
                                                           : dec->sample_aspect_ratio;
    if (frame && frame->sample_aspect_ratio.num) in.sample_aspect = frame->sample_aspect_ratio;
    const int err = oc.graph.Configure(in, oc.settings);
    if (err < 0) return conv.FatalError(kStepTranscode, err, "", "Error opening filters!\n");
    return 0;
}

// Finds the encoder, opens the source decoder, fills the parameters and builds the video graph,
// prepares the pass log, opens the encoder, then sets key-frame ticks or opens the audio path. The
// audio path comes after the encoder opens, since its format is read then.
int EncodingCoding::SetUpEncoder(ConverterState& conv, TranscodeLists& lists,
                                 OutputStreamEntry& ost) {
    InputStreamEntry& ist = *lists.input_streams[ost.source_stream];
    AVCodecContext* enc = ost.encoder_context.get();
    // Without a chosen encoder, the one for the output stream's codec id is used.
    if (!ost.encoder) ost.encoder = avcodec_find_encoder(ost.stream->codecpar->codec_id);
    if (!ost.encoder) {
        const std::string text =
            std::string("Encoder (codec ") + avcodec_get_name(ost.stream->codecpar->codec_id) +
            ") not found for output stream #" + std::to_string(ost.output_file) + ":" +
            std::to_string(ost.stream_index);
        av_log(nullptr, AV_LOG_ERROR, "%s\n", text.c_str());
        return conv.Fail(kStepTranscode, AVERROR(EINVAL), "", text, kReasonLogged);
    }
    // The source's decoder first: its parameters (and subtitle header) feed the encoder's.
    int err = OpenInputDecoder(conv, ist);
    if (err < 0) return err;
    const AVCodecContext* dec = ist.decoder_context.get();
    ost.stream->disposition = ist.stream->disposition;
    enc->chroma_sample_location = dec->chroma_sample_location;
    auto coding = std::make_unique<OutputCoding>();
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        err = FillAudioParameters(conv, ost, dec);
        break;
    case AVMEDIA_TYPE_VIDEO:
        // The cause lies in the input, not the filters: its pictures' format was never found
        // (a file whose index sits at its end, read from a pipe, shows none).
        if (dec->pix_fmt == AV_PIX_FMT_NONE) {
            err = conv.FatalError(kStepTranscode, AVERROR_INVALIDDATA, "",
                                  "Input stream #%d:%d cannot be decoded: its pixel format could "
                                  "not be found in the input\n",
                                  ist.input_file, ist.stream->index);
            break;
        }
        err = FillVideoParameters(conv, lists, ost, ist);
        if (err < 0) break;
        // FillVideoParameters has just filled these, and building the graph from the decoder's
        // values now tells the output size before the encoder opens.
        coding->settings.width = enc->width;
        coding->settings.height = enc->height;
        coding->settings.pix_fmt = enc->pix_fmt;
        coding->settings.chain = ost.filter_chain;
        coding->settings.scaler_flags = ost.scaler_flags;
        coding->settings.deinterlace = conv.options.deinterlace != 0;
        err = ConfigureGraph(conv, *coding, ist, nullptr);
        if (err < 0) break;
        // The encoder takes the size the graph produces, which can differ from the one requested.
        enc->width = coding->graph.OutputWidth();
        enc->height = coding->graph.OutputHeight();
        // A display aspect turns into a sample aspect of dar * height / width. For 16:9 at 720x576
        // that is 1.7778 * 576 / 720 ≈ 1.4222, and av_d2q with a limit of 255 gives 64/45.
        enc->sample_aspect_ratio = ost.display_aspect != 0.0f
                                       ? av_d2q(ost.display_aspect * enc->height / enc->width, 255)
                                       : coding->graph.OutputSampleAspect();
        ost.stream->sample_aspect_ratio = enc->sample_aspect_ratio;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        err = FillSubtitleParameters(conv, ost, dec);
        // Bitmap encoders need a canvas: the largest picture of the same input.
        for (const auto& other : lists.input_streams) {
            const AVCodecParameters* par = other->stream->codecpar;
            if (!enc->width && other->input_file == ist.input_file &&
                par->codec_type == AVMEDIA_TYPE_VIDEO) {
                enc->width = par->width;
                enc->height = par->height;
            }
        }
        break;
    default:
        err = conv.FatalError(kStepTranscode, AVERROR(ENOSYS), "",
                              "Only video, audio and subtitles can be encoded\n");
        break;
    }
    if (err < 0) return err;
    // The stream's position in the output list names its pass log; it stays 0 when the stream is
    // not found.
    int index = 0;
    for (size_t i = 0; i < lists.output_streams.size(); i++)
        if (lists.output_streams[i].get() == &ost) index = static_cast<int>(i);
    if ((err = PreparePassLog(conv, enc, index, &coding->video.PassLog())) < 0) return err;
    OutputCoding& oc = *coding;
    // Stored before OpenEncoder; oc stays valid after the move because the map owns the same
    // object through its unique_ptr.
    m_outputs[&ost] = std::move(coding);
    if ((err = OpenEncoder(conv, lists, ost, ist)) < 0) return err;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO) oc.video.SetKeyFrameTicks(ost);
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO && (err = oc.audio.Open(conv, ost, dec)) < 0)
        return err;
    return InitPacketFilters(conv, ost);
}

// avcodec_open2 takes a copy of the options and removes the ones it uses; CheckUnusedOptions then
// reports what is left. The open runs under g_csCodecLock.
int EncodingCoding::OpenEncoder(ConverterState& conv, TranscodeLists&, OutputStreamEntry& ost,
                                const InputStreamEntry&) {
    AVCodecContext* enc = ost.encoder_context.get();
    AVDictionary* opts = nullptr;
    av_dict_copy(&opts, ost.encoder_options.get(), 0);
    int err;
    {
        CXAutoLock lock(g_csCodecLock);
        err = avcodec_open2(enc, ost.encoder, &opts);
    }
    if (err < 0) {
        av_dict_free(&opts);
        const std::string text =
            "Error while opening encoder for output stream #" + std::to_string(ost.output_file) +
            ":" + std::to_string(ost.stream_index) +
            " - maybe incorrect parameters such as bit_rate, rate, width or height";
        av_log(nullptr, AV_LOG_ERROR, "%s\n", text.c_str());
        return conv.Fail(kStepTranscode, AVERROR(EINVAL), "", text, kReasonLogged);
    }
    err = CheckExperimentalCodec(conv, ost.encoder, enc, true);
    if (err >= 0) err = CheckUnusedOptions(conv, opts);
    av_dict_free(&opts);
    if (err < 0) return err;
    // Rates from 1 to 999 get a warning, since the value is bits per second.
    if (enc->bit_rate > 0 && enc->bit_rate < 1000)
        av_log(nullptr, AV_LOG_WARNING,
               "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s\n");
    conv.header_bytes += enc->extradata_size;
    // The stream's parameters, extradata included, are copied from the encoder only after it
    // opens.
    if ((err = avcodec_parameters_from_context(ost.stream->codecpar, enc)) < 0)
        return conv.Fail(kStepTranscode, err, "", "Out of memory");
    // The muxer takes the encoder's buffer properties from the stream (the
    // DVD and VCD pack headers carry the VBV buffer size).
    for (int i = 0; i < enc->nb_coded_side_data; i++) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        if (sd.type != AV_PKT_DATA_CPB_PROPERTIES) continue;
        uint8_t* props = av_stream_new_side_data(ost.stream, sd.type, sd.size);
        if (!props) return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
        std::memcpy(props, sd.data, sd.size);
    }
    ost.stream->time_base = enc->time_base;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO) ost.stream->avg_frame_rate = ost.frame_rate;
    return 0;
}

// Pulls until the graph wants input or ends. Any other pull error only logs a warning and returns
// 0, so decoding goes on. Each picture is written and then unreferenced.
int EncodingCoding::PullPictures(ConverterState& conv, TranscodeLists& lists,
                                 OutputStreamEntry& ost, OutputCoding& oc, InputStreamEntry& ist,
                                 int quality) {
    AVFrame* pic = m_filtered.get();
    for (;;) {
        const int err = oc.graph.Pull(pic);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
        if (err < 0) {
            av_log(nullptr, AV_LOG_WARNING,
                   "AV Filter told us it has a frame available but failed to output one\n");
            return 0;
        }
        // frame_time follows each picture's time, converted from the graph's time base to
        // microseconds, so SyncInputTime sees it.
        if (pic->pts != AV_NOPTS_VALUE)
            ist.frame_time = av_rescale_q(pic->pts, oc.graph.OutputTimeBase(), AV_TIME_BASE_Q);
        // With same_quant, the decoder's quality is passed on; otherwise the encoder's
        // global_quality is.
        const int q = conv.options.same_quant ? quality : ost.encoder_context->global_quality;
        const int w = oc.video.Write(conv, lists, ost, ist, pic, SyncInputTime(lists, ost), q);
        av_frame_unref(pic);
        if (w < 0) return w;
    }
}

// A null push ends the graph's input; the pictures it still holds are encoded, and then the graph
// is reset to an empty one so Built() is false until it is configured again.
int EncodingCoding::FlushGraph(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                               OutputCoding& oc, InputStreamEntry& ist) {
    if (!oc.graph.Built()) return 0;
    if (oc.graph.Push(nullptr) < 0) return 0;
    // Pictures the graph still holds were decoded with the stream's last quality.
    const auto last = m_lastQuality.find(&ist);
    const int quality = last == m_lastQuality.end() ? 0 : last->second;
    const int err = PullPictures(conv, lists, ost, oc, ist, quality);
    oc.graph = VideoGraph{};
    return err;
}

// Counts the frame, moves the input clock, and sends the frame through each accepting output's
// graph, rebuilding a graph first when the frame no longer fits it.
int EncodingCoding::OnVideoFrame(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                                 int32_t index, AVFrame* frame) {
    m_framesDecoded++;
    TakeFrameTime(ist, frame);
    int64_t duration = 0;
    // Packet duration comes first; without one a frame of 1/framerate is used, so 25 fps adds
    // 40,000 µs.
    if (frame->pkt_duration > 0)
        duration = av_rescale_q(frame->pkt_duration, ist.stream->time_base, AV_TIME_BASE_Q);
    else if (ist.decoder_context->framerate.num)
        duration = av_rescale_q(1, av_inv_q(ist.decoder_context->framerate), AV_TIME_BASE_Q);
    if (ist.next_time != AV_NOPTS_VALUE) ist.next_time += duration;
    // PullPictures moves ist.frame_time to each filtered picture's time, so the decoded picture's
    // time is saved and put back before each output and at the end.
    const int64_t pictureTime = ist.frame_time;
    int quality = 0;
    if (conv.options.same_quant) {
        quality = DecodedFrameQuality(frame);
        if (quality > 0)
            m_lastQuality[&ist] = quality;
        else if (const auto it = m_lastQuality.find(&ist); it != m_lastQuality.end())
            quality = it->second;
    }
    if (!frame->sample_aspect_ratio.num)
        frame->sample_aspect_ratio = ist.stream->sample_aspect_ratio;
    for (auto& ostPtr : lists.output_streams) {
        OutputStreamEntry& ost = *ostPtr;
        ist.frame_time = pictureTime;
        if (!AcceptsFrame(ist, index, ost, *lists.output_files[ost.output_file])) continue;
        OutputCoding& oc = *m_outputs[&ost];
        // The old graph is flushed first, so pictures in the old size are still encoded, and it is
        // then rebuilt from this frame.
        if (oc.graph.NeedsRebuild(frame)) {
            if (oc.graph.Built()) {
                av_log(nullptr, AV_LOG_INFO,
                       "Input stream #%d:%d frame changed to size:%dx%d fmt:%s\n", ist.input_file,
                       ist.stream->index, frame->width, frame->height,
                       av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
            }
            int err = FlushGraph(conv, lists, ost, oc, ist);
            ist.frame_time = pictureTime;
            if (err < 0 || (err = ConfigureGraph(conv, oc, ist, frame)) < 0) return err;
        }
        // The frame goes into the graph stamped in microseconds.
        frame->pts = pictureTime;
        if (oc.graph.Push(frame) < 0)
            return conv.FatalError(kStepTranscode, AVERROR(EINVAL), "",
                                   "Failed to inject frame into filter network\n");
        const int err = PullPictures(conv, lists, ost, oc, ist, quality);
        if (err < 0) return err;
    }
    ist.frame_time = pictureTime;
    return 0;
}

int EncodingCoding::OnAudioFrame(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                                 int32_t index, AVFrame* frame) {
    m_framesDecoded++;
    TakeFrameTime(ist, frame);
    // next_time moves by the frame's length: 1024 samples at 48000 Hz add 21,333 µs.
    if (ist.next_time != AV_NOPTS_VALUE && frame->sample_rate > 0)
        ist.next_time += static_cast<int64_t>(frame->nb_samples) * 1000000 / frame->sample_rate;
    // Volume is applied once to the decoded frame before any output sees it, so every output gets
    // the scaled samples; the frame must be writable first.
    if (conv.options.audio_volume != 256) {
        const AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
        if (!VolumeSupported(fmt))
            return conv.FatalError(
                kStepTranscode, AVERROR(ENOSYS), "vol",
                "Audio volume adjustment on sample format %s is not supported.\n",
                av_get_sample_fmt_name(fmt));
        if (av_frame_make_writable(frame) < 0)
            return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
        ApplyVolume(frame, conv.options.audio_volume);
    }
    for (auto& ostPtr : lists.output_streams) {
        OutputStreamEntry& ost = *ostPtr;
        if (!AcceptsFrame(ist, index, ost, *lists.output_files[ost.output_file])) continue;
        const int err =
            m_outputs[&ost]->audio.Write(conv, lists, ost, ist, frame, SyncInputTime(lists, ost));
        if (err < 0) return err;
    }
    return 0;
}

int EncodingCoding::DecodeSubtitle(ConverterState& conv, TranscodeLists& lists,
                                   InputStreamEntry& ist, int32_t index, const AVPacket* pkt) {
    // A null packet (the flush) decodes nothing for subtitles.
    if (!pkt) return 0;
    AVSubtitle sub{};
    int got = 0;
    const int err =
        avcodec_decode_subtitle2(ist.decoder_context.get(), &sub, &got, const_cast<AVPacket*>(pkt));
    if (err < 0 || !got) return err;
    m_framesDecoded++;
    int result = 0;
    for (auto& ostPtr : lists.output_streams) {
        OutputStreamEntry& ost = *ostPtr;
        if (!AcceptsFrame(ist, index, ost, *lists.output_files[ost.output_file])) continue;
        // A struct copy per output, so each Write starts from the decoded display times; the
        // rectangles are shared and freed once by avsubtitle_free below.
        AVSubtitle copy = sub;  // Write changes the display times
        result = m_outputs[&ost]->subtitle.Write(conv, lists, ost, ist, &copy, pkt->pts);
        if (result < 0) break;
    }
    avsubtitle_free(&sub);
    return result;
}

int EncodingCoding::DecodePacket(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                                 const AVPacket* pkt) {
    AVCodecContext* dec = ist.decoder_context.get();
    if (!dec || !m_decoded || !m_filtered || !m_shifted)
        return conv.Fail(kStepTranscode, AVERROR(EINVAL), "", "Decoder not open");
    // The stream's index across all inputs: its file's first_stream plus its index in that file.
    const int32_t index = lists.input_files[ist.input_file]->first_stream + ist.stream->index;
    // For a concatenated source, a new reference to the packet is shifted by the offset in the
    // stream's time base. With an offset of 10,000,000 µs and a time base of 1/90000, pts and dts
    // both move by 900,000.
    if (pkt && ist.concat_offset) {
        av_packet_unref(m_shifted.get());
        if (av_packet_ref(m_shifted.get(), pkt) < 0)
            return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
        const int64_t shift =
            av_rescale_q(ist.concat_offset, AV_TIME_BASE_Q, ist.stream->time_base);
        if (m_shifted->pts != AV_NOPTS_VALUE) m_shifted->pts += shift;
        if (m_shifted->dts != AV_NOPTS_VALUE) m_shifted->dts += shift;
        pkt = m_shifted.get();
    }
    int err = 0;
    switch (dec->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        err = DecodeToFrames(dec, pkt, m_decoded.get(),
                             [&](AVFrame* f) { return OnVideoFrame(conv, lists, ist, index, f); });
        // At the decoder's flush each encoding output fed by this stream has its graph flushed, so
        // its last pictures reach the encoder.
        if (!pkt && err >= 0) {
            for (auto& ostPtr : lists.output_streams) {
                if (!ostPtr->encode || ostPtr->source_stream != index) continue;
                if ((err = FlushGraph(conv, lists, *ostPtr, *m_outputs[ostPtr.get()], ist)) < 0)
                    break;
            }
        }
        break;
    case AVMEDIA_TYPE_AUDIO:
        err = DecodeToFrames(dec, pkt, m_decoded.get(),
                             [&](AVFrame* f) { return OnAudioFrame(conv, lists, ist, index, f); });
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        err = DecodeSubtitle(conv, lists, ist, index, pkt);
        break;
    default:
        return -1;
    }
    // The shifted reference is released so it holds no packet data between calls.
    if (pkt == m_shifted.get()) av_packet_unref(m_shifted.get());
    // A failure already recorded ends the run; a decoder error is only logged by the loop.
    if (err < 0 && conv.run_result.outcome == CONVERT_FAILED) return AVERROR(EIO);
    return err;
}

// Drains the video and audio encoders of every encoded output; subtitle outputs have nothing to
// drain. The first failure stops the loop.
int EncodingCoding::DrainEncoders(ConverterState& conv, TranscodeLists& lists) {
    bool encodes = false;
    for (auto& ostPtr : lists.output_streams) {
        OutputStreamEntry& ost = *ostPtr;
        if (!ost.encode) continue;
        encodes = true;
        auto it = m_outputs.find(&ost);
        if (it == m_outputs.end()) continue;
        int err = 0;
        switch (ost.encoder_context->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            err = it->second->video.Drain(conv, lists, ost);
            break;
        case AVMEDIA_TYPE_AUDIO:
            err = it->second->audio.Drain(conv, lists, ost);
            break;
        default:
            break;
        }
        if (err < 0) return err;
    }
    if (encodes && m_framesDecoded == 0)
        return conv.FatalError(kStepTranscode, AVERROR_INVALIDDATA, "",
                               "Nothing could be decoded: no frame was encoded\n");
    return 0;
}

}  // namespace

// Each call returns a new coder with empty per-output state.
std::unique_ptr<FrameCoding> CreateEncodingCoding() { return std::make_unique<EncodingCoding>(); }

}  // namespace qbconv
