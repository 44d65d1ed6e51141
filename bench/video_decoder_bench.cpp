// Frames per second of the DVD source's video decoder next to libavcodec's
// MPEG-2 decoder (one thread), on the same 720x576 25 fps stream of about
// 6 Mbit/s with two B-frames between references, in one process.
// Goal: at least 0.5x libavcodec's speed. Each round times the three back to
// back; the ratio printed is the median of the rounds' ratios (a shared
// machine's load changes from round to round), the fps the best round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "LibavOwners.h"

#include "VideoFixtures.h"
#include "video/ByteSource.h"
#include "video/DecodeStatus.h"
#include "video/FrameStore.h"
#include "video/VideoDecoder.h"

namespace {

constexpr int kRounds = 9;
constexpr double kGoal = 0.5;

using Clock = std::chrono::steady_clock;

struct NullSink : dvdvideo::PictureSink {
    int frames = 0;
    void output_picture(const dvdvideo::FramePlanes&, uint32_t) override { ++frames; }
};

// Our decoder, frames handed to a sink that only counts them.
double OursSeconds(const std::vector<uint8_t>& es, int& frames) {
    using namespace dvdvideo;
    const auto start = Clock::now();
    MemoryByteSource source(es.data(), es.size());
    VideoDecoder decoder;
    NullSink sink;
    decoder.SetSource(&source);
    decoder.video_bitreader_init();
    if (!decoder.OpenSequence()) return -1;
    decoder.SetSink(&sink);
    source.Rewind();
    decoder.video_bitreader_init();
    decoder.DecodeToEnd();
    frames = sink.frames;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same through the frame store: every frame copied into its own planes.
double OursWithStoreSeconds(const std::vector<uint8_t>& es, int& frames) {
    using namespace dvdvideo;
    struct Drain : PictureSink {
        FrameStore& store;
        int frames = 0;
        explicit Drain(FrameStore& s) : store(s) {}
        void output_picture(const FramePlanes& p, uint32_t i) override {
            store.output_picture(p, i);
            OutputFrame f;
            while (store.TakeFrame(f)) ++frames;
        }
    };
    const auto start = Clock::now();
    MemoryByteSource source(es.data(), es.size());
    VideoDecoder decoder;
    FrameStore store(decoder.Status());
    Drain drain(store);
    decoder.SetSource(&source);
    decoder.video_bitreader_init();
    if (!decoder.OpenSequence()) return -1;
    store.SetGeometry(decoder.Geometry());
    decoder.SetSink(&drain);
    source.Rewind();
    decoder.video_bitreader_init();
    decoder.DecodeToEnd();
    frames = drain.frames;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double LibavSeconds(const videofixtures::EncodedStream& s, int& frames) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    const qbav::CodecContextPtr decOwner(avcodec_alloc_context3(codec));
    AVCodecContext* dec = decOwner.get();
    dec->thread_count = 1;
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    const qbav::FramePtr frameOwner(av_frame_alloc());
    AVFrame* frame = frameOwner.get();
    // Packets are prepared before the clock starts, as our side reads memory.
    std::vector<qbav::PacketPtr> packets;
    for (const auto& p : s.packets) {
        qbav::PacketPtr q(av_packet_alloc());
        av_new_packet(q.get(), int(p.size()));
        std::memcpy(q->data, p.data(), p.size());
        packets.push_back(std::move(q));
    }
    frames = 0;
    const auto start = Clock::now();
    avcodec_open2(dec, codec, nullptr);
    for (const qbav::PacketPtr& p : packets) {
        av_packet_ref(pkt, p.get());
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(dec, frame) >= 0) ++frames;
    }
    avcodec_send_packet(dec, nullptr);
    while (avcodec_receive_frame(dec, frame) >= 0) ++frames;
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    return t;
}

}  // namespace

int main() {
    videofixtures::EsSpec spec;
    spec.width = 720;
    spec.height = 576;
    spec.frames = 150;
    spec.gopSize = 12;
    spec.bFrames = 2;
    spec.bitRate = 6000000;
    spec.threads = 0;
    const auto& stream = videofixtures::Encode(spec);
    std::printf("stream: %dx%d, %d frames, %.2f Mbit/s\n", spec.width, spec.height, spec.frames,
                stream.es.size() * 8.0 * 25 / spec.frames / 1e6);

    double ours = 1e30, store = 1e30, libav = 1e30;
    int nOurs = 0, nStore = 0, nLibav = 0;
    std::vector<double> ratioOurs, ratioStore;
    for (int r = 0; r < kRounds; ++r) {
        const double l = LibavSeconds(stream, nLibav);
        const double o = OursSeconds(stream.es, nOurs);
        const double s = OursWithStoreSeconds(stream.es, nStore);
        ratioOurs.push_back(l / o);
        ratioStore.push_back(l / s);
        libav = std::min(libav, l);
        ours = std::min(ours, o);
        store = std::min(store, s);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double fpsLibav = nLibav / libav, fpsOurs = nOurs / ours, fpsStore = nStore / store;
    const double rOurs = median(ratioOurs), rStore = median(ratioStore);
    std::printf("libavcodec (1 thread):        %8.1f fps (%d frames)\n", fpsLibav, nLibav);
    std::printf("decoder:                      %8.1f fps (%d frames)  %.2fx\n", fpsOurs, nOurs,
                rOurs);
    std::printf("decoder + frame store copies: %8.1f fps (%d frames)  %.2fx\n", fpsStore, nStore,
                rStore);
    const bool ok = rOurs >= kGoal && nOurs == nLibav;
    std::printf("goal >= %.2fx libavcodec: %s\n", kGoal, ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
