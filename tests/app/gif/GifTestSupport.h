// Helpers of the GIF writer's tests: reading a GIF back with MagickWand, a
// decoder that hands out painted frames of our own, snapshots, and a folder
// per test.
#pragma once

#include "FileDecoder.h"
#include "Fixtures.h"
#include "MediaLibrary.h"
#include "app/gif/GIFFramePlan.h"
#include "app/gif/GIFSnapshot.h"

#include <wand/MagickWand.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace gif_test {

struct ReadFrame {
    int width = 0;
    int height = 0;
    size_t delay = 0;
    size_t iterations = 0;
    std::vector<uint8_t> rgb;  // packed RGB24, width * 3 per row, top row first

    const uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
    int index() const { return fixtures::ReadFrameIndex(rgb.data(), width * 3, width, height); }
    // The bar code read inside a region given with its top-left corner.
    int indexIn(int x, int y, int w, int h) const {
        return fixtures::ReadFrameIndexInRegion(rgb.data(), width * 3, x, y, w, h);
    }
    int dominant(int x, int y, int w, int h) const {
        return fixtures::DominantQuadrant(rgb.data(), width * 3, x, y, w, h);
    }
};

struct ReadGIF {
    bool ok = false;
    std::string header;  // the first six bytes ("GIF89a")
    std::vector<ReadFrame> frames;
};

// Reads the file's bytes and decodes them from memory, so that no part of
// the name is ever read as a pattern.
inline ReadGIF ReadBack(const QString& path) {
    ReadGIF out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QByteArray bytes = file.readAll();
    out.header = bytes.left(6).toStdString();
    MagickWand* wand = NewMagickWand();
    if (MagickReadImageBlob(wand, bytes.constData(), static_cast<size_t>(bytes.size())) ==
        MagickFalse) {
        DestroyMagickWand(wand);
        return out;
    }
    MagickResetIterator(wand);
    while (MagickNextImage(wand) != MagickFalse) {
        ReadFrame f;
        f.width = static_cast<int>(MagickGetImageWidth(wand));
        f.height = static_cast<int>(MagickGetImageHeight(wand));
        f.delay = MagickGetImageDelay(wand);
        f.iterations = MagickGetImageIterations(wand);
        f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
        MagickExportImagePixels(wand, 0, 0, f.width, f.height, "RGB", CharPixel, f.rgb.data());
        out.frames.push_back(std::move(f));
    }
    DestroyMagickWand(wand);
    out.ok = true;
    return out;
}

// Every frame of the GIF: the size, the delay (frame i has delays[i mod
// delays.size()]), the loop count and the bar code of the source frame
// frameAt(t) shown at that frame's time t in the plan; the source frames
// only ever move forward.
inline void ExpectFrames(const ReadGIF& gif, const GIFFramePlan& plan, int width, int height,
                         const std::vector<size_t>& delays, size_t iterations,
                         const std::function<int(double)>& frameAt) {
    ASSERT_FALSE(delays.empty());
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.header, "GIF89a");
    ASSERT_EQ(static_cast<int64_t>(gif.frames.size()), plan.count);
    int last = -1;
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        const ReadFrame& f = gif.frames[i];
        EXPECT_EQ(f.width, width) << i;
        EXPECT_EQ(f.height, height) << i;
        EXPECT_EQ(f.delay, delays[i % delays.size()]) << i;
        EXPECT_EQ(f.iterations, iterations) << i;
        const int index = f.index();
        EXPECT_EQ(index, frameAt(plan.frameTime(static_cast<int64_t>(i)))) << "frame " << i;
        EXPECT_GT(index, last) << "frame " << i << " repeats or goes back";
        last = index;
    }
}

// A folder of its own for each test.
class Folder {
public:
    Folder()
        : m_dir(QDir(QString::fromStdString(fixtures::TempDir()))
                    .filePath(QStringLiteral("gif-XXXXXX"))) {}
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString root() const { return m_dir.path(); }
    // Every name in the folder, hidden ones included.
    QStringList entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

inline bool WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The frame index shown at time t in a file of the given rate starting at 0.
inline int FrameAt(double t, double rate) { return static_cast<int>(std::floor(t * rate + 1e-6)); }

// A snapshot with the given options and marks, the video view at
// (viewX, viewY) with the given size, and no layers.
inline GIFSnapshot MakeSnapshot(const GIFOptions& options, double left, double right,
                                double viewW = 400, double viewH = 300, double viewX = 0,
                                double viewY = 0) {
    GIFSnapshot s;
    s.options = options;
    s.leftValue = left;
    s.rightValue = right;
    s.viewFrame = platform::NSMakeRect(viewX, viewY, viewW, viewH);
    s.viewBounds = platform::NSMakeRect(0, 0, viewW, viewH);
    return s;
}

inline GIFOptions FrameCountOptions(int64_t count, int64_t delay, int64_t width = 240,
                                    int64_t height = 180) {
    GIFOptions o;
    o.custom = 1;
    o.framecount = count;
    o.delay = delay;
    o.width = width;
    o.height = height;
    return o;
}

inline GIFOptions FrameRateOptions(float rate, int64_t width = 240, int64_t height = 180) {
    GIFOptions o;
    o.custom = 0;
    o.framerate = rate;
    o.width = width;
    o.height = height;
    return o;
}

inline QImage SolidImage(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A decoder whose picture at time t is fixtures::PaintFrame(round(t * rate)),
// at whatever size it is asked for; the reads listed in failReads (counted
// from 0) fail without touching the buffer.
class PaintedDecoder : public CFileDecoder {
public:
    explicit PaintedDecoder(double rate = 10.0) : m_rate(rate) {}

    std::set<int> failReads;
    int seeks = 0;
    int reads = 0;
    int formats = 0;
    std::vector<double> seekTimes;

    int Open(const char*, const IFOInfo*) override { return 0; }
    int GetMediaFileInfo(SMediaFileInfo*) override { return -1; }
    int GetMediaFileInfoEx(SMediaFileInfoEx*) override { return -1; }
    int SetVideoStream(int) override { return -1; }
    int SetAudioStream(int) override { return 0; }
    int SetSubtitleStream(int, const char*) override { return 0; }
    int SetSubtitleCodePage(const char*) override { return 0; }
    int SetSubtitleFont(const SSubtitleFont&) override { return 0; }
    int SetOutputFormat(SVideoFormat* video, SAudioFormat* audio, int aspect) override {
        ++formats;
        if (video == nullptr || audio != nullptr || aspect != AM_STRETCH ||
            video->enumColorFormat != CF_RGB24)
            return -1;
        m_format = *video;
        return 0;
    }
    int Seek(double seconds) override {
        ++seeks;
        seekTimes.push_back(seconds);
        m_time = seconds;
        return 0;
    }
    int ReadFrame(void* video, void*, SFrameInfo* info) override {
        const int n = reads++;
        if (failReads.count(n) != 0) return QB_E_END_OF_STREAM;
        const int index = static_cast<int>(std::lround(m_time * m_rate));
        fixtures::PaintFrame(index, static_cast<uint8_t*>(video), m_format.iLineSize[0],
                             m_format.iWidth, m_format.iHeight);
        info->iType = 1;
        info->dbTime = m_time;
        info->sVideo = m_format;
        return 0;
    }
    int Close() override { return 0; }

private:
    double m_rate;
    double m_time = 0;
    SVideoFormat m_format{};
};

// The real file decoder with the H.264 GOP-12 fixture (320x240, 25 fps, 4 s) opened.
inline std::unique_ptr<CFileDecoder> OpenFixtureDecoder() {
    std::unique_ptr<CFileDecoder> decoder(CreateFileDecoder());
    if (!decoder) return nullptr;
    if (decoder->Open(fixtures::H264AacMp4().c_str(), nullptr) != 0) return nullptr;
    return decoder;
}

}  // namespace gif_test
