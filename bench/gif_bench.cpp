// The whole GIF save against a bare libav loop on the same 10 s of a
// 1280x720 30 fps H.264 file, in one process:
//   (a) the default job: 40 frames of 240x180 (frame count 40, delay 20)
//   (b) 15 frames per second over the same 10 s: 150 frames of 240x180
// For each: the save's phases (seek+decode, compose, PNG, MagickWand, file
// write), the whole save against a bare sequential decode that scales the
// frames at the GIF's times (limit 2x for (a)), the GIF encoding per frame
// (palette + PNG + MagickWand + file write; limit 10 ms), and the mean PSNR
// of the written GIF's frames against the source frames at their times
// scaled straight to 240x180, for the writer's palette road and for the
// full-colour PNG road that leaves the quantisation to ImageMagick (the
// palette road must stay within 0.5 dB of it, or above).
//
// (c) repeats the PSNR comparison on colour-rich synthetic frames, encoded
// without the decoder, where the colour reduction is hardest.
//
// Both decoders use automatic threads. The fast road's save and the bare
// loop run several rounds and their best counts; the full-colour road runs
// once (it takes about half a second per frame here). --quick skips it for
// (b). The PSNR against the composed frames (the writer's 400x300 frame
// scaled to 240x180, before any colour reduction) is printed too: it shows
// the colour reduction's own share of the error.
#include <algorithm>
#include <chrono>
#include <cmath>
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
#include <libswscale/swscale.h>
}

#include <wand/MagickWand.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "FileDecoder.h"
#include "Fixtures.h"
#include "LibavOwners.h"
#include "MediaLibrary.h"
#include "app/gif/GIFCompose.h"
#include "app/gif/GIFWriter.h"
#include "platform/AtomicFile.h"
#include "platform/Images.h"
#include "platform/SystemLog.h"

namespace {

constexpr int kRounds = 5;
constexpr double kSeconds = 10.0;

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

using RGB = std::vector<uint8_t>;  // packed RGB24

// Decodes the first `seconds` of the video in order with every frame, and
// scales the frames shown at the pick times: to 400x300 as the writer's
// decoder does (timed), and, when wanted, straight to the GIF size as the
// reference pictures (not part of the work measured; done on the first
// round only).
double BareSequential(const std::string& path, double seconds, const std::vector<double>& picks,
                      int refW, int refH, std::vector<RGB>* reference) {
    fixtures::BareDecoder bare(path, AVMEDIA_TYPE_VIDEO,
                               0);  // automatic threads, as the file decoder
    const AVFormatContext* fmt = bare.Input();
    const AVStream* st = bare.Stream();
    qbav::SwsPtr sws;
    qbav::SwsPtr ref;
    std::vector<uint8_t> out(400 * 300 * 3);
    const double start =
        fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / double(AV_TIME_BASE) : 0.0;
    const double frameDur = 1.0 / av_q2d(st->avg_frame_rate);
    size_t next = 0;
    double spentOnReference = 0;

    const Clock::time_point t0 = Clock::now();
    bare.Decode([&](AVFrame* f) {
        const double t = f->best_effort_timestamp * av_q2d(st->time_base) - start;
        const bool shown = next < picks.size() && t + frameDur > picks[next] + 1e-6;
        if (shown) {
            // sws_getCachedContext frees the context it is given when it
            // returns another.
            sws.reset(sws_getCachedContext(
                sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format), 400, 300,
                AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
            uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
            int ls[4] = {400 * 3, 0, 0, 0};
            sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, ls);
            if (reference != nullptr) {
                const Clock::time_point r0 = Clock::now();
                ref.reset(sws_getCachedContext(
                    ref.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format), refW,
                    refH, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
                RGB picture(static_cast<size_t>(refW) * refH * 3);
                uint8_t* rdst[4] = {picture.data(), nullptr, nullptr, nullptr};
                int rls[4] = {refW * 3, 0, 0, 0};
                sws_scale(ref.get(), f->data, f->linesize, 0, f->height, rdst, rls);
                while (next < picks.size() && t + frameDur > picks[next] + 1e-6) {
                    reference->push_back(picture);
                    ++next;
                }
                spentOnReference += SecondsSince(r0);
            } else {
                while (next < picks.size() && t + frameDur > picks[next] + 1e-6) ++next;
            }
        }
        return t + frameDur < seconds;
    });
    const double elapsed = SecondsSince(t0) - spentOnReference;
    return elapsed;
}

struct Save {
    double seconds = 0;
    GIFWriteResult result;
};

Save SaveGIF(const std::string& path, const GIFSnapshot& snapshot, const QString& dest,
             GIFEncoding encoding) {
    std::unique_ptr<CFileDecoder> decoder(CreateFileDecoder());
    if (!decoder || decoder->Open(path.c_str(), nullptr) != 0)
        throw std::runtime_error("decoder open");
    Save s;
    const Clock::time_point t0 = Clock::now();
    s.result = WriteGIF(*decoder, snapshot, dest, nullptr, encoding);
    s.seconds = SecondsSince(t0);
    if (!s.result.ok()) throw std::runtime_error("write: " + s.result.message.toStdString());
    return s;
}

std::vector<RGB> ReadGIFFrames(const QString& dest, int& width, int& height) {
    QFile file(dest);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("read back");
    const QByteArray bytes = file.readAll();
    MagickWand* wand = NewMagickWand();
    if (MagickReadImageBlob(wand, bytes.constData(), static_cast<size_t>(bytes.size())) ==
        MagickFalse)
        throw std::runtime_error("read back GIF");
    std::vector<RGB> frames;
    MagickResetIterator(wand);
    while (MagickNextImage(wand) != MagickFalse) {
        width = static_cast<int>(MagickGetImageWidth(wand));
        height = static_cast<int>(MagickGetImageHeight(wand));
        RGB rgb(static_cast<size_t>(width) * height * 3);
        MagickExportImagePixels(wand, 0, 0, width, height, "RGB", CharPixel, rgb.data());
        frames.push_back(std::move(rgb));
    }
    DestroyMagickWand(wand);
    return frames;
}

// The frames the writer composes (before any colour reduction), for the
// quantisation's own share of the error.
std::vector<RGB> ComposedFrames(const std::string& path, const GIFSnapshot& snapshot,
                                const GIFFramePlan& plan) {
    std::unique_ptr<CFileDecoder> decoder(CreateFileDecoder());
    if (!decoder || decoder->Open(path.c_str(), nullptr) != 0)
        throw std::runtime_error("decoder open");
    std::vector<uint8_t> buffer(kGIFSourceBufferSize);
    std::vector<RGB> frames;
    for (int64_t i = 0; i < plan.count; ++i) {
        ReadVideoFrameAt(*decoder, plan.frameTime(i), kGIFSourceWidth, kGIFSourceHeight,
                         buffer.data());
        const QImage composed =
            ImageWithEffects(
                platform::ImageFromRGB24Buffer(buffer.data(), kGIFSourceWidth, kGIFSourceHeight),
                plan.width, plan.height, snapshot)
                .convertToFormat(QImage::Format_RGB888);
        RGB rgb(static_cast<size_t>(plan.width) * plan.height * 3);
        for (int y = 0; y < plan.height; ++y)
            std::memcpy(rgb.data() + static_cast<size_t>(y) * plan.width * 3,
                        composed.constScanLine(y), static_cast<size_t>(plan.width) * 3);
        frames.push_back(std::move(rgb));
    }
    return frames;
}

double PSNR(const RGB& a, const RGB& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double MeanPSNR(const std::vector<RGB>& gif, const std::vector<RGB>& reference) {
    if (gif.size() != reference.size() || gif.empty())
        throw std::runtime_error("frame counts differ");
    double sum = 0;
    for (size_t i = 0; i < gif.size(); ++i) sum += PSNR(gif[i], reference[i]);
    return sum / double(gif.size());
}

void PrintPhases(const char* road, const Save& s) {
    const GIFPhaseTimes& t = s.result.times;
    const double n = double(s.result.frames);
    std::printf(
        "  %-12s whole %8.1f ms | seek+decode %7.1f | compose %6.1f | PNG %7.1f | MagickWand %8.1f "
        "| write %7.1f"
        " ms\n",
        road, s.seconds * 1e3, t.decode * 1e3, t.compose * 1e3, t.png * 1e3, t.magick * 1e3,
        t.write * 1e3);
    std::printf(
        "  %-12s per frame: decode %.2f  compose %.2f  PNG %.2f  MagickWand %.2f  write %.2f ms  "
        "(%lld bytes)\n",
        "", t.decode * 1e3 / n, t.compose * 1e3 / n, t.png * 1e3 / n, t.magick * 1e3 / n,
        t.write * 1e3 / n, static_cast<long long>(s.result.fileSize));
}

bool RunCase(const char* title, const std::string& path, const GIFOptions& options,
             bool withFullColour, bool checkWhole) {
    GIFSnapshot snapshot;
    snapshot.options = options;
    snapshot.leftValue = 0.0;
    snapshot.rightValue = kSeconds;
    snapshot.viewFrame = {{0, 0}, {400, 300}};
    snapshot.viewBounds = {{0, 0}, {400, 300}};
    const GIFFramePlan plan = MakeGIFFramePlan(options, snapshot.leftValue, snapshot.rightValue);
    std::vector<double> picks;
    for (int64_t i = 0; i < plan.count; ++i) picks.push_back(plan.frameTime(i));
    std::printf("%s: %lld frames of %dx%d, delay %lld\n", title, static_cast<long long>(plan.count),
                plan.width, plan.height, static_cast<long long>(plan.frameDelay(0)));

    std::vector<RGB> reference;
    BareSequential(path, kSeconds, picks, plan.width, plan.height, &reference);
    double bare = 1e30;
    for (int r = 0; r < kRounds; ++r)
        bare =
            std::min(bare, BareSequential(path, kSeconds, picks, plan.width, plan.height, nullptr));

    const QString dir = QString::fromStdString(fixtures::TempDir());
    const QString fastPath = QDir(dir).filePath(QStringLiteral("bench-palette.gif"));
    Save fast;
    fast.seconds = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        Save s = SaveGIF(path, snapshot, fastPath, GIFEncoding::Palette);
        if (s.seconds < fast.seconds) fast = s;
    }
    int w = 0, h = 0;
    const std::vector<RGB> composed = ComposedFrames(path, snapshot, plan);
    const std::vector<RGB> fastFrames = ReadGIFFrames(fastPath, w, h);
    const double fastPSNR = MeanPSNR(fastFrames, reference);
    const double fastQuant = MeanPSNR(fastFrames, composed);

    std::printf("  bare sequential decode+scale of %.0f s: %.1f ms\n", kSeconds, bare * 1e3);
    PrintPhases("palette", fast);
    const double n = double(fast.result.frames);
    const double encodePerFrame =
        (fast.result.times.png + fast.result.times.magick + fast.result.times.write) / n;
    const double ratio = fast.seconds / bare;
    bool ok = encodePerFrame < 0.010;
    std::printf("  whole save / bare decode: %.3f%s\n", ratio,
                checkWhole ? (ratio <= 2.0 ? "  (limit 2.00) ok" : "  (limit 2.00) OVER") : "");
    if (checkWhole) ok = ok && ratio <= 2.0;
    std::printf("  GIF encoding per frame: %.2f ms  (limit 10 ms) %s\n", encodePerFrame * 1e3,
                encodePerFrame < 0.010 ? "ok" : "OVER");
    std::printf(
        "  mean PSNR against the source frames: palette %.2f dB (against the composed frames: %.2f "
        "dB)\n",
        fastPSNR, fastQuant);

    if (withFullColour) {
        const QString fullPath = QDir(dir).filePath(QStringLiteral("bench-fullcolour.gif"));
        const Save full = SaveGIF(path, snapshot, fullPath, GIFEncoding::FullColourPNG);
        const std::vector<RGB> fullFrames = ReadGIFFrames(fullPath, w, h);
        const double fullPSNR = MeanPSNR(fullFrames, reference);
        const double fullQuant = MeanPSNR(fullFrames, composed);
        PrintPhases("full colour", full);
        const double fullEncode =
            (full.result.times.png + full.result.times.magick + full.result.times.write) / n;
        std::printf(
            "  GIF encoding per frame: palette %.2f ms, full colour %.2f ms: %.1fx faster\n",
            encodePerFrame * 1e3, fullEncode * 1e3, fullEncode / encodePerFrame);
        const bool psnrOk = fastPSNR >= fullPSNR - 0.5;
        std::printf(
            "  mean PSNR: palette %.2f dB, full colour %.2f dB, difference %+.2f dB  (limit -0.50) "
            "%s\n",
            fastPSNR, fullPSNR, fastPSNR - fullPSNR, psnrOk ? "ok" : "UNDER");
        std::printf(
            "  against the composed frames (colour reduction alone): palette %.2f dB, full colour "
            "%.2f dB\n",
            fastQuant, fullQuant);
        ok = ok && psnrOk;
    }
    std::printf("\n");
    return ok;
}

// Colour-rich pictures (smooth ramps in all three channels, moving, with
// grain), where the colour reduction has the most to lose: both roads
// encode the same frames, compared with them after reading the GIF back.
bool RunColourRich(int frames) {
    const int W = 240, H = 180;
    std::vector<QImage> images;
    std::vector<RGB> originals;
    uint32_t seed = 12345;
    for (int f = 0; f < frames; ++f) {
        QImage image(W, H, QImage::Format_RGB32);
        RGB rgb(static_cast<size_t>(W) * H * 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = static_cast<int>((seed >> 24) % 9) - 4;
                const double u = double(x) / W, v = double(y) / H, p = f * 0.15;
                const int r =
                    std::clamp(int(127.5 + 127.5 * std::sin(6.2832 * (u + p))) + n, 0, 255);
                const int g = std::clamp(
                    int(127.5 + 127.5 * std::sin(6.2832 * (v * 0.8 + u * 0.3 - p))) + n, 0, 255);
                const int b = std::clamp(
                    int(127.5 + 127.5 * std::cos(6.2832 * (u * v + p * 0.5))) + n, 0, 255);
                image.setPixel(x, y, qRgb(r, g, b));
                uint8_t* q = rgb.data() + (static_cast<size_t>(y) * W + x) * 3;
                q[0] = uint8_t(r);
                q[1] = uint8_t(g);
                q[2] = uint8_t(b);
            }
        images.push_back(image);
        originals.push_back(std::move(rgb));
    }
    const QString dir = QString::fromStdString(fixtures::TempDir());
    double psnr[2] = {0, 0}, perFrame[2] = {0, 0};
    const GIFEncoding roads[2] = {GIFEncoding::Palette, GIFEncoding::FullColourPNG};
    for (int k = 0; k < 2; ++k) {
        const QString dest = QDir(dir).filePath(QStringLiteral("bench-rich-%1.gif").arg(k));
        const Clock::time_point t0 = Clock::now();
        {
            GIFImageList list(W, H);
            QString error;
            for (const QImage& image : images)
                if (!list.addPNG(EncodeGIFFramePNG(image, roads[k]), 10, 0, &error))
                    throw std::runtime_error(error.toStdString());
            platform::AtomicFile file(dest, QStringLiteral("GIF"));
            if (!file.open(&error) || !list.write(file.file(), &error) || !file.commit(&error))
                throw std::runtime_error(error.toStdString());
        }
        perFrame[k] = SecondsSince(t0) / frames;
        int w = 0, h = 0;
        psnr[k] = MeanPSNR(ReadGIFFrames(dest, w, h), originals);
    }
    const bool ok = psnr[0] >= psnr[1] - 0.5;
    std::printf("(c) %d colour-rich frames of %dx%d, encoded alone\n", frames, W, H);
    std::printf("  GIF encoding per frame: palette %.2f ms, full colour %.2f ms\n",
                perFrame[0] * 1e3, perFrame[1] * 1e3);
    std::printf(
        "  mean PSNR against the frames: palette %.2f dB, full colour %.2f dB, difference %+.2f dB"
        "  (limit -0.50) %s\n\n",
        psnr[0], psnr[1], psnr[0] - psnr[1], ok ? "ok" : "UNDER");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    av_log_set_level(AV_LOG_ERROR);
    platform::SetSystemLogSink([](const QString&) {});
    InitMediaLibrary();
    InitGIFWriter();
    const std::string path = fixtures::Benchmark720p(kSeconds);
    std::printf("gif bench: %s, best of %d rounds\n\n", path.c_str(), kRounds);

    GIFOptions a;  // the defaults: frame count 40, delay 20, 240x180
    GIFOptions b;
    b.custom = 0;
    b.framerate = 15;
    bool ok = RunCase("(a) default job", path, a, true, true);
    ok = RunCase("(b) 15 fps", path, b, !quick, false) && ok;
    ok = RunColourRich(quick ? 4 : 12) && ok;
    std::printf("%s\n", ok ? "all targets met" : "TARGETS MISSED");
    return ok ? 0 : 1;
}
