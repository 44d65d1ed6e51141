// Probe of a converter output with libavformat.
#include "ProbeSupport.h"

#include <algorithm>
#include <memory>

#include "LibavOwners.h"

namespace convprobe {

// Returns the first stream of that type, or null when there is none.
const StreamProbe* Probe::Of(AVMediaType type) const {
    for (const StreamProbe& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

std::vector<AVMediaType> Probe::Types() const {
    std::vector<AVMediaType> types;
    for (const StreamProbe& s : streams) types.push_back(s.type);
    return types;
}

Probe ProbeFile(const std::string& path) {
    Probe p;
    AVFormatContext* raw = nullptr;
    // On an open or stream-info failure, p comes back with only what was filled so far; ok is set
    // only at the end.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return p;
    qbav::InputFormatPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0) return p;
    // Streams are pushed in index order, so streams[pkt->stream_index] below picks the matching
    // entry.
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        StreamProbe s;
        s.type = par->codec_type;
        s.codec = par->codec_id;
        s.width = par->width;
        s.height = par->height;
        s.sampleRate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        s.pixFmt = static_cast<AVPixelFormat>(par->format);
        s.sar = par->sample_aspect_ratio;
        s.timeBase = st->time_base;
        if (par->extradata)
            s.extradata.assign(par->extradata, par->extradata + par->extradata_size);
        p.streams.push_back(s);
    }
    qbav::PacketPtr pkt(av_packet_alloc());
    // A failed packet allocation returns the stream list without counts, and ok is not set.
    if (!pkt) return p;
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        StreamProbe& s = p.streams[static_cast<size_t>(pkt->stream_index)];
        if (s.packets == 0) s.firstPacket.assign(pkt->data, pkt->data + pkt->size);
        s.packets++;
        s.bytes += pkt->size;
        if (pkt->flags & AV_PKT_FLAG_KEY) s.keyPackets++;
        s.pts.push_back(pkt->pts);
        s.dts.push_back(pkt->dts);
        s.sizes.push_back(pkt->size);
        p.packets.push_back(
            {pkt->stream_index, pkt->size, pkt->pts, pkt->dts, pkt->duration, pkt->flags});
        // Packets without pts are left out of the timing figures. With time base 1/90000, pts
        // 90000 and duration 3000, the stream duration becomes at least 93000/90000 ≈ 1.033 s and
        // lastPtsSeconds at least 1.0 s.
        if (pkt->pts != AV_NOPTS_VALUE) {
            const double start = static_cast<double>(pkt->pts) * av_q2d(s.timeBase);
            s.duration = std::max(
                s.duration, static_cast<double>(pkt->pts + pkt->duration) * av_q2d(s.timeBase));
            p.lastPtsSeconds = std::max(p.lastPtsSeconds, start);
        }
        // Releases the packet's data before av_read_frame fills the packet again.
        av_packet_unref(pkt.get());
    }
    if (const AVDictionaryEntry* t = av_dict_get(ic->metadata, "title", nullptr, 0))
        p.title = t->value;
    p.chapters = static_cast<int>(ic->nb_chapters);
    // ic->duration is in microseconds (AV_TIME_BASE), so dividing by 1e6 gives seconds; an unknown
    // duration gives 0.
    p.duration = ic->duration == AV_NOPTS_VALUE ? 0 : static_cast<double>(ic->duration) / 1e6;
    p.ok = true;
    return p;
}

}  // namespace convprobe
