// MPEG audio layer II decoding of the DVD source against libavcodec's
// mp2float on the same 20 s 48 kHz stereo 256 kbit/s stream, in one process,
// and the 48 to 44.1 kHz resampler at each quality:
//   decoder real-time factor / mp2float's      goal >= 0.5
//   resampler at quality 1                     goal >= 300x real time
// Each case runs several rounds; the best round counts. The decoder is fed
// 2,048-byte pieces as program-stream payloads arrive; mp2float gets the
// frames already split by its parser (outside the clock).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "BenchClock.h"
#include "LibavOwners.h"
#include "MpaReference.h"
#include "audio/mpa/MPADecoder.h"
#include "audio/resample/Resampler.h"

namespace {

constexpr int kRounds = 11;
constexpr double kSeconds = 20.0;

double Best(const std::function<void()>& fn, int rounds = kRounds) {
    return bench::BestWallSeconds(rounds, fn);
}

std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& stream) {
    const AVCodec* codec = avcodec_find_decoder_by_name("mp2float");
    qbav::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    AVCodecParserContext* parser = av_parser_init(codec->id);
    std::vector<std::vector<uint8_t>> frames;
    const uint8_t* data = stream.data();
    int left = static_cast<int>(stream.size());
    while (true) {
        uint8_t* out = nullptr;
        int size = 0;
        const int used = av_parser_parse2(parser, ctx.get(), &out, &size, data, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) break;
        if (data) data += used;
        left -= used;
        if (size > 0) frames.emplace_back(out, out + size);
        if (left == 0 && size == 0) {
            if (!data) break;
            data = nullptr;
        }
    }
    av_parser_close(parser);
    return frames;
}

}  // namespace

int main() {
    const std::vector<uint8_t> stream = mpatest::EncodeMp2(48000, 2, 256000, kSeconds);
    const auto frames = SplitFrames(stream);

    int64_t ourValues = 0;
    auto runOurs = [&] {
        auto dec = std::make_unique<MPADecoder>();
        ourValues = 0;
        int rate = 0, notify = 0;
        for (size_t pos = 0; pos < stream.size(); pos += 2048) {
            const int n = static_cast<int>(std::min<size_t>(2048, stream.size() - pos));
            ourValues += dec->MPADecDecode(stream.data() + pos, n, &rate, &notify) / 2;
        }
    };

    int64_t refSamples = 0;
    auto runRef = [&] {
        const AVCodec* codec = avcodec_find_decoder_by_name("mp2float");
        qbav::CodecContextPtr ctx(avcodec_alloc_context3(codec));
        avcodec_open2(ctx.get(), codec, nullptr);
        const qbav::PacketPtr pktOwner(av_packet_alloc());
        AVPacket* pkt = pktOwner.get();
        const qbav::FramePtr frameOwner(av_frame_alloc());
        AVFrame* frame = frameOwner.get();
        refSamples = 0;
        for (const auto& f : frames) {
            pkt->data = const_cast<uint8_t*>(f.data());
            pkt->size = static_cast<int>(f.size());
            avcodec_send_packet(ctx.get(), pkt);
            while (avcodec_receive_frame(ctx.get(), frame) >= 0) {
                refSamples += frame->nb_samples;
                av_frame_unref(frame);
            }
        }
    };
    // Rounds alternate between the two so that both see the same machine load.
    double ours = 1e30, ref = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        ours = std::min(ours, Best(runOurs, 1));
        ref = std::min(ref, Best(runRef, 1));
    }

    const double ourRt = kSeconds / ours, refRt = kSeconds / ref;
    std::printf("MPEG audio layer II, 48 kHz stereo 256 kbit/s, %.0f s (%lld / %lld samples)\n",
                kSeconds, static_cast<long long>(ourValues / 2),
                static_cast<long long>(refSamples));
    std::printf("  ours      %8.1fx real time\n", ourRt);
    std::printf("  mp2float  %8.1fx real time\n", refRt);
    std::printf("  ratio     %8.2f  (goal >= 0.5)  %s\n", ourRt / refRt,
                ourRt / refRt >= 0.5 ? "ok" : "BELOW GOAL");

    // Resampler: 60 s of a 48 kHz stereo tone.
    const int inFrames = 48000 * 60;
    std::vector<int16_t> tone(static_cast<size_t>(inFrames) * 2);
    for (int n = 0; n < inFrames; ++n)
        tone[2 * n] = tone[2 * n + 1] =
            static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 997.0 * n / 48000)));
    std::printf("Resampler 48 -> 44.1 kHz stereo, 60 s\n");
    for (int q = 1; q <= 4; ++q) {
        int64_t outBytes = 0;
        const double t = Best([&] {
            Resampler r;
            r.SetSink([&](int length, const int16_t*) { outBytes += length; });
            outBytes = 0;
            r.resample_init(q);
            for (int f = 0; f < inFrames; f += 1536)
                r.resample_feed(std::min(1536, inFrames - f) * 4, tone.data() + 2 * f);
        });
        const double rt = 60.0 / t;
        std::printf(
            "  quality %d %8.1fx real time (%lld frames)%s\n", q, rt,
            static_cast<long long>(outBytes / 4),
            q == 1 ? (rt >= 300.0 ? "  goal >= 300: ok" : "  goal >= 300: BELOW GOAL") : "");
    }
    return 0;
}
