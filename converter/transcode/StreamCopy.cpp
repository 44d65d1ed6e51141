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
    if (ost.end_time != AV_NOPTS_VALUE) {
        // Past the end of the shortest input: encoders that hold pictures back
        // let go of them only when drained.
        const int64_t at = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (at != AV_NOPTS_VALUE &&
            av_rescale_q(at, ost.stream->time_base, AV_TIME_BASE_Q) >= ost.end_time)
            return 0;
    }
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
                         std::string("av_interleaved_write_frame(): ") + text, kReasonLogged);
    }
    ost.packets_written++;
    return 0;
}

}  // namespace

int WriteOutputPacket(ConverterState& conv, AVFormatContext* oc, AVPacket* pkt,
                      OutputStreamEntry& ost) {
    pkt->stream_index = ost.stream_index;
    if (ost.packet_filters.empty()) return Mux(conv, oc, pkt, ost);
    // One packet in may give none or several out of the chain. The packets
    // made here are owned, so every return frees them; `pkt` stays the caller's.
    std::vector<PacketPtr> stage;
    bool first = true;
    for (BsfPtr& f : ost.packet_filters) {
        std::vector<AVPacket*> inputs;
        if (first)
            inputs.push_back(pkt);
        else
            for (PacketPtr& p : stage) inputs.push_back(p.get());
        first = false;
        std::vector<PacketPtr> next;
        for (AVPacket* p : inputs) {
            int err = av_bsf_send_packet(f.get(), p);
            if (err < 0) {
                av_log(nullptr, AV_LOG_ERROR,
                       "Failed to open bitstream filter %s for stream %d with codec %s\n",
                       f->filter->name, ost.stream_index, ost.encoder ? ost.encoder->name : "copy");
                if (conv.options.exit_on_error)
                    return conv.Fail(kStepTranscode, err, "bsf", "Bitstream filter failed");
                av_packet_unref(p);
                continue;
            }
            for (;;) {
                PacketPtr out(av_packet_alloc());
                if (!out) return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
                if (av_bsf_receive_packet(f.get(), out.get()) < 0) break;
                next.push_back(std::move(out));
            }
        }
        stage = std::move(next);
    }
    for (PacketPtr& p : stage) {
        p->stream_index = ost.stream_index;
        const int err = Mux(conv, oc, p.get(), ost);
        if (err < 0) return err;
    }
    return 0;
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
    // A packet without a decoding time but with a presentation time keeps
    // none: the muxer derives it from the reorder delay (a predicted time
    // breaks B-frame streams from Matroska).
    if (copy->dts != AV_NOPTS_VALUE)
        copy->dts = (sameBase ? copy->dts : av_rescale_q(copy->dts, itb, otb)) + shift;
    // MPEG program streams time only some packets. One without a presentation
    // time is decoded at the time that follows from the stream's previous
    // packet (as ProcessInputPacket predicted it) and shown as late after
    // that as the stream's last picture shown after its decoding was.
    if (copy->pts == AV_NOPTS_VALUE) {
        if (copy->dts == AV_NOPTS_VALUE)
            copy->dts = av_rescale_q(ist.frame_time, AV_TIME_BASE_Q, otb) + shift;
        copy->pts = copy->dts + ost.reorder_delay;
    } else if (copy->dts != AV_NOPTS_VALUE && copy->pts > copy->dts) {
        ost.reorder_delay = copy->pts - copy->dts;
    }
    if (!sameBase) copy->duration = av_rescale_q(copy->duration, itb, otb);
    copy->pos = -1;
    const int err = WriteOutputPacket(conv, out.ctx.get(), copy, ost);
    UnrefHeldPacket(copy);
    return err;
}

}  // namespace qbconv
