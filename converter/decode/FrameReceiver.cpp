// Send/receive decoding loop.
#include "decode/FrameReceiver.h"

namespace qbconv {

int DecodeToFrames(AVCodecContext* dec, const AVPacket* pkt, AVFrame* frame,
                   const std::function<int(AVFrame*)>& got) {
    int sent = avcodec_send_packet(dec, pkt);
    if (sent == AVERROR_EOF) sent = 0;  // already drained
    int result = sent < 0 && sent != AVERROR(EAGAIN) ? sent : 0;
    for (;;) {
        const int err = avcodec_receive_frame(dec, frame);
        if (err == AVERROR(EAGAIN)) break;
        if (err == AVERROR_EOF) {
            avcodec_flush_buffers(dec);
            break;
        }
        if (err < 0) return err;
        const int r = got(frame);
        av_frame_unref(frame);
        if (r < 0) return r;
    }
    // A full input queue: the frames are out now, so the packet fits.
    if (sent == AVERROR(EAGAIN)) result = DecodeToFrames(dec, pkt, frame, got);
    return result;
}

}  // namespace qbconv
