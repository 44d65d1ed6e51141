// Seeking: after Seek(t) the next picture read is the one shown at t.
#include <algorithm>
#include <cmath>

#include "DecoderTestUtil.h"
#include "FileDecoderImpl.h"

using namespace dectest;

namespace {

struct SeekFile {
    const char* name;
    std::string (*path)();
    double fps;
    int frames;
    double first;  // time of frame 0 on the decoder's clock
};

std::string AllIntra() { return fixtures::AllIntraMp4(); }
std::string Gop() { return fixtures::H264AacMp4(); }
std::string Mpeg4() { return fixtures::Mpeg4AacMp4(); }
std::string Start14() { return fixtures::MkvStart14(); }
std::string Mkv() { return fixtures::MkvSrt(); }
std::string Mpeg2() { return fixtures::Mpeg2DvdSub(); }

class SeekAccuracy : public ::testing::TestWithParam<SeekFile> {};

// The frame shown at t is the last one whose time is not after t.
int ShownAt(const SeekFile& f, double t) {
    // Worked example: for mkv_start_1_4 (first 0.4, 25 fps) a seek to 1.42 gives floor(1.02 * 25)
    // = 25. The 1e-6 term lets a time that lands exactly on a frame boundary, but computes to a
    // hair below it, count as that frame. The clamp maps times before frame 0 to 0 and times past
    // the end to the last frame.
    int i = static_cast<int>(std::floor((t - f.first) * f.fps + 1e-6));
    return std::clamp(i, 0, f.frames - 1);
}

TEST_P(SeekAccuracy, SeekThenReadGivesTheFrameShownAtT) {
    const SeekFile& f = GetParam();
    // The fixture path is produced by the case's function only when the case runs.
    auto dec = OpenDecoder(f.path());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(160, 120, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, AM_STRETCH), 0);
    // The duration puts one point half a frame before the end. For 100 frames that is 4.0 - 0.02 =
    // 3.98 s, which is frame 99.
    const double duration = f.frames / f.fps;
    // Forward, backward, inside one frame, on frame boundaries and between.
    const double points[] = {0.0,   2.5,         0.3,  1.0,  1.02, 1.03,
                             0.999, 3.0 / f.fps, 1.77, 0.46, 0.01, duration - 0.5 / f.fps,
                             0.2,   2.0};
    for (double p : points) {
        const double t = f.first + p;
        // Seek reports success with any non-negative value.
        ASSERT_GE(dec->Seek(t), 0) << t;
        SFrameInfo info{};
        ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0) << t;
        const int want = ShownAt(f, t);
        EXPECT_EQ(IndexOf(pic), want) << "seek to " << t;
        // The reported time must match the expected frame within 2 ms. For mpeg2_ps, frame 13 is
        // at 0.54 + 0.52 = 1.06 s.
        EXPECT_NEAR(info.dbTime, f.first + want / f.fps, 2e-3) << "seek to " << t;
        // The next read goes on from there.
        if (want + 1 < f.frames) {
            // A second read checks that decoding continues in order from the sought frame, not
            // from some earlier position.
            ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
            EXPECT_EQ(IndexOf(pic), want + 1) << "after seek to " << t;
        }
    }
}

// Each case's name field becomes its test name. The mkv_start_1_4 file has frame 0 at 0.4 on the
// decoder's clock, so every target is shifted by that offset.
INSTANTIATE_TEST_SUITE_P(Files, SeekAccuracy,
                         ::testing::Values(SeekFile{"all_intra", AllIntra, 25, 50, 0.0},
                                           SeekFile{"h264_gop12", Gop, 25, 100, 0.0},
                                           SeekFile{"mpeg4_gop12", Mpeg4, 25, 100, 0.0},
                                           SeekFile{"mkv", Mkv, 25, 125, 0.0},
                                           SeekFile{"mkv_start_1_4", Start14, 25, 100, 0.4},
                                           SeekFile{"mpeg2_ps", Mpeg2, 25, 75, 0.54 /* preload */}),
                         [](const ::testing::TestParamInfo<SeekFile>& i) {
                             return std::string(i.param.name);
                         });

// The GIF writer's pattern: output format, seek, read, once per GIF frame.
TEST(FileDecoderSeek, GifWriterPatternGivesEveryFrameItsOwnPicture) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    const double left = 0.5, length = 3.0;
    const int count = 40;
    // 0.075 s is 1.875 frames at 25 fps, so consecutive GIF frames land on different pictures. For
    // example, 0.5 s gives frame 12 and 0.575 s gives frame 14.
    const double step = length / count;  // 0.075 s: about two frames each
    Picture pic = MakePicture(400, 300, CF_RGB24);
    for (int i = 0; i < count; ++i) {
        SVideoFormat fmt = pic.fmt;
        // A copy of the format is passed on every iteration, repeating the writer's call sequence
        // before each seek.
        ASSERT_EQ(dec->SetOutputFormat(&fmt, nullptr, AM_STRETCH), 0);
        const double t = left + i * step;
        ASSERT_GE(dec->Seek(t), 0);
        SFrameInfo info{};
        ASSERT_EQ(dec->ReadFrame(pic.data.data(), nullptr, &info), 0);
        // The first frame read after each seek must be a picture (iType 1), even though this
        // fixture also has audio.
        ASSERT_EQ(info.iType, 1);
        // For example, i = 3 gives t = 0.725, which is 18.125 frames, so the expected picture is
        // 18.
        EXPECT_EQ(IndexOf(pic), static_cast<int>(std::floor(t * 25 + 1e-6)))
            << "GIF frame " << i << " at " << t;
    }
    // Every step stayed within reach of what was decoded: one demuxer seek at most.
    EXPECT_LE(static_cast<CFileDecoderImpl*>(dec.get())->DemuxerSeeks(), 1);
}

// Each far seek, forward or backward, must reposition the demuxer exactly once. A short forward
// step must not reposition it.
TEST(FileDecoderSeek, FarForwardAndBackwardSeeksUseTheDemuxer) {
    auto dec = OpenDecoder(fixtures::MkvSrt());
    ASSERT_TRUE(dec);
    auto* impl = static_cast<CFileDecoderImpl*>(dec.get());
    Picture pic = MakePicture(160, 120, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, AM_STRETCH), 0);
    SFrameInfo info{};
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    int before = impl->DemuxerSeeks();
    ASSERT_GE(dec->Seek(4.0), 0);  // several GOPs ahead
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    // 4.0 s at 25 fps is frame 100.
    EXPECT_EQ(IndexOf(pic), 100);
    EXPECT_EQ(impl->DemuxerSeeks(), before + 1);
    ASSERT_GE(dec->Seek(1.0), 0);  // back
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    EXPECT_EQ(IndexOf(pic), 25);
    EXPECT_EQ(impl->DemuxerSeeks(), before + 2);
    // 1.08 s is frame 27, two pictures past the frame 25 just read. It is reached by decoding
    // forward, so the demuxer seek count stays the same.
    ASSERT_EQ(dec->Seek(1.08), 0);  // two frames on: decoded forward
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    EXPECT_EQ(IndexOf(pic), 27);
    EXPECT_EQ(impl->DemuxerSeeks(), before + 2);
}

TEST(FileDecoderSeek, SeekPastTheEndGivesTheLastPicture) {
    auto dec = OpenDecoder(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(160, 120, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, AM_STRETCH), 0);
    ASSERT_GE(dec->Seek(100.0), 0);
    SFrameInfo info{};
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    // A target far past the end yields the last picture, frame 99, as ShownAt's clamp predicts.
    EXPECT_EQ(IndexOf(pic), 99);
    EXPECT_EQ(dec->ReadFrame(pic.data.data(), nullptr, &info),
              static_cast<int>(QB_E_END_OF_STREAM));
    // A seek clears the end.
    ASSERT_GE(dec->Seek(0.0), 0);
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    EXPECT_EQ(IndexOf(pic), 0);
}

// Audio after a seek starts at the target, with the samples that belong there.
TEST(FileDecoderSeek, AudioStartsAtTheTarget) {
    auto dec = OpenDecoder(fixtures::Wav48k());
    ASSERT_TRUE(dec);
    // Each block holds 1920 stereo samples, which is 40 ms at 48 kHz. The vector below holds one
    // int16 per channel per sample.
    SAudioFormat fmt{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    ASSERT_EQ(dec->SetOutputFormat(nullptr, &fmt, 0), 0);
    std::vector<int16_t> block(1920 * 2);
    for (double t : {2.5, 0.75, 0.7712, 3.1}) {
        ASSERT_GE(dec->Seek(t), 0);
        SFrameInfo info{};
        ASSERT_EQ(dec->ReadFrame(nullptr, block.data(), &info), 0);
        ASSERT_EQ(info.iType, 2);
        // The block may start up to one sample period away from the target.
        EXPECT_NEAR(info.dbTime, t, 1.0 / 48000 + 1e-9);
        // This converts the block's start time to a sample index. For example, a block at 0.75 s
        // starts at sample 36000.
        const int64_t first = std::llround(info.dbTime * 48000);
        // Every 37th sample is checked on channel 1, which is the odd index in the interleaved
        // block.
        for (int n = 0; n < 1920; n += 37)
            ASSERT_EQ(block[n * 2 + 1], fixtures::ExpectedSample(first + n, 1, 48000))
                << t << " sample " << n;
    }
}

TEST(FileDecoderSeek, PictureAndAudioTogetherAfterSeek) {
    auto dec = OpenDecoder(fixtures::MkvSrt());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(160, 120, CF_RGB24);
    SAudioFormat fmt{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, &fmt, AM_STRETCH), 0);
    std::vector<int16_t> block(1920 * 2);
    ASSERT_GE(dec->Seek(2.3), 0);
    bool bVideo = false, bAudio = false;
    // Up to 50 frames are read, stopping once both a picture and an audio block have been seen.
    for (int i = 0; i < 50 && !(bVideo && bAudio); ++i) {
        SFrameInfo info{};
        ASSERT_EQ(dec->ReadFrame(pic.data.data(), block.data(), &info), 0);
        if (info.iType == 1 && !bVideo) {
            bVideo = true;
            // At 25 fps, frame 57 starts at 2.28 s, the last picture whose time does not exceed
            // the 2.3 s target.
            EXPECT_EQ(IndexOf(pic), 57);  // 2.28 s
        }
        if (info.iType == 2 && !bAudio) {
            bAudio = true;
            EXPECT_NEAR(info.dbTime, 2.3, 1e-3);
            const int64_t first = std::llround(info.dbTime * 48000);
            // block[10] is sample 5 on channel 0 of the interleaved block.
            EXPECT_EQ(block[10], fixtures::ExpectedSample(first + 5, 0, 48000));
        }
    }
    EXPECT_TRUE(bVideo);
    EXPECT_TRUE(bAudio);
}

}  // namespace
