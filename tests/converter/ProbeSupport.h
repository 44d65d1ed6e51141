// Probe of a converter output with libavformat: every stream's parameters
// and every packet read back, for the converter suites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace convprobe {

// One packet as read, in file order.
struct PacketRecord {
    int stream = 0;
    int size = 0;
    int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE;
    int64_t duration = 0;  // stream time base
    int flags = 0;
    bool operator==(const PacketRecord&) const = default;
};

struct StreamProbe {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0, sampleRate = 0, channels = 0;
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVRational sar{0, 1};
    AVRational timeBase{0, 1};
    std::vector<uint8_t> extradata;
    int64_t packets = 0, bytes = 0, keyPackets = 0;
    // In stream order, stream time base.
    std::vector<int64_t> pts, dts;
    std::vector<int> sizes;
    std::vector<uint8_t> firstPacket;  // the first packet's bytes
    double duration = 0;               // seconds, from the latest packet end
};

struct Probe {
    bool ok = false;
    std::vector<StreamProbe> streams;
    std::vector<PacketRecord> packets;
    std::string title;  // the container's "title"
    int chapters = 0;
    double duration = 0;        // the container's, seconds (0 when unknown)
    double lastPtsSeconds = 0;  // the latest presentation time seen
    // First stream of the type, or null.
    const StreamProbe* Of(AVMediaType type) const;
    std::vector<AVMediaType> Types() const;
};

// Opens the file, reads its stream information and every packet; ok is
// false when it cannot be opened or probed.
Probe ProbeFile(const std::string& path);

}  // namespace convprobe
