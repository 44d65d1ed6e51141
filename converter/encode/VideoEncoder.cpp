// Video sync and encoding of filtered pictures.
#include "encode/VideoEncoder.h"

#include <algorithm>

#include "encode/VideoSync.h"
#include "records/ConverterState.h"

namespace qbconv {

// Allocation failures are not reported here; Write and Drain check the packet and frame before
// use.
VideoEncoder::VideoEncoder() : m_packet(av_packet_alloc()), m_frame(av_frame_alloc()) {}

void VideoEncoder::SetKeyFrameTicks(const OutputStreamEntry& ost) {
    m_keyTicks.clear();
    // Converts the microsecond key-frame times to encoder ticks, so this must run after the
    // encoder's time base is fixed.
    for (int64_t us : ost.key_frame_times)
        m_keyTicks.push_back(av_rescale_q(us, AV_TIME_BASE_Q, ost.encoder_context->time_base));
    // Sorting lets Write step m_nextKeyFrame forward only once instead of searching the list.
    std::sort(m_keyTicks.begin(), m_keyTicks.end());
    m_nextKeyFrame = 0;
}

int VideoEncoder::Write(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                        const InputStreamEntry& ist, AVFrame* picture, double sync, int quality) {
    if (!m_packet || !m_frame)
        return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
    AVCodecContext* enc = ost.encoder_context.get();
    const AVFormatContext* oc = lists.output_files[ost.output_file]->ctx.get();
    // Length of one encoder tick in seconds; it is used to turn both the picture time and the
    // frame duration into ticks.
    const double encTb = av_q2d(enc->time_base);
    double duration = 0.0;
    if (ist.stream->start_time != AV_NOPTS_VALUE) {  // 5.1 keeps the first dts private
        // Takes the longest of one input tick, one decoder frame and one average frame, then
        // converts it to encoder ticks. For example, 25 fps input with an encoder time base of
        // 1/25 gives 1.0.
        duration = av_q2d(ist.stream->time_base);
        if (ist.decoder_context && ist.decoder_context->framerate.num)
            duration = std::max(duration, av_q2d(av_inv_q(ist.decoder_context->framerate)));
        if (ist.stream->avg_frame_rate.num)
            duration = std::max(duration, 1.0 / av_q2d(ist.stream->avg_frame_rate));
        duration /= encTb;
    }
    const int method = ResolveVideoSync(conv.video_sync, oc->oformat->flags);
    const SyncDecision d = DecideVideoFrames(method, sync / encTb, ost.next_output_tick, duration);
    // The output clock is updated before encoding because the variable and passthrough methods may
    // move it to the picture's own time.
    ost.next_output_tick = d.next_output_tick;
    int64_t frames = d.frames;
    if (frames == 0) {
        conv.frames_dropped++;
        av_log(nullptr, AV_LOG_VERBOSE, "*** drop!\n");
    } else if (frames > 1) {
        conv.frames_duplicated += static_cast<int32_t>(frames - 1);
        av_log(nullptr, AV_LOG_VERBOSE, "*** %d dup!\n", static_cast<int>(frames - 1));
    }
    // An encoder that delays its packets must not be fed past the limit.
    frames = std::min<int64_t>(frames, ost.frame_limit - ost.frames_encoded);
    // Each copy is stamped with the current output tick, and the tick advances after every encoded
    // copy, so duplicates get consecutive pts.
    for (int64_t i = 0; i < frames; i++) {
        av_frame_unref(m_frame.get());
        if (av_frame_ref(m_frame.get(), picture) < 0)
            return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
        AVFrame* f = m_frame.get();
        if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
            f->top_field_first =
                ost.top_first == -1 ? picture->top_field_first : ost.top_first != 0;
        f->quality = quality;
        f->pict_type = AV_PICTURE_TYPE_NONE;
        f->pts = ost.next_output_tick;
        if (m_nextKeyFrame < m_keyTicks.size() && f->pts >= m_keyTicks[m_nextKeyFrame]) {
            f->pict_type = AV_PICTURE_TYPE_I;
            while (m_nextKeyFrame < m_keyTicks.size() && f->pts >= m_keyTicks[m_nextKeyFrame])
                m_nextKeyFrame++;
        }
        const int err = avcodec_send_frame(enc, f);
        // The encoder holds its own reference after sending, so the local reference is dropped
        // whether or not sending succeeded.
        av_frame_unref(f);
        if (err < 0) return conv.FatalError(kStepTranscode, err, "", "Video encoding failed\n");
        ost.frames_encoded++;
        const int w =
            WriteEncodedPackets(conv, lists, ost, m_packet.get(), m_passLog.get(), &m_tally);
        if (w < 0) return w;
        ost.next_output_tick++;
    }
    return 0;
}

int VideoEncoder::Drain(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost) {
    // Draining happens at most once. A later call, or one after the packet allocation failed,
    // returns 0.
    if (m_drained || !m_packet) return 0;
    m_drained = true;
    AVCodecContext* enc = ost.encoder_context.get();
    const int err = avcodec_send_frame(enc, nullptr);
    // AVERROR_EOF means the encoder was already flushed. In that case only the leftover packets
    // are collected.
    if (err < 0 && err != AVERROR_EOF)
        return conv.FatalError(kStepTranscode, err, "", "Video encoding failed\n");
    return WriteEncodedPackets(conv, lists, ost, m_packet.get(), m_passLog.get(), &m_tally);
}

}  // namespace qbconv
