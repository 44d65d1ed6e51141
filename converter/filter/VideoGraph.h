// The filter graph of one encoded video output stream: "buffer" source
// (times in µs), the deinterlacer, the scaler when sizes differ, the user's
// chain and "buffersink" in the encoder's pixel format. A picture of
// another size or pixel format than the graph was built for rebuilds it.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

#include "LibavOwners.h"

namespace qbconv {

struct VideoGraphInput {
    int width = 0, height = 0;
    AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;
    AVRational sample_aspect{0, 1};
};

struct VideoGraphSettings {
    int width = 0, height = 0;  // size before the chain (the encoder's or the input's)
    AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;  // the encoder's
    std::string chain;                        // filter, vf; empty for none
    int64_t scaler_flags = 0;
    bool deinterlace = false;
};

class VideoGraph {
public:
    // Builds the graph for pictures like `in`. 0 or a negative FFmpeg error.
    int Configure(const VideoGraphInput& in, const VideoGraphSettings& settings);
    // The graph's output size and sample aspect ratio (after Configure).
    int OutputWidth() const;
    int OutputHeight() const;
    AVRational OutputSampleAspect() const;
    AVRational OutputTimeBase() const;
    // True when `frame` needs another graph than the current one.
    bool NeedsRebuild(const AVFrame* frame) const;
    // Hands a picture (pts in µs) in by reference; null ends the input.
    int Push(AVFrame* frame);
    // Takes the next picture out: 0, AVERROR(EAGAIN) or AVERROR_EOF.
    int Pull(AVFrame* frame);
    bool Built() const { return m_graph != nullptr; }
    // A command for the graph's filters named `target` (or "all"): sent now,
    // with the answer in `reply`, or queued for `time` seconds.
    int SendCommand(const std::string& target, const std::string& command, const std::string& arg,
                    bool allFilters, std::string* reply);
    int QueueCommand(const std::string& target, const std::string& command, const std::string& arg,
                     bool allFilters, double time);

private:
    qbav::GraphPtr m_graph;
    AVFilterContext* m_source = nullptr;  // owned by m_graph
    AVFilterContext* m_sink = nullptr;    // owned by m_graph
    VideoGraphInput m_input;
};

}  // namespace qbconv
