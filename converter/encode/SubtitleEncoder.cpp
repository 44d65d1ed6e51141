// Subtitle encoding.
#include "encode/SubtitleEncoder.h"

#include <cstring>

#include "records/ConverterState.h"
#include "transcode/StreamCopy.h"

namespace qbconv {

int SubtitleEncoder::Write(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                           const InputStreamEntry& ist, AVSubtitle* sub, int64_t pts) {
    // A subtitle without a pts is fatal only with exit_on_error; otherwise it is skipped and 0 is
    // returned.
    if (pts == AV_NOPTS_VALUE) {
        av_log(nullptr, AV_LOG_ERROR, "Subtitle packets must have a pts\n");
        if (conv.options.exit_on_error)
            return conv.Fail(kStepTranscode, AVERROR(EINVAL), "",
                             "Subtitle packets must have a pts");
        return 0;
    }
    // The 1 MiB encode buffer is allocated once and reused for every later subtitle.
    if (m_buffer.empty()) m_buffer.resize(kBufferSize);
    AVCodecContext* enc = ost.encoder_context.get();
    AVFormatContext* oc = lists.output_files[ost.output_file]->ctx.get();
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const int count = dvb ? 2 : 1;
    // Converts the input pts to microseconds and subtracts the output file's start offset.
    const int64_t start = av_rescale_q(pts, ist.stream->time_base, AV_TIME_BASE_Q) -
                          lists.output_files[ost.output_file]->start_offset;
    // Moves the start display time into the pts and makes the end time relative to it. For
    // example, pts 90000 in 1/90000 with offset 0 and display 500..3000 ms gives sub->pts 1500000
    // µs, start 0 and end 2500. The caller's subtitle is modified in place.
    sub->pts = start + static_cast<int64_t>(sub->start_display_time) * 1000;
    sub->end_display_time -= sub->start_display_time;
    sub->start_display_time = 0;
    const uint32_t shown = sub->end_display_time;
    for (int i = 0; i < count; i++) {
        // For DVB, the second encode clears the screen by sending no rectangles; the caller's
        // subtitle is left with num_rects 0.
        if (dvb && i == 1) sub->num_rects = 0;  // the clearing packet
        const int size = avcodec_encode_subtitle(enc, m_buffer.data(), kBufferSize, sub);
        if (size < 0)
            return conv.FatalError(kStepTranscode, size, "", "Subtitle encoding failed\n");
        PacketPtr pkt(av_packet_alloc());
        if (!pkt || av_new_packet(pkt.get(), size) < 0)
            return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
        std::memcpy(pkt->data, m_buffer.data(), size);
        const AVRational tb = ost.stream->time_base;
        pkt->pts = av_rescale_q(sub->pts, AV_TIME_BASE_Q, tb);
        // DVB packets carry no duration. Instead, the clearing packet's pts is pushed forward by
        // the shown time, converted from ms to 90 kHz ticks: 2500 ms is 225000 ticks, then
        // rescaled to the stream time base. The first packet adds the start display time, which is
        // 0 here.
        if (dvb)
            pkt->pts +=
                av_rescale_q(90 * static_cast<int64_t>(i == 0 ? sub->start_display_time : shown),
                             AVRational{1, 90000}, tb);
        pkt->dts = pkt->pts;
        if (!dvb && shown) pkt->duration = av_rescale_q(shown, AVRational{1, 1000}, tb);
        const int err = WriteOutputPacket(conv, oc, pkt.get(), ost);
        if (err < 0) return err;
    }
    return 0;
}

}  // namespace qbconv
