// The file decoder against a bare libav loop on the same 1280x720 30 fps
// H.264 + AAC file, in one process:
//   (a) 300 consecutive frames as 400x300 RGB24          limit 1.05x
//   (b) 40 frames over 10 s, each by seek then read        limit 1.3x sequential decoding
//   (c) all audio as 1920-sample 48 kHz S16 stereo blocks  limit 1.1x
// Every case runs several rounds; the best round of each side counts. The
// clock runs from after the file is open (input, stream probe, codecs) to the
// last item read, on both sides.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "FileDecoder.h"
#include "Fixtures.h"
#include "LibavOwners.h"
#include "MediaLibrary.h"

namespace {

constexpr int kRounds = 7;
constexpr int kOutW = 400, kOutH = 300;

// Each round sets the start once its file is open and the end after its last read.
std::chrono::steady_clock::time_point g_start, g_end;
void StartClock() { g_start = std::chrono::steady_clock::now(); }
void StopClock() { g_end = std::chrono::steady_clock::now(); }

double Seconds(const std::function<void()>& fn) {
    fn();
    return std::chrono::duration<double>(g_end - g_start).count();
}

double Best(const std::function<void()>& fn, int rounds = kRounds) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) best = std::min(best, Seconds(fn));
    return best;
}

// The bare loop (fixtures::BareDecoder) decodes pictures with as many threads
// as the library uses (automatic) and sound with one.
//
// Calls fn for every decoded frame until it returns false or the file ends;
// the clock runs over the decoding only.
void TimedDecode(fixtures::BareDecoder& b, const std::function<bool(AVFrame*)>& fn) {
    StartClock();
    b.Decode(fn);
    StopClock();
}

// Scales a decoded frame to the kOutW x kOutH RGB24 picture out.
// sws_getCachedContext frees the context it is given when it returns another.
void ScaleToOut(qbav::SwsPtr& sws, const AVFrame* f, std::vector<uint8_t>& out) {
    sws.reset(sws_getCachedContext(sws.release(), f->width, f->height,
                                   static_cast<AVPixelFormat>(f->format), kOutW, kOutH,
                                   AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int ls[4] = {kOutW * 3, 0, 0, 0};
    sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, ls);
}

void BareFrames(const std::string& path, int count, std::vector<uint8_t>& out) {
    fixtures::BareDecoder b(path, AVMEDIA_TYPE_VIDEO, 0);
    qbav::SwsPtr sws;
    int n = 0;
    TimedDecode(b, [&](AVFrame* f) {
        ScaleToOut(sws, f, out);
        return ++n < count;
    });
}

// Sequential decoding of the first `seconds`, converting the frames shown at
// the given times.
void BareSequential(const std::string& path, double seconds, const std::vector<double>& picks,
                    std::vector<uint8_t>& out) {
    fixtures::BareDecoder b(path, AVMEDIA_TYPE_VIDEO, 0);
    qbav::SwsPtr sws;
    const AVRational tb = b.Stream()->time_base;
    size_t next = 0;
    TimedDecode(b, [&](AVFrame* f) {
        double t = f->best_effort_timestamp * av_q2d(tb);
        if (next < picks.size() && t + 1.0 / 30 > picks[next] + 1e-6) {
            ScaleToOut(sws, f, out);
            while (next < picks.size() && t + 1.0 / 30 > picks[next] + 1e-6) ++next;
        }
        return t + 1.0 / 30 < seconds;
    });
}

void BareAudio(const std::string& path, std::vector<uint8_t>& block) {
    fixtures::BareDecoder b(path, AVMEDIA_TYPE_AUDIO);
    SwrContext* swr = nullptr;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    AVCodecContext* ctx = b.Codec();
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, 48000, &ctx->ch_layout, ctx->sample_fmt,
                        ctx->sample_rate, 0, nullptr);
    const qbav::SwrPtr swrOwner(swr);
    swr_init(swr);
    std::vector<uint8_t> acc(3840000);
    int count = 0;
    auto deliver = [&] {
        while (count >= 1920) {
            std::memcpy(block.data(), acc.data(), 1920 * 4);
            std::memmove(acc.data(), acc.data() + 1920 * 4, static_cast<size_t>(count - 1920) * 4);
            count -= 1920;
        }
    };
    TimedDecode(b, [&](AVFrame* f) {
        uint8_t* dst[1] = {acc.data() + static_cast<size_t>(count) * 4};
        int n = swr_convert(swr, dst, 3840000 / 4 - count,
                            const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (n > 0) count += n;
        deliver();
        return true;
    });
}

std::unique_ptr<CFileDecoder> Open(const std::string& path) {
    std::unique_ptr<CFileDecoder> dec(CreateFileDecoder());
    if (!dec || dec->Open(path.c_str(), nullptr) != 0) throw std::runtime_error("decoder open");
    return dec;
}

SVideoFormat OutFormat() {
    SVideoFormat f{};
    f.iWidth = kOutW;
    f.iHeight = kOutH;
    f.iLineSize[0] = kOutW * 3;
    f.enumColorFormat = CF_RGB24;
    return f;
}

void OursFrames(const std::string& path, int count, std::vector<uint8_t>& out) {
    auto dec = Open(path);
    StartClock();
    SVideoFormat f = OutFormat();
    dec->SetOutputFormat(&f, nullptr, AM_STRETCH);
    for (int n = 0; n < count;) {
        SFrameInfo info{};
        if (dec->ReadFrame(out.data(), nullptr, &info) != 0) break;
        if (info.iType == 1) ++n;
    }
    StopClock();
}

void OursSeeks(const std::string& path, const std::vector<double>& picks,
               std::vector<uint8_t>& out) {
    auto dec = Open(path);
    StartClock();
    for (double t : picks) {
        SVideoFormat f = OutFormat();
        dec->SetOutputFormat(&f, nullptr, AM_STRETCH);  // as the GIF writer does, every frame
        dec->Seek(t);
        SFrameInfo info{};
        dec->ReadFrame(out.data(), nullptr, &info);
    }
    StopClock();
}

void OursAudio(const std::string& path, std::vector<uint8_t>& block) {
    auto dec = Open(path);
    StartClock();
    SAudioFormat a{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    dec->SetOutputFormat(nullptr, &a, 0);
    for (;;) {
        SFrameInfo info{};
        if (dec->ReadFrame(nullptr, block.data(), &info) != 0) break;
    }
    StopClock();
}

void Report(const char* what, double ours, double bare, double limit) {
    const double ratio = ours / bare;
    std::printf("%-52s ours %8.1f ms  bare %8.1f ms  ratio %.3f  (limit %.2f) %s\n", what,
                ours * 1e3, bare * 1e3, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    InitMediaLibrary();
    const std::string path = fixtures::Benchmark720p(10.0);
    std::vector<uint8_t> picture(kOutW * kOutH * 3), block(1920 * 4);
    std::vector<double> picks;
    for (int i = 0; i < 40; ++i) picks.push_back(i * 10.0 / 40);
    std::printf("decoder bench: %s, best of %d rounds\n", path.c_str(), kRounds);

    // Warm the file cache and the decoders once.
    OursFrames(path, 30, picture);
    BareFrames(path, 30, picture);

    double a1 = Best([&] { OursFrames(path, 300, picture); });
    double a0 = Best([&] { BareFrames(path, 300, picture); });
    Report("(a) 300 frames as 400x300 RGB24", a1, a0, 1.05);

    double b1 = Best([&] { OursSeeks(path, picks, picture); });
    double b0 = Best([&] { BareSequential(path, 10.0, picks, picture); });
    Report("(b) 40 frames over 10 s by seek+read vs sequential", b1, b0, 1.3);

    // A few milliseconds each: more rounds.
    double c1 = Best([&] { OursAudio(path, block); }, 5 * kRounds);
    double c0 = Best([&] { BareAudio(path, block); }, 5 * kRounds);
    Report("(c) all audio as 1920-sample 48 kHz S16 stereo", c1, c0, 1.1);
    return 0;
}
