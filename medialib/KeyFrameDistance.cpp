// Key-frame distance of a video stream, from the index or the first packets.
#include "KeyFrameDistance.h"

#include <cmath>

#include "LibavOwners.h"

namespace {

// Packets read at most when the file has no index.
constexpr int kMaxVideoPackets = 1000;
constexpr int kMaxPackets = 4000;

AVRational FrameRate(const AVStream* st) {
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) return st->avg_frame_rate;
    return st->r_frame_rate;
}

// Frames between two times of the stream at the frame rate.
int FramesBetween(const AVStream* st, int64_t from, int64_t to, AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0 ||
        to <= from)
        return 0;
    const double frames = static_cast<double>(to - from) * av_q2d(st->time_base) * av_q2d(rate);
    return frames >= 0.5 && frames < 1e6 ? static_cast<int>(std::lround(frames)) : 0;
}

// From the index: entries are counted where it lists every frame; an index
// of key frames alone gives the distance by their times.
int FromIndex(AVStream* st) {
    const int n = avformat_index_get_entries_count(st);
    int first = -1, frames = 0;
    int64_t firstTime = 0;
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || (e->flags & AVINDEX_DISCARD_FRAME)) continue;
        if (first >= 0) ++frames;
        if (!(e->flags & AVINDEX_KEYFRAME)) continue;
        if (first < 0) {
            first = i;
            firstTime = e->timestamp;
            continue;
        }
        return frames > 1 ? frames : FramesBetween(st, firstTime, e->timestamp, FrameRate(st));
    }
    return 0;
}

// The stream of a second input that is the open input's stream.
bool MatchingStream(const AVFormatContext* in, const AVStream* want, int iPacketStream) {
    if (iPacketStream < 0 || iPacketStream >= static_cast<int>(in->nb_streams)) return false;
    const AVStream* st = in->streams[iPacketStream];
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->id == want->id &&
           (iPacketStream == want->index || want->id != 0);
}

// From the first key-flagged packets of a fresh input on the same file: by
// their presentation times where both have one (the next group's key frame
// may come before the last pictures of the group in decoding order), else
// by the packets between them.
int FromPackets(const AVFormatContext* pFormat, const AVStream* want, const char* szPath) {
    AVFormatContext* opened = nullptr;
    // On failure FFmpeg frees the context.
    if (avformat_open_input(&opened, szPath, pFormat->iformat, nullptr) < 0) return 0;
    const qbav::InputFormatPtr owner(opened);
    AVFormatContext* in = owner.get();
    const qbav::PacketPtr packet = qbav::NewPacket();
    AVPacket* pkt = packet.get();
    int result = 0, seen = -1;
    int64_t firstPts = AV_NOPTS_VALUE;
    for (int read = 0, video = 0; pkt && read < kMaxPackets && video < kMaxVideoPackets; ++read) {
        if (av_read_frame(in, pkt) < 0) break;
        if (MatchingStream(in, want, pkt->stream_index)) {
            ++video;
            if (seen >= 0) ++seen;
            if (pkt->flags & AV_PKT_FLAG_KEY) {
                if (seen > 0) {
                    const AVStream* st = in->streams[pkt->stream_index];
                    if (firstPts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE)
                        result = FramesBetween(st, firstPts, pkt->pts, FrameRate(want));
                    if (result <= 0) result = seen;
                    av_packet_unref(pkt);
                    break;
                }
                seen = 0;
                firstPts = pkt->pts;
            }
        }
        av_packet_unref(pkt);
    }
    return result;
}

}  // namespace

int MeasureKeyFrameDistance(AVFormatContext* pFormat, int iStream, const char* szPath,
                            bool bMayReadFile) {
    if (!pFormat || iStream < 0 || iStream >= static_cast<int>(pFormat->nb_streams)) return 0;
    AVStream* st = pFormat->streams[iStream];
    // Key entries one frame apart are checked against the packets: some
    // demuxers index every time stamp they meet as a key frame.
    const int indexed = FromIndex(st);
    if (indexed > 1 || !bMayReadFile || !szPath) return indexed;
    const int read = FromPackets(pFormat, st, szPath);
    return read > 0 ? read : indexed;
}
