// The file player on a 1280x720 30 fps H.264 + AAC file, played in real time
// into SDL's disk audio driver as a 400x300 RGB24 letterboxed picture that a
// host locks and copies 25 times a second, against a bare libav loop that
// decodes the same video and audio and scales and resamples them the same way
// as fast as it can. Printed:
//   CPU seconds per second of media, player / bare           (the ratio)
//   the pools' computed size                                  (about 49 MB)
//   resident memory growth over the playback                  goal < 5 MB
//   CPU while paused, percent of one core                     goal < 5 %
// Usage: player_bench [seconds of playback, default 30]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "BenchClock.h"
#include "FilePlayer.h"
#include "FilePlayerImpl.h"
#include "Fixtures.h"
#include "LibavOwners.h"
#include "MediaLibrary.h"
#include "PoolCounts.h"

namespace {

constexpr int kOutW = 400, kOutH = 300;

double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Stream {
    qbav::CodecContextPtr ctx;
    int index = -1;
};

Stream OpenStream(AVFormatContext* fmt, AVMediaType type) {
    Stream s;
    s.index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
    if (s.index < 0) throw std::runtime_error("no stream");
    AVStream* st = fmt->streams[s.index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    s.ctx.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(s.ctx.get(), st->codecpar);
    s.ctx->pkt_timebase = st->time_base;
    if (type == AVMEDIA_TYPE_VIDEO) s.ctx->thread_count = 0;  // as the library's decoder
    if (avcodec_open2(s.ctx.get(), codec, nullptr) < 0) throw std::runtime_error("codec open");
    return s;
}

// The same work without the player: every frame decoded and scaled to
// 400x300 RGB24 (letterboxed), every audio frame decoded and resampled to
// 48 kHz signed 16-bit stereo. Returns CPU seconds per second of media.
double BareCpuPerSecond(const std::string& path, double seconds) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("open");
    const qbav::InputFormatPtr fmtOwner(fmt);
    avformat_find_stream_info(fmt, nullptr);
    Stream v = OpenStream(fmt, AVMEDIA_TYPE_VIDEO);
    Stream a = OpenStream(fmt, AVMEDIA_TYPE_AUDIO);
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 48000, &a.ctx->ch_layout,
                        a.ctx->sample_fmt, a.ctx->sample_rate, 0, nullptr);
    const qbav::SwrPtr swrOwner(swr);
    swr_init(swr);
    qbav::SwsPtr sws;
    std::vector<uint8_t> picture(static_cast<size_t>(kOutW) * kOutH * 3);
    std::vector<uint8_t> samples(48000 * 4);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    const qbav::FramePtr frameOwner(av_frame_alloc());
    AVFrame* frame = frameOwner.get();
    const double vtb = av_q2d(fmt->streams[v.index]->time_base);
    bool done = false;

    auto receive = [&](Stream& s) {
        while (avcodec_receive_frame(s.ctx.get(), frame) == 0) {
            if (&s == &v) {
                if (frame->best_effort_timestamp * vtb >= seconds) done = true;
                // Fit 16:9 into 4:3: 400x225 in the middle.
                const int h = kOutW * frame->height / frame->width;
                // sws_getCachedContext frees the context it is given when it
                // returns another.
                sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height,
                                               static_cast<AVPixelFormat>(frame->format), kOutW, h,
                                               AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                               nullptr));
                uint8_t* dst[4] = {
                    picture.data() + static_cast<size_t>((kOutH - h) / 2) * kOutW * 3, nullptr,
                    nullptr, nullptr};
                int ls[4] = {kOutW * 3, 0, 0, 0};
                sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, ls);
            } else {
                uint8_t* dst[1] = {samples.data()};
                swr_convert(swr, dst, 48000, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    };
    const double start = bench::CpuSeconds();
    while (!done && av_read_frame(fmt, pkt) >= 0) {
        Stream* s = pkt->stream_index == v.index ? &v : pkt->stream_index == a.index ? &a : nullptr;
        if (s) {
            avcodec_send_packet(s->ctx.get(), pkt);
            receive(*s);
        }
        av_packet_unref(pkt);
    }
    const double cpu = bench::CpuSeconds() - start;
    return cpu / seconds;
}

size_t PoolBytes(CFilePlayerImpl* player) {
    const uint64_t surfaces = pooltest::TotalCount(player->SurfacePool());
    size_t total = surfaces * pooltest::BufferBytes<CVideoSurface>(player->SurfacePool());
    const uint64_t blocks = pooltest::TotalCount(player->SamplePool());
    total += blocks * pooltest::BufferBytes<CAudioSamples>(player->SamplePool());
    return total;
}

// Plays for `seconds` while a host copies the current frame every 40 ms.
void Draw(CFilePlayer* player, double seconds, std::vector<uint8_t>& canvas) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        SVideoFormat f{};
        double t = 0;
        if (const void* pixels = player->LockCurrentFrame(&f, &t)) {
            std::memcpy(canvas.data(), pixels,
                        std::min(canvas.size(), static_cast<size_t>(f.iLineSize[0]) * f.iHeight));
            player->UnlockCurrentFrame();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 30.0;
    constexpr double kWarmUp = 2.0;
    constexpr double kPause = 5.0;
    try {
        InitMediaLibrary();
        fixtures::ScopedEnvironment env;  // disk audio at the real pace
        std::printf("writing the %.0f s 1280x720 fixture...\n", seconds + kWarmUp + 2);
        std::fflush(stdout);
        const std::string path = fixtures::Benchmark720p(seconds + kWarmUp + 2);

        // The bare loop's best of three rounds.
        double bare = 1e30;
        for (int i = 0; i < 3; ++i) bare = std::min(bare, BareCpuPerSecond(path, seconds));

        SFilePlayerParam param{};
        param.bVideo = true;
        param.bAudio = true;
        param.sVideo.iWidth = kOutW;
        param.sVideo.iHeight = kOutH;
        param.sVideo.iLineSize[0] = kOutW * 3;
        param.sVideo.enumColorFormat = CF_RGB24;
        param.iAspectMode = AM_FIT;
        auto* player = static_cast<CFilePlayerImpl*>(CreateFilePlayer(&param));
        if (!player || player->Open(path.c_str(), nullptr) != 0)
            throw std::runtime_error("player open");
        const size_t poolBytes = PoolBytes(player);
        std::vector<uint8_t> canvas(static_cast<size_t>(kOutW) * kOutH * 3);

        player->Play();
        Draw(player, kWarmUp, canvas);
        const double rssStart = ResidentMB();
        const double cpuStart = bench::CpuSeconds();
        const double posStart = player->GetPos();
        Draw(player, seconds, canvas);
        const double cpuPlay = bench::CpuSeconds() - cpuStart;
        const double posPlayed = player->GetPos() - posStart;
        const double rssEnd = ResidentMB();

        player->Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double cpuPauseStart = bench::CpuSeconds();
        Draw(player, kPause, canvas);
        const double pausedShare = (bench::CpuSeconds() - cpuPauseStart) / kPause * 100.0;
        const double cpuIdleStart = bench::CpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(kPause));
        const double idleShare = (bench::CpuSeconds() - cpuIdleStart) / kPause * 100.0;
        player->Release();
        delete player;

        const double ours = cpuPlay / std::max(posPlayed, 1e-3);
        std::printf("\n720p playback, %.1f s played (400x300 RGB24 picture)\n", posPlayed);
        std::printf(
            "  CPU per second of media: player %.3f s, bare decode+scale %.3f s, ratio %.2fx\n",
            ours, bare, ours / bare);
        std::printf("  pools' computed size: %zu bytes (%.1f MB)\n", poolBytes, poolBytes / 1e6);
        std::printf(
            "  resident memory: %.1f MB -> %.1f MB over %.0f s, growth %.2f MB (goal < 5 MB: %s)\n",
            rssStart, rssEnd, seconds, rssEnd - rssStart, Verdict(rssEnd - rssStart < 5.0));
        std::printf(
            "  CPU while paused: %.2f%% of one core with the host drawing 25 times a second, "
            "%.2f%% without"
            " (goal < 5%%: %s)\n",
            pausedShare, idleShare, Verdict(pausedShare < 5.0));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "player_bench: %s\n", e.what());
        return 1;
    }
}
