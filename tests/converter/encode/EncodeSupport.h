// Helpers of the encoding suites: a converter run with its counters, and a
// probe of an output's streams and packets.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Converter.h"

namespace enctest {

struct Run {
    SConvertResult result{};
    int duplicated = 0, dropped = 0;
};
// Runs one conversion with a fresh converter object.
Run Convert(const std::vector<std::string>& words);

struct StreamProbe {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0, sampleRate = 0, channels = 0;
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVRational sar{0, 1};
    int64_t packets = 0;
    std::vector<int64_t> pts;  // in stream order, stream time base
    std::vector<int64_t> dts;
    AVRational timeBase{0, 1};
    double duration = 0;  // seconds, from the last packet's end
};
struct Probe {
    bool ok = false;
    std::vector<StreamProbe> streams;
    double duration = 0;
    // First stream of the type, or null.
    const StreamProbe* Of(AVMediaType type) const;
};
Probe ProbeFile(const std::string& path);

// A fresh path in the fixture folder (removed first).
std::string OutPath(const std::string& name);

}  // namespace enctest
