// Remux of a 60 s 720p H.264/AAC file (made once per run) to Matroska: the converter with "-c copy"
// against a bare libav read/write loop, CPU time ratio (goal at most 1.1).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "BenchClock.h"
#include "Converter.h"
#include "ConverterRun.h"
#include "Fixtures.h"
#include "MediaLibrary.h"

namespace {

bool BareRemux(const std::string& in, const std::string& out) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(ic, nullptr);
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, nullptr, out.c_str());
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = avformat_new_stream(oc, nullptr);
        avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar);
        st->codecpar->codec_tag = 0;
        st->time_base = ic->streams[i]->time_base;
    }
    avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE);
    bool ok = avformat_write_header(oc, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    while (ok && av_read_frame(ic, pkt) >= 0) {
        av_packet_rescale_ts(pkt, ic->streams[pkt->stream_index]->time_base,
                             oc->streams[pkt->stream_index]->time_base);
        pkt->pos = -1;
        ok = av_interleaved_write_frame(oc, pkt) >= 0;
    }
    av_packet_free(&pkt);
    if (ok) av_write_trailer(oc);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
    avformat_close_input(&ic);
    return ok;
}

bool ConverterRemux(const std::string& in, const std::string& out) {
    return bench::RunConverter({"qbconvert", "-d", "-y", "-i", in, "-c", "copy", out}).eOutcome ==
           CONVERT_DONE;
}

}  // namespace

int main() {
    InitMediaLibrary();
    const std::string in = fixtures::Benchmark720p(60.0);
    const std::string outBare = fixtures::TempDir() + "/bench-bare.mkv";
    const std::string outOurs = fixtures::TempDir() + "/bench-ours.mkv";
    double bare = 1e9, ours = 1e9;
    for (int round = 0; round < 7; round++) {
        double t0 = bench::CpuSeconds();
        if (!BareRemux(in, outBare)) return 1;
        bare = std::min(bare, bench::CpuSeconds() - t0);
        t0 = bench::CpuSeconds();
        if (!ConverterRemux(in, outOurs)) return 1;
        ours = std::min(ours, bench::CpuSeconds() - t0);
    }
    const double ratio = ours / bare;
    std::printf("%-40s ours %8.1f ms  bare %8.1f ms  ratio %.3f  (limit 1.10) %s\n",
                "remux 720p 60 s to Matroska", ours * 1e3, bare * 1e3, ratio,
                ratio <= 1.1 ? "ok" : "OVER");
    UninitMediaLibrary();
    return ratio <= 1.1 ? 0 : 2;
}
