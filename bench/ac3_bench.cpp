// The DVD source's AC-3 decoder against libavcodec's ac3 decoder (float,
// one thread, downmixed to stereo) on the same streams, in one process.
// Prints each side's real-time factor and their ratio; goal: ours at least
// 0.5x libavcodec's speed. Rounds alternate between the two sides so that
// both see the same machine load; the best round of each side counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "LibavOwners.h"

#include "Ac3Fixture.h"
#include "audio/ac3/Ac3Decoder.h"

namespace {

constexpr int kRounds = 9;
constexpr int kFrames = 313;  // about 10 s at 48 kHz

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One round of each side: seconds to decode the whole stream.
double OursSeconds(const ac3test::EncodedStream& s) {
    std::vector<int16_t> pcm;
    pcm.reserve(s.frames.size() * 3072);
    ac3::AC3Decoder decoder;
    decoder.SetGain(1.0);
    const double t0 = Now();
    for (size_t at = 0; at < s.bytes.size(); at += 2016)
        decoder.ac3_decode(s.bytes.data() + at, std::min<size_t>(2016, s.bytes.size() - at),
                           nullptr, pcm);
    const double seconds = Now() - t0;
    if (pcm.size() != s.frames.size() * 3072) throw std::runtime_error("ac3 bench: frames lost");
    return seconds;
}

double LibavSeconds(const ac3test::EncodedStream& s) {
    const AVCodec* codec = avcodec_find_decoder_by_name("ac3");
    if (!codec) throw std::runtime_error("ac3 bench: no ac3 decoder");
    const qbav::CodecContextPtr ctxOwner(avcodec_alloc_context3(codec));
    AVCodecContext* ctx = ctxOwner.get();
    ctx->thread_count = 1;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_opt_set_chlayout(ctx->priv_data, "downmix", &stereo, 0);
    av_opt_set_double(ctx->priv_data, "drc_scale", 0.0, 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("ac3 bench: open");
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    const qbav::FramePtr frameOwner(av_frame_alloc());
    AVFrame* frame = frameOwner.get();
    size_t samples = 0;
    const double t0 = Now();
    for (const auto& f : s.frames) {
        av_new_packet(pkt, int(f.size()));
        std::copy(f.begin(), f.end(), pkt->data);
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            samples += size_t(frame->nb_samples);
            av_frame_unref(frame);
        }
    }
    const double seconds = Now() - t0;
    if (samples != s.frames.size() * 1536)
        throw std::runtime_error("ac3 bench: libavcodec lost frames");
    return seconds;
}

}  // namespace

int main() {
    struct Case {
        const char* name;
        const char* layout;
        int64_t rate;
    } cases[] = {{"2/0 192 kbit/s", "stereo", 192000},
                 {"2/0 448 kbit/s", "stereo", 448000},
                 {"3/2+LFE 448 kbit/s", "5.1", 448000}};
    bool ok = true;
    for (const Case& c : cases) {
        ac3test::EncodeSpec spec;
        spec.layout = c.layout;
        spec.bitRate = c.rate;
        spec.frames = kFrames;
        const auto& s = ac3test::Encode(spec);
        const double audio = s.frames.size() * 1536 / 48000.0;
        double ours = 1e30, libav = 1e30;
        for (int r = 0; r < kRounds; ++r) {
            ours = std::min(ours, OursSeconds(s));
            libav = std::min(libav, LibavSeconds(s));
        }
        const double ratio = libav / ours;
        std::printf("%-20s ours %7.1fx real time, libavcodec %7.1fx, ratio %.2f (goal >= 0.5)\n",
                    c.name, audio / ours, audio / libav, ratio);
        ok &= ratio >= 0.5;
    }
    return ok ? 0 : 1;
}
