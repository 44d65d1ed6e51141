// Remux of a 60 s 720p H.264/AAC file (made once per run) to Matroska: the converter with "-c copy"
// against a bare libav read/write loop: the median of the per-round CPU time ratios (goal at most
// 1.1), with each side's best round.
#include <malloc.h>

#include <algorithm>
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
#include "LibavOwners.h"
#include "MediaLibrary.h"

namespace {

bool BareRemux(const std::string& in, const std::string& out) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0) return false;
    const qbav::InputFormatPtr icOwner(ic);
    avformat_find_stream_info(ic, nullptr);
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, nullptr, out.c_str());
    const qbav::OutputFormatPtr ocOwner(oc);
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = avformat_new_stream(oc, nullptr);
        avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar);
        st->codecpar->codec_tag = 0;
        st->time_base = ic->streams[i]->time_base;
    }
    avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE);
    bool ok = avformat_write_header(oc, nullptr) >= 0;
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    while (ok && av_read_frame(ic, pkt) >= 0) {
        av_packet_rescale_ts(pkt, ic->streams[pkt->stream_index]->time_base,
                             oc->streams[pkt->stream_index]->time_base);
        pkt->pos = -1;
        ok = av_interleaved_write_frame(oc, pkt) >= 0;
    }
    if (ok) av_write_trailer(oc);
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
    // Both sides get the same fixed allocator thresholds, so that glibc's sliding mmap threshold
    // (fresh pages for one side, reused ones for the other) does not decide the ratio.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    double bare = 1e9, ours = 1e9;
    std::vector<double> ratios;
    for (int round = 0; round < 21; round++) {
        // Alternate which side runs first; pair the two runs of each round.
        double took[2] = {0, 0};
        for (int side = 0; side < 2; side++) {
            const bool bareTurn = (side == 0) == (round % 2 == 0);
            const double t0 = bench::CpuSeconds();
            if (!(bareTurn ? BareRemux(in, outBare) : ConverterRemux(in, outOurs))) return 1;
            took[bareTurn ? 0 : 1] = bench::CpuSeconds() - t0;
        }
        bare = std::min(bare, took[0]);
        ours = std::min(ours, took[1]);
        ratios.push_back(took[1] / took[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    std::printf("%-40s ours %8.1f ms  bare %8.1f ms  ratio %.3f  (limit 1.10) %s\n",
                "remux 720p 60 s to Matroska", ours * 1e3, bare * 1e3, ratio,
                ratio <= 1.1 ? "ok" : "OVER");
    UninitMediaLibrary();
    return ratio <= 1.1 ? 0 : 2;
}
