// Transcode of a 720p H.264 file to MPEG-4 in Matroska: the converter against
// a bare libav decode → buffer/buffersink graph → encode → mux loop, both
// single-threaded; CPU time ratio (goal at most 1.05).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "BenchClock.h"
#include "Converter.h"
#include "ConverterRun.h"
#include "Fixtures.h"
#include "LibavOwners.h"
#include "MediaLibrary.h"

namespace {

// Owners free in reverse order: frames and packets, graph, codecs, output, input.
struct Bare {
    qbav::InputFormatPtr ic;
    qbav::OutputFormatPtr oc;
    qbav::CodecContextPtr dec;
    qbav::CodecContextPtr enc;
    qbav::GraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    const qbav::PacketPtr pkt{av_packet_alloc()};
    const qbav::PacketPtr out{av_packet_alloc()};
    const qbav::FramePtr frame{av_frame_alloc()};
    const qbav::FramePtr filtered{av_frame_alloc()};
    int vindex = -1;
    // Output timestamp counter: each filtered frame gets the next integer, so with a 1/30 encoder
    // time base frame 3 gets pts 3, which is 0.1 s.
    int64_t next = 0;
    // Takes every packet the encoder has ready, until it asks for more input or reaches its end.
    // Each packet is rescaled from the encoder's time base to the output stream's, because the
    // muxer may change the stream's time base in avformat_write_header. Returns false only when a
    // write fails.
    bool Drain() {
        while (avcodec_receive_packet(enc.get(), out.get()) == 0) {
            av_packet_rescale_ts(out.get(), enc->time_base, oc->streams[0]->time_base);
            out->stream_index = 0;
            if (av_interleaved_write_frame(oc.get(), out.get()) < 0) return false;
        }
        return true;
    }
    // Frames leave the sink with their source timestamps thrown away and renumbered from next.
    // Clearing pict_type lets the encoder pick its own frame types instead of following the
    // decoder's.
    bool Filter() {
        while (av_buffersink_get_frame(sink, filtered.get()) == 0) {
            filtered->pts = next++;
            filtered->pict_type = AV_PICTURE_TYPE_NONE;
            const int err = avcodec_send_frame(enc.get(), filtered.get());
            av_frame_unref(filtered.get());
            if (err < 0 || !Drain()) return false;
        }
        return true;
    }
    // A null packet flushes the decoder. A packet the decoder refuses is skipped rather than
    // ending the run; only a buffer source or encoder failure returns false.
    bool Decode(const AVPacket* p) {
        if (avcodec_send_packet(dec.get(), p) < 0) return true;
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            frame->pts = frame->best_effort_timestamp;
            // With KEEP_REF the buffer source takes its own reference, so the frame must still be
            // unreferenced here before it is reused.
            if (av_buffersrc_add_frame_flags(src, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
                return false;
            av_frame_unref(frame.get());
            if (!Filter()) return false;
        }
        return true;
    }
    // Order: input and decoder, then the filter graph, encoder and output, then the packet loop
    // and the three flushes (decoder, graph, encoder) before the trailer. Any failure returns
    // false, and the owners free whatever was made.
    bool Run(const std::string& in, const std::string& path) {
        AVFormatContext* opened = nullptr;
        if (avformat_open_input(&opened, in.c_str(), nullptr, nullptr) < 0) return false;
        ic.reset(opened);
        if (avformat_find_stream_info(ic.get(), nullptr) < 0) return false;
        const AVCodec* dc = nullptr;
        vindex = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &dc, 0);
        if (vindex < 0) return false;
        AVStream* ist = ic->streams[vindex];
        dec.reset(avcodec_alloc_context3(dc));
        avcodec_parameters_to_context(dec.get(), ist->codecpar);
        dec->pkt_timebase = ist->time_base;
        // Single-threaded, matching the converter's "-threads 1" on both input and output.
        dec->thread_count = 1;
        if (avcodec_open2(dec.get(), dc, nullptr) < 0) return false;
        graph.reset(avfilter_graph_alloc());
        // The buffer source is told the decoder's size, pixel format (as its enum number) and the
        // input stream's time base; the pixel aspect is fixed at 1/1.
        char args[256];
        std::snprintf(args, sizeof(args),
                      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", dec->width,
                      dec->height, dec->pix_fmt, ist->time_base.num, ist->time_base.den);
        avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "src", args, nullptr,
                                     graph.get());
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph.get());
        const AVPixelFormat fmts[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        // The sink accepts only YUV 4:2:0, so graph configuration adds a conversion when the
        // decoder gives another format.
        av_opt_set_int_list(sink, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
        if (avfilter_link(src, 0, sink, 0) < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
            return false;
        const AVCodec* ec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        enc.reset(avcodec_alloc_context3(ec));
        enc->width = dec->width;
        enc->height = dec->height;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->sample_aspect_ratio = AVRational{1, 1};
        // Inverse of the stream's frame rate, e.g. 30/1 gives 1/30, so one step of next is one
        // frame.
        enc->time_base = av_inv_q(ist->r_frame_rate);
        enc->framerate = ist->r_frame_rate;
        enc->thread_count = 1;
        AVFormatContext* made = nullptr;
        avformat_alloc_output_context2(&made, nullptr, "matroska", path.c_str());
        oc.reset(made);
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc.get(), ec, nullptr) < 0) return false;
        AVStream* ost = avformat_new_stream(oc.get(), nullptr);
        avcodec_parameters_from_context(ost->codecpar, enc.get());
        // Only a request; Drain rescales to whatever time base the muxer settles on.
        ost->time_base = enc->time_base;
        if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(oc.get(), nullptr) < 0)
            return false;
        // Packets of other streams count as handled and are dropped.
        while (av_read_frame(ic.get(), pkt.get()) >= 0) {
            const bool ok = pkt->stream_index != vindex || Decode(pkt.get());
            av_packet_unref(pkt.get());
            if (!ok) return false;
        }
        if (!Decode(nullptr)) return false;
        // A null frame marks the end of the graph's input, so Filter can take the last frames
        // before the encoder is flushed.
        if (av_buffersrc_add_frame_flags(src, nullptr, 0) < 0 || !Filter()) return false;
        avcodec_send_frame(enc.get(), nullptr);
        if (!Drain()) return false;
        return av_write_trailer(oc.get()) >= 0;
    }
};

bool ConverterTranscode(const std::string& in, const std::string& out) {
    // "-an" drops audio, so the converter does the same video-only work as Bare.
    const SConvertResult r =
        bench::RunConverter({"qbconvert", "-d", "-y", "-threads", "1", "-i", in, "-an", "-c:v",
                             "mpeg4", "-threads", "1", out});
    if (r.eOutcome != CONVERT_DONE)
        std::fprintf(stderr, "converter: %s: %s\n", r.szStep, r.szReason);
    return r.eOutcome == CONVERT_DONE;
}

// Packets and bytes of the first stream: both sides must do the same work.
void Count(const std::string& path, int64_t* packets, int64_t* bytes) {
    *packets = *bytes = 0;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return;
    const qbav::InputFormatPtr icOwner(ic);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == 0) {
            ++*packets;
            *bytes += pkt->size;
        }
        av_packet_unref(pkt);
    }
}

}  // namespace

int main() {
    InitMediaLibrary();
    const std::string in = fixtures::Benchmark720p(3.0);
    const std::string outBare = fixtures::TempDir() + "/transcode-bare.mkv";
    const std::string outOurs = fixtures::TempDir() + "/transcode-ours.mkv";
    double bare = 1e9, ours = 1e9;
    // Each round times both sides one after the other, and each side keeps its lowest CPU time.
    for (int round = 0; round < 5; round++) {
        double t0 = bench::CpuSeconds();
        {
            Bare b;
            if (!b.Run(in, outBare)) return 1;
        }
        bare = std::min(bare, bench::CpuSeconds() - t0);
        t0 = bench::CpuSeconds();
        if (!ConverterTranscode(in, outOurs)) return 1;
        ours = std::min(ours, bench::CpuSeconds() - t0);
    }
    int64_t pb = 0, bb = 0, po = 0, bo = 0;
    Count(outBare, &pb, &bb);
    Count(outOurs, &po, &bo);
    std::printf("frames ours %lld bare %lld, bytes ours %lld bare %lld\n",
                static_cast<long long>(po), static_cast<long long>(pb), static_cast<long long>(bo),
                static_cast<long long>(bb));
    // Differing picture counts mean the two sides did different work, so the timing is not
    // reported; byte counts are only printed.
    if (po != pb) return 1;
    const double ratio = ours / bare;
    std::printf("%-40s ours %8.1f ms  bare %8.1f ms  ratio %.3f  (limit 1.05) %s\n",
                "H.264 720p 3 s to MPEG-4", ours * 1e3, bare * 1e3, ratio,
                ratio <= 1.05 ? "ok" : "OVER");
    UninitMediaLibrary();
    // Exit codes: 0 within the limit, 1 for a failed run or a frame count mismatch, 2 over the
    // limit.
    return ratio <= 1.05 ? 0 : 2;
}
