// Stream copy and the one packet writer every output goes through.
#include "transcode/StreamCopy.h"

#include "records/ConverterState.h"

namespace qbconv {

int InitPacketFilters(ConverterState& conv, OutputStreamEntry& ost) {
    const AVCodecParameters* par = ost.stream->codecpar;
    AVRational tb = ost.stream->time_base;
    for (BsfPtr& f : ost.packet_filters) {
        if (avcodec_parameters_copy(f->par_in, par) < 0)
            return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "bsf");
        f->time_base_in = tb;
        const int err = av_bsf_init(f.get());
        if (err < 0)
            return conv.FatalError(kStepTranscode, err, "bsf",
                                   "Failed to open bitstream filter %s for stream %d\n",
                                   f->filter->name, ost.stream_index);
        par = f->par_out;
        tb = f->time_base_out;
    }
    if (!ost.packet_filters.empty()) {
        avcodec_parameters_copy(ost.stream->codecpar, par);
        ost.stream->time_base = tb;
    }
    return 0;
}

namespace {

int Mux(ConverterState& conv, AVFormatContext* oc, AVPacket* pkt, OutputStreamEntry& ost) {
    if (pkt->dts != AV_NOPTS_VALUE)
        ost.mux_time = pkt->dts + std::max<int64_t>(pkt->duration, 0);
    else if (pkt->pts != AV_NOPTS_VALUE)
        ost.mux_time = pkt->pts + std::max<int64_t>(pkt->duration, 0);
    const int err = av_interleaved_write_frame(oc, pkt);
    if (err < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(err, text, sizeof(text));
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", "av_interleaved_write_frame()", text);
        return conv.Fail(kStepTranscode, err, "",
                         std::string("av_interleaved_write_frame(): ") + text);
    }
    ost.packets_written++;
    return 0;
}

}  // namespace

int WriteOutputPacket(ConverterState& conv, AVFormatContext* oc, AVPacket* pkt,
                      OutputStreamEntry& ost) {
    pkt->stream_index = ost.stream_index;
    if (ost.packet_filters.empty()) return Mux(conv, oc, pkt, ost);
    // One packet in may give none or several out of the chain.
    std::vector<AVPacket*> stage{pkt};
    PacketPtr holder;
    for (BsfPtr& f : ost.packet_filters) {
        std::vector<AVPacket*> next;
        for (AVPacket* p : stage) {
            int err = av_bsf_send_packet(f.get(), p);
            if (err < 0) {
                av_log(nullptr, AV_LOG_ERROR,
                       "Failed to open bitstream filter %s for stream %d with codec %s\n",
                       f->filter->name, pkt->stream_index,
                       ost.encoder ? ost.encoder->name : "copy");
                if (conv.options.exit_on_error)
                    return conv.Fail(kStepTranscode, err, "bsf", "Bitstream filter failed");
                av_packet_unref(p);
                continue;
            }
            for (;;) {
                AVPacket* out = av_packet_alloc();
                if (!out) return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
                err = av_bsf_receive_packet(f.get(), out);
                if (err < 0) {
                    av_packet_free(&out);
                    break;
                }
                next.push_back(out);
            }
        }
        for (AVPacket* p : stage)
            if (p != pkt) av_packet_free(&p);
        stage.swap(next);
    }
    int result = 0;
    for (AVPacket* p : stage) {
        p->stream_index = ost.stream_index;
        if (result >= 0) result = Mux(conv, oc, p, ost);
        av_packet_free(&p);
    }
    return result;
}

int CopyPacket(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
               OutputStreamEntry& ost, AVPacket* pkt, bool take) {
    if (!ost.first_packet_seen && !(pkt->flags & AV_PKT_FLAG_KEY) && !ost.copy_leading_nonkey)
        return 0;
    ost.first_packet_seen = 1;
    const AVMediaType type = ist.stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) {
        conv.video_bytes += pkt->size;
        ost.next_output_tick++;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        conv.audio_bytes += pkt->size;
    }
    OutputFileEntry& out = *lists.output_files[ost.output_file];
    const AVRational itb = ist.stream->time_base;
    const AVRational otb = ost.stream->time_base;
    if (ost.concat_joint) {
        // The next input may begin before its own zero (reordered pictures,
        // priming samples): move it on so it starts where the last packet ended.
        ost.concat_joint = 0;
        const int64_t first = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (first != AV_NOPTS_VALUE && ost.mux_time != AV_NOPTS_VALUE) {
            const int64_t at = av_rescale_q(first, itb, otb) -
                               av_rescale_q(out.start_offset, AV_TIME_BASE_Q, otb) +
                               av_rescale_q(ist.concat_offset, AV_TIME_BASE_Q, otb);
            if (at < ost.mux_time)
                ist.concat_offset += av_rescale_q(ost.mux_time - at, otb, AV_TIME_BASE_Q);
        }
    }
    int64_t shift = 0;
    if (out.start_offset) shift -= av_rescale_q(out.start_offset, AV_TIME_BASE_Q, otb);
    if (ist.concat_offset) shift += av_rescale_q(ist.concat_offset, AV_TIME_BASE_Q, otb);

    if (!ost.copy_packet) ost.copy_packet.reset(av_packet_alloc());
    AVPacket* copy = ost.copy_packet.get();
    if (!copy) return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
    if (take)
        av_packet_move_ref(copy, pkt);
    else if (av_packet_ref(copy, pkt) < 0)
        return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
    const bool sameBase = av_cmp_q(itb, otb) == 0;
    if (copy->pts != AV_NOPTS_VALUE)
        copy->pts = (sameBase ? copy->pts : av_rescale_q(copy->pts, itb, otb)) + shift;
    // A packet without a decoding time keeps none: the muxer derives it from
    // the reorder delay (a predicted time breaks B-frame streams from Matroska).
    if (copy->dts != AV_NOPTS_VALUE)
        copy->dts = (sameBase ? copy->dts : av_rescale_q(copy->dts, itb, otb)) + shift;
    if (!sameBase) copy->duration = av_rescale_q(copy->duration, itb, otb);
    copy->pos = -1;
    const int err = WriteOutputPacket(conv, out.ctx.get(), copy, ost);
    UnrefHeldPacket(copy);
    return err;
}

}  // namespace qbconv
