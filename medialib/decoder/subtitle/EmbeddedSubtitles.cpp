// An embedded subtitle stream: decoding while the file is read, and the
// read-back before a seek target.
#include "decoder/subtitle/EmbeddedSubtitles.h"

#include "decoder/demux/Demuxer.h"

namespace filedecoder {

namespace {

// Seconds of subtitle packets read before a seek target.
constexpr double kSubtitlePreroll = 10.0;

}  // namespace

void EmbeddedSubtitles::Decode(const AVPacket* pPacket, const AVStream* st, int64_t llStartPos) {
    DecodePacket(m_decoder.Context(), pPacket, st, static_cast<double>(llStartPos));
}

// A subtitle shown at t may have its packet well before the key frame a seek
// lands on: the subtitle packets of the seconds before t are read first.
void EmbeddedSubtitles::BeforeSeek(Demuxer& demuxer, int iVideo, int iAudio, double t) {
    const int iStream = iVideo >= 0 ? iVideo : iAudio;
    if (iStream < 0 || m_decoder.Index() < 0) return;
    AVFormatContext* pFormat = demuxer.Context();
    const AVStream* st = pFormat->streams[iStream];
    if (st->time_base.num <= 0 || st->time_base.den <= 0) return;
    const int64_t llStartPos = demuxer.StartPosition();
    if (demuxer.SeekTo(t - kSubtitlePreroll, iStream) < 0) return;
    m_decoder.Flush();
    PacketPtr packet = NewPacket();
    if (!packet) return;
    for (int n = 0; n < 100000; ++n) {
        if (av_read_frame(pFormat, packet.get()) < 0) break;
        const int i = packet->stream_index;
        const AVStream* ps = pFormat->streams[i];
        if (i == m_decoder.Index()) {
            Decode(packet.get(), ps, llStartPos);
        } else if ((i == iVideo || i == iAudio) && packet->pts != AV_NOPTS_VALUE &&
                   ps->time_base.den != 0 &&
                   static_cast<double>(packet->pts) * ps->time_base.num / ps->time_base.den -
                           llStartPos >
                       t) {
            av_packet_unref(packet.get());
            break;
        }
        av_packet_unref(packet.get());
    }
    m_decoder.Flush();
}

std::optional<int> EmbeddedSubtitles::AfterSeek(double t) {
    m_decoder.Flush();
    Reposition(t);
    return std::nullopt;
}

}  // namespace filedecoder
