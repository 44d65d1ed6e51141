// The decoder of one stream of the open file: the codec context, sending
// packets and taking frames, the packet it refused and sends again, and its
// end-of-stream draining.
#pragma once

#include <cerrno>

#include "LibavOwners.h"

namespace filedecoder {

class StreamDecoder {
public:
    StreamDecoder() : m_frame(qbav::NewFrame()) {}

    // Opens the decoder of stream iStream. 0, or -1 (then it stays closed).
    int Open(AVFormatContext* pFormat, int iStream);
    // Closes the decoder; its drained mark stays until ResetRead.
    void Close();
    bool IsOpen() const { return m_ctx != nullptr; }
    // The stream's index, -1 while closed.
    int Index() const { return m_iStream; }
    AVCodecContext* Context() const { return m_ctx.get(); }
    // The frame pictures are received into.
    AVFrame* Frame() const { return m_frame.get(); }

    // Sends a packet (null: the end); while the decoder refuses it, the frames
    // ready are handed to onFrame so that it makes room.
    template <class OnFrame>
    void Decode(const AVPacket* pPacket, OnFrame&& onFrame) {
        if (!m_ctx) return;
        for (int tries = 0; tries < 16; ++tries) {
            if (avcodec_send_packet(m_ctx.get(), pPacket) != AVERROR(EAGAIN)) break;
            ReceiveAll(onFrame);
        }
        ReceiveAll(onFrame);
    }

    // Sends a packet; one the decoder refuses is kept and sent again before
    // the next frame is taken.
    void Send(AVPacket* pPacket);
    // Takes the next frame into Frame(), after sending a kept packet again.
    // 0, AVERROR(EAGAIN) (a refused packet is then given up) or AVERROR_EOF.
    int Receive();
    bool Holding() const { return m_held != nullptr; }
    void DropHeld() { m_held.reset(); }
    // Sends the end of the stream once (not while a packet is kept).
    void SendEnd();
    bool EndSent() const { return m_bEndSent; }

    // The decoder has given its last frame.
    bool Drained() const { return m_bDrained; }
    void SetDrained(bool b) { m_bDrained = b; }

    // Empties the decoder (after a seek).
    void Flush();
    // Forgets the kept packet, the end sent and the drained mark.
    void ResetRead();

private:
    template <class OnFrame>
    void ReceiveAll(OnFrame& onFrame) {
        while (avcodec_receive_frame(m_ctx.get(), m_frame.get()) == 0) {
            onFrame(m_frame.get());
            av_frame_unref(m_frame.get());
        }
    }

    qbav::LockedCodecContextPtr m_ctx;
    int m_iStream = -1;
    qbav::FramePtr m_frame;
    qbav::PacketPtr m_held;  // refused with EAGAIN, sent again
    bool m_bEndSent = false;
    bool m_bDrained = false;
};

}  // namespace filedecoder
