// A source of subtitles burnt into the decoder's pictures: an embedded
// stream, an outer media file or an ASS/SSA script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "decoder/subtitle/SubtitleBlend.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace filedecoder {

class Demuxer;

class SubtitleSource {
public:
    virtual ~SubtitleSource() = default;

    // 1 embedded stream, 2 outer media file, 3 ASS/SSA file.
    virtual int Kind() const = 0;
    // The embedded stream's index in the open file, -1 for other sources.
    virtual int StreamIndex() const { return -1; }
    // The outer file's path; empty for other sources.
    virtual std::string Path() const { return {}; }
    virtual size_t Queued() const { return 0; }
    // Drops every decoded picture and track (the source is chosen again).
    virtual void Forget() = 0;

    // After the source was chosen while the open file stands at pos: the
    // pictures on show there are read, though the file's reading has passed
    // their packets.
    virtual void CatchUp(Demuxer&, double) {}
    // Before a read: an outer file reads its pictures ahead.
    virtual void ReadAhead() {}
    // A packet of the open file's stream StreamIndex().
    virtual void Decode(const AVPacket*, const AVStream*, int64_t) {}
    // Before the open file is repositioned to t.
    virtual void BeforeSeek(Demuxer&, int, int, double) {}
    // After it: the result of repositioning the source itself, if it has one.
    virtual std::optional<int> AfterSeek(double) { return std::nullopt; }

    // Blends what shows at t into a picture made from pFrame.
    virtual void Show(const SCanvas& canvas, double t, const AVFrame* pFrame,
                      const char* szCodePage) = 0;
};

}  // namespace filedecoder
