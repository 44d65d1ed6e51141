// The simple player's video filter graph over the "buffer" source.
#include "player/FilterInput.h"

#include "filter/ChainLink.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace qbplay {

// Example: a 1920x1080 frame from a stream with time base 1/25 and no aspect anywhere gives
// "video_size=1920x1080:pix_fmt=N:time_base=1/25:pixel_aspect=0/1".
std::string qbplay_input_config_props(const AVStream* st, const AVFrame* frame) {
    AVRational sar =
        st->sample_aspect_ratio.num ? st->sample_aspect_ratio : frame->sample_aspect_ratio;
    // A zero or negative aspect becomes 0/1, which means unknown.
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{0, 1};
    char args[256];
    snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
             frame->width, frame->height, frame->format, st->time_base.num, st->time_base.den,
             sar.num, sar.den);
    return args;
}

int qbplay_input_init(FilterInput& input, const AVStream* st, const AVFrame* frame,
                      const std::string& chain) {
    // The old graph is freed first. After any failure below, input has no graph and the new one is
    // freed by its GraphPtr.
    qbplay_input_uninit(input);
    qbav::GraphPtr graph(avfilter_graph_alloc());
    if (!graph) return AVERROR(ENOMEM);
    // The graph runs on a single thread.
    graph->nb_threads = 1;
    // Bicubic scaling for any scaler the chain inserts.
    graph->scale_sws_opts = av_strdup("flags=4");
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    const std::string args = qbplay_input_config_props(st, frame);
    int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "src",
                                           args.c_str(), nullptr, graph.get());
    if (ret < 0) return ret;
    ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                       nullptr, graph.get());
    if (ret < 0) return ret;
    // The sink takes only YUV 4:2:0; the list ends at AV_PIX_FMT_NONE.
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    ret = av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) return ret;
    ret = qbconv::LinkThroughChain(graph.get(), chain, src, sink);
    if (ret < 0) return ret;
    ret = avfilter_graph_config(graph.get(), nullptr);
    if (ret < 0) return ret;
    // Ownership moves into input only after the graph is configured.
    input.graph = std::move(graph);
    input.src = src;
    input.sink = sink;
    // The size and format of the frame the graph was built for.
    input.width = frame->width;
    input.height = frame->height;
    input.format = static_cast<AVPixelFormat>(frame->format);
    return 0;
}

void qbplay_input_uninit(FilterInput& input) {
    input.graph.reset();
    input.src = nullptr;
    input.sink = nullptr;
}

int qbplay_input_request_frame(FilterInput& input, AVFrame* frame) {
    // Without a built graph, frames are refused with EINVAL.
    if (!input.src) return AVERROR(EINVAL);
    // AV_BUFFERSRC_FLAG_KEEP_REF gives the source a reference of its own, so the caller's frame
    // stays valid and still belongs to the caller.
    return av_buffersrc_add_frame_flags(input.src, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

}  // namespace qbplay
