// The video filter graph of the simple player: the "buffer" source named
// "src" fed by the video thread (push model), the optional "-vf" chain and
// the "buffersink" named "out" that gives YUV 4:2:0 pictures. The
// qbplay_input_* helpers do the source's work: its properties from the
// decoder and the stream, and handing it each decoded frame.
#pragma once

#include <string>

#include "LibavOwners.h"

namespace qbplay {

class VideoState;

struct FilterInput {
    qbav::GraphPtr graph;
    AVFilterContext* src = nullptr;   // "src"
    AVFilterContext* sink = nullptr;  // "out"
    int width = 0;                    // size and format of the frames the source takes
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
};

// The source's arguments for frames like this one from the stream:
// "video_size=WxH:pix_fmt=N:time_base=a/b:pixel_aspect=c/d", the aspect
// being the stream's when its numerator is not 0, else the frame's.
std::string qbplay_input_config_props(const AVStream* st, const AVFrame* frame);

// Builds the graph for frames like this one; the chain may be empty.
// Negative on failure.
int qbplay_input_init(FilterInput& input, const AVStream* st, const AVFrame* frame,
                      const std::string& chain);

// Frees the graph.
void qbplay_input_uninit(FilterInput& input);

// Hands one decoded frame (null: the end) to the source. Negative on failure.
int qbplay_input_request_frame(FilterInput& input, AVFrame* frame);

}  // namespace qbplay
