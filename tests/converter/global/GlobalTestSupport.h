// Helpers of the global-state transcoder suites: small fixtures, a probe of
// an output's packets, and a capture of FFmpeg's log with levels.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "Fixtures.h"

namespace globaltest {

// MPEG-4 video 160x120 at 25 fps and MP2 audio, `seconds` long, starting at `start` s.
inline fixtures::MediaSpec SmallSpec(const std::string& container, const std::string& extension,
                                     int frames, double start = 0.0) {
    fixtures::MediaSpec spec;
    spec.container = container;
    spec.extension = extension;
    spec.videoCodec = "mpeg4";
    spec.width = 160;
    spec.height = 120;
    spec.frameCount = frames;
    spec.gopSize = 12;
    spec.bFrames = false;
    spec.audioCodec = "mp2";
    spec.sampleRate = 48000;
    spec.channels = 2;
    spec.audioBitRate = 128000;
    spec.startTime = start;
    return spec;
}

// 2 s in Matroska.
inline std::string SmallMkv() {
    return fixtures::WriteMedia(SmallSpec("matroska", "mkv", 50), "global-small");
}
// 2 s in MPEG-TS.
inline std::string SmallTs() {
    return fixtures::WriteMedia(SmallSpec("mpegts", "ts", 50), "global-small");
}

inline std::string OutPath(const std::string& name) { return fixtures::TempDir() + "/" + name; }

struct PacketRecord {
    int stream;
    int size;
    int64_t pts, dts;
    int flags;
    bool operator==(const PacketRecord&) const = default;
};

struct Probe {
    bool ok = false;
    std::vector<AVMediaType> types;
    std::vector<int> packetsPerStream;
    std::vector<PacketRecord> packets;
    double lastPtsSeconds = 0;  // the latest presentation time seen
};

inline Probe ProbeFile(const std::string& path) {
    Probe p;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return p;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        return p;
    }
    for (unsigned i = 0; i < ic->nb_streams; i++)
        p.types.push_back(ic->streams[i]->codecpar->codec_type);
    p.packetsPerStream.assign(ic->nb_streams, 0);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        p.packetsPerStream[static_cast<size_t>(pkt->stream_index)]++;
        p.packets.push_back({pkt->stream_index, pkt->size, pkt->pts, pkt->dts, pkt->flags});
        if (pkt->pts != AV_NOPTS_VALUE) {
            const double t =
                static_cast<double>(pkt->pts) * av_q2d(ic->streams[pkt->stream_index]->time_base);
            if (t > p.lastPtsSeconds) p.lastPtsSeconds = t;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    p.ok = true;
    return p;
}

}  // namespace globaltest
