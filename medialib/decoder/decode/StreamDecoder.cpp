// Send/receive of one stream's decoder with its kept packet and draining.
#include "decoder/decode/StreamDecoder.h"

#include "decoder/StreamCodec.h"

namespace filedecoder {

// Closing first means a failed open leaves no context and Index() at -1.
int StreamDecoder::Open(AVFormatContext* pFormat, int iStream) {
    Close();
    m_ctx = OpenStreamCodec(pFormat, iStream);
    if (!m_ctx) return -1;
    m_iStream = iStream;
    return 0;
}

void StreamDecoder::Close() {
    m_held.reset();
    if (m_frame) av_frame_unref(m_frame.get());
    m_ctx.reset();
    m_iStream = -1;
}

void StreamDecoder::Send(AVPacket* pPacket) {
    if (!m_ctx) return;
    // Only EAGAIN keeps the packet. It is moved out of pPacket, which leaves the caller's packet
    // empty. Other errors are not reported.
    if (avcodec_send_packet(m_ctx.get(), pPacket) == AVERROR(EAGAIN)) {
        m_held = qbav::NewPacket();
        if (m_held) av_packet_move_ref(m_held.get(), pPacket);
    }
}

int StreamDecoder::Receive() {
    // Any result other than EAGAIN, whether success or error, ends the retries of the kept packet.
    if (m_held && avcodec_send_packet(m_ctx.get(), m_held.get()) != AVERROR(EAGAIN)) m_held.reset();
    int r = avcodec_receive_frame(m_ctx.get(), m_frame.get());
    // Refused and nothing to take: the packet is given up.
    if (r == AVERROR(EAGAIN)) m_held.reset();
    return r;
}

void StreamDecoder::SendEnd() {
    // Holding back while a packet is kept stops the end from overtaking it, because Receive sends
    // the kept packet first.
    if (m_bEndSent || m_held || !m_ctx) return;
    avcodec_send_packet(m_ctx.get(), nullptr);
    m_bEndSent = true;
}

void StreamDecoder::Flush() {
    if (m_ctx) avcodec_flush_buffers(m_ctx.get());
}

// Flush leaves these marks alone; this clears them.
void StreamDecoder::ResetRead() {
    m_held.reset();
    m_bEndSent = false;
    m_bDrained = false;
}

}  // namespace filedecoder
