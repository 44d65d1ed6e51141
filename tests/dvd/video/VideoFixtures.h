// Video elementary streams encoded at test time with libavcodec's MPEG-1 and
// MPEG-2 encoders, libavcodec's decoding of them as the reference, and the
// comparison of two decodings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace videofixtures {

struct EsSpec {
    std::string codec = "mpeg2video";  // or "mpeg1video"
    int width = 352;
    int height = 288;
    int frames = 12;
    int gopSize = 12;
    int bFrames = 2;
    bool closedGop = true;
    bool interlaced = false;  // +ildct+ilme, coded as interlaced frames
    bool topFieldFirst = true;
    bool alternateScan = false;
    bool intraVlc = false;
    bool nonLinearQuant = false;
    AVRational displayAspect{4, 3};
    AVRational frameRate{25, 1};
    int qscale = 3;       // fixed quantiser when bitRate is 0
    int64_t bitRate = 0;  // > 0: rate control at this rate
    int threads = 1;
};

struct EncodedStream {
    std::vector<uint8_t> es;                    // the whole elementary stream
    std::vector<std::vector<uint8_t>> packets;  // as the encoder gave them
};

// Encoded once per process and spec. Throws std::runtime_error on failure.
const EncodedStream& Encode(const EsSpec& spec);

// A decoded picture: the visible area, planes packed at their widths.
struct Picture {
    int width = 0, height = 0;
    int chromaWidth = 0, chromaHeight = 0;
    std::vector<uint8_t> plane[3];
};

// libavcodec's decoding (one thread), in output order, the end flushed.
std::vector<Picture> ReferenceDecode(const EncodedStream& stream,
                                     const std::string& decoder = "mpeg2video");

// Our decoder's frames, in output order, cropped to the display size.
std::vector<Picture> DecodeWithOurs(const std::vector<uint8_t>& es, int blockSize = 4096);

struct Comparison {
    double minFramePsnrY = 1e9;  // over frames
    double minMacroblockPsnrY = 1e9;
    int maxAbsDiff = 0;  // over all planes
    int worstFrame = -1;
    std::string Describe() const;
};
Comparison Compare(const std::vector<Picture>& a, const std::vector<Picture>& b);

// The test picture of frame i (moving texture and a moving block), in any
// plane: plane 0 at full size, chroma at its own size.
uint8_t PatternSample(int frame, int plane, int x, int y);

}  // namespace videofixtures
