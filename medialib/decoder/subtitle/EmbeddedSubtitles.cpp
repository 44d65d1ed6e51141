// An embedded subtitle stream: decoding while the file is read, and the
// read-back before a seek target and when the stream is chosen.
#include "decoder/subtitle/EmbeddedSubtitles.h"

#include <algorithm>

#include "decoder/StreamTime.h"
#include "decoder/demux/Demuxer.h"

namespace filedecoder {

namespace {

// Seconds of subtitle packets read before a seek target.
constexpr double kSubtitlePreroll = 10.0;
// Seconds a second input reads past where the open input stands: packets
// of different streams lie out of their time order by less than this.
constexpr double kInterleaveSlack = 1.0;

// The stream of pFormat that is pWant of the open input: the same index, or
// the same id where the container gives ids (streams of a program stream
// appear in the order their packets come).
bool SameStream(const AVStream* st, const AVStream* pWant) {
    if (st->codecpar->codec_type != pWant->codecpar->codec_type || st->id != pWant->id)
        return false;
    return st->index == pWant->index || pWant->id != 0;
}

bool IsPictureOrSound(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ||
           st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

}  // namespace

void EmbeddedSubtitles::Decode(const AVPacket* pPacket, const AVStream* st, int64_t llStartPos) {
    DecodePacket(m_decoder.Context(), pPacket, st, static_cast<double>(llStartPos));
}

void EmbeddedSubtitles::ReadBack(AVFormatContext* pFormat, const AVStream* pWant, double dbUntil,
                                 int64_t llStartPos) {
    m_decoder.Flush();
    qbav::PacketPtr packet = qbav::NewPacket();
    for (int n = 0; packet && n < 100000; ++n) {
        if (av_read_frame(pFormat, packet.get()) < 0) break;
        const AVStream* st = pFormat->streams[packet->stream_index];
        if (SameStream(st, pWant)) {
            Decode(packet.get(), st, llStartPos);
        } else if (IsPictureOrSound(st) && packet->pts != AV_NOPTS_VALUE &&
                   StreamSeconds(packet->pts, st) - llStartPos > dbUntil) {
            av_packet_unref(packet.get());
            break;
        }
        av_packet_unref(packet.get());
    }
    m_decoder.Flush();
}

// The packets of the pictures on show at pos, and of those the open input
// has passed, are read on a second input, so that the open one reads on
// undisturbed.
void EmbeddedSubtitles::CatchUp(Demuxer& demuxer, double pos) {
    if (m_decoder.Index() < 0) return;
    qbav::InputFormatPtr second = demuxer.OpenAgain();
    if (!second) return;
    const int64_t llStartPos = demuxer.StartPosition();
    const int64_t from =
        static_cast<int64_t>((static_cast<double>(llStartPos) + pos - kSubtitlePreroll) * 1e6);
    // A failed seek reads from the first packet on: slower, the same pictures.
    avformat_seek_file(second.get(), -1, INT64_MIN, from, INT64_MAX, 0);
    const double until = std::max(pos, demuxer.ReadFrontier().value_or(pos)) + kInterleaveSlack;
    ReadBack(second.get(), demuxer.Stream(m_decoder.Index()), until, llStartPos);
}

// A subtitle shown at t may have its packet well before the key frame a seek
// lands on: the subtitle packets of the seconds before t are read first.
void EmbeddedSubtitles::BeforeSeek(Demuxer& demuxer, int iVideo, int iAudio, double t) {
    const int iStream = iVideo >= 0 ? iVideo : iAudio;
    if (iStream < 0 || m_decoder.Index() < 0) return;
    const AVStream* st = demuxer.Stream(iStream);
    if (st->time_base.num <= 0 || st->time_base.den <= 0) return;
    if (demuxer.SeekTo(t - kSubtitlePreroll, iStream) < 0) return;
    ReadBack(demuxer.Context(), demuxer.Stream(m_decoder.Index()), t, demuxer.StartPosition());
}

std::optional<int> EmbeddedSubtitles::AfterSeek(double t) {
    m_decoder.Flush();
    Reposition(t);
    return std::nullopt;
}

}  // namespace filedecoder
