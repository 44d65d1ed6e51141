// Video filter graph building, feeding and draining.
#include "filter/VideoGraph.h"

#include "filter/ChainLink.h"

#include <cinttypes>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace qbconv {

// Each call starts from nothing. The chain is built as source, then the optional deinterlacer,
// then the optional scaler, then the user's chain, then the sink. avfilter_graph_config then
// negotiates the formats. Resetting m_graph frees the previous graph together with every filter
// context in it.
int VideoGraph::Configure(const VideoGraphInput& in, const VideoGraphSettings& settings) {
    m_graph.reset(avfilter_graph_alloc());
    // The old source and sink pointers belonged to the graph just freed, so they are cleared
    // before any early return can leave them pointing into it.
    m_source = m_sink = nullptr;
    if (!m_graph) return AVERROR(ENOMEM);
    m_input = in;
    AVRational sar = in.sample_aspect;
    // A missing or non-positive aspect becomes 0/1, which FFmpeg reads as unknown; for example
    // {0,0} or {-1,1} both end up as 0/1.
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{0, 1};
    char args[256];
    // The time base is fixed at 1/1000000, so pushed pictures must carry pts in microseconds. For
    // a 1920x1080 yuv420p input with square pixels this gives
    // "video_size=1920x1080:pix_fmt=0:time_base=1/1000000:pixel_aspect=1/1".
    std::snprintf(args, sizeof(args),
                  "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d", in.width,
                  in.height, static_cast<int>(in.pix_fmt), sar.num, sar.den);
    int err = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "src", args,
                                           nullptr, m_graph.get());
    if (err < 0) return err;
    // The sink is only allocated here, not initialised, because its pix_fmts option has to be set
    // before avfilter_init_str runs.
    m_sink = avfilter_graph_alloc_filter(m_graph.get(), avfilter_get_by_name("buffersink"), "out");
    if (!m_sink) return AVERROR(ENOMEM);
    // The list ends with AV_PIX_FMT_NONE, the terminator av_opt_set_int_list looks for. When the
    // settings give no format, the option is left unset and the sink takes whatever format the
    // graph negotiates.
    const AVPixelFormat formats[] = {settings.pix_fmt, AV_PIX_FMT_NONE};
    if (settings.pix_fmt != AV_PIX_FMT_NONE &&
        (err = av_opt_set_int_list(m_sink, "pix_fmts", formats, AV_PIX_FMT_NONE,
                                   AV_OPT_SEARCH_CHILDREN)) < 0)
        return err;
    if ((err = avfilter_init_str(m_sink, nullptr)) < 0) return err;

    AVFilterContext* last = m_source;
    // yadif with mode=0 gives one output picture per input picture, so the frame count is
    // unchanged.
    if (settings.deinterlace) {
        AVFilterContext* yadif = nullptr;
        if ((err = avfilter_graph_create_filter(&yadif, avfilter_get_by_name("yadif"),
                                                "deinterlace", "mode=0", nullptr, m_graph.get())) <
                0 ||
            (err = avfilter_link(last, 0, yadif, 0)) < 0)
            return err;
        last = yadif;
    }
    // A zero width or height keeps the input size. Example: settings of 1280x720 on a 1920x1080
    // input add "1280:720:flags=0x..."; settings of 1920x1080 on that same input add no scaler.
    if (settings.width && settings.height &&
        (settings.width != in.width || settings.height != in.height)) {
        AVFilterContext* scale = nullptr;
        std::snprintf(args, sizeof(args), "%d:%d:flags=0x%X", settings.width, settings.height,
                      static_cast<unsigned>(settings.scaler_flags));
        if ((err = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), nullptr,
                                                args, nullptr, m_graph.get())) < 0 ||
            (err = avfilter_link(last, 0, scale, 0)) < 0)
            return err;
        last = scale;
    }
    // scale_sws_opts passes the same scaler flags to the scale filters the graph inserts by itself
    // during format negotiation, such as a conversion to the sink's pixel format.
    char flags[64];
    std::snprintf(flags, sizeof(flags), "flags=0x%X", static_cast<unsigned>(settings.scaler_flags));
    av_opt_set(m_graph.get(), "scale_sws_opts", flags, 0);
    // The user's chain comes after the deinterlacer and the scaler, so its filters see the picture
    // after deinterlacing and resizing.
    if ((err = LinkThroughChain(m_graph.get(), settings.chain, last, m_sink)) < 0) return err;
    return avfilter_graph_config(m_graph.get(), nullptr);
}

// These getters read what the negotiated link into the sink carries, so they rely on m_sink from a
// Configure that succeeded.
int VideoGraph::OutputWidth() const { return av_buffersink_get_w(m_sink); }
int VideoGraph::OutputHeight() const { return av_buffersink_get_h(m_sink); }
AVRational VideoGraph::OutputSampleAspect() const {
    return av_buffersink_get_sample_aspect_ratio(m_sink);
}
AVRational VideoGraph::OutputTimeBase() const { return av_buffersink_get_time_base(m_sink); }

// Only size and pixel format are compared, so a new sample aspect alone does not rebuild. With no
// graph built yet the result is true, which makes the first picture build one.
bool VideoGraph::NeedsRebuild(const AVFrame* frame) const {
    return !m_graph || frame->width != m_input.width || frame->height != m_input.height ||
           frame->format != m_input.pix_fmt;
}

// AV_BUFFERSRC_FLAG_KEEP_REF makes the source take its own reference, so the caller's frame stays
// filled and the caller still unreferences it.
int VideoGraph::Push(AVFrame* frame) {
    return av_buffersrc_add_frame_flags(m_source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int VideoGraph::Pull(AVFrame* frame) { return av_buffersink_get_frame(m_sink, frame); }

int VideoGraph::SendCommand(const std::string& target, const std::string& command,
                            const std::string& arg, bool allFilters, std::string* reply) {
    if (!m_graph) return AVERROR(ENOSYS);
    // The buffer is zeroed, so `reply` becomes an empty string when no filter writes an answer;
    // any answer is capped at 4096 bytes.
    char answer[4096] = {0};
    // AVFILTER_CMD_FLAG_ONE stops at the first matching filter that accepts the command, while 0
    // sends it to every matching filter.
    const int ret =
        avfilter_graph_send_command(m_graph.get(), target.c_str(), command.c_str(), arg.c_str(),
                                    answer, sizeof answer, allFilters ? 0 : AVFILTER_CMD_FLAG_ONE);
    if (reply) *reply = answer;
    return ret;
}

// Targets are matched the same way as in SendCommand, but the command is stored for `time` and no
// answer comes back. Both return AVERROR(ENOSYS) while no graph exists.
int VideoGraph::QueueCommand(const std::string& target, const std::string& command,
                             const std::string& arg, bool allFilters, double time) {
    if (!m_graph) return AVERROR(ENOSYS);
    return avfilter_graph_queue_command(m_graph.get(), target.c_str(), command.c_str(), arg.c_str(),
                                        allFilters ? 0 : AVFILTER_CMD_FLAG_ONE, time);
}

}  // namespace qbconv
