// Reading pictures and audio blocks against the bare libav oracle.
#include <cmath>
#include <cstring>
#include <fstream>

#include "DecoderTestUtil.h"
#include "FileDecoderImpl.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

using namespace dectest;

namespace {

// --- pictures ----------------------------------------------------------------

class PictureFormats : public ::testing::TestWithParam<int> {};

// Every output format, stretched: byte for byte what sws_scale makes of the
// same decoded frame.
TEST_P(PictureFormats, StretchMatchesOracle) {
    const int cf = GetParam();
    const std::string path = fixtures::VideoOnlyMp4();
    auto oracle = DecodeOracleVideo(path);
    auto dec = OpenDecoder(path);
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(400, 300, cf);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, AM_STRETCH), 0);
    for (int i = 0; i < 6; ++i) {
        // Both buffers start zeroed, so bytes that neither the decoder nor the oracle writes still
        // compare equal.
        std::fill(pic.data.begin(), pic.data.end(), 0);
        SFrameInfo info{};
        ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
        ASSERT_EQ(info.iType, 1);
        EXPECT_EQ(info.sVideo.iWidth, 400);
        EXPECT_EQ(info.sVideo.iHeight, 300);
        EXPECT_EQ(info.sVideo.enumColorFormat, cf);
        // Frame i of the 25 fps fixture lies at i/25 s, e.g. 0.2 s for frame 5.
        EXPECT_NEAR(info.dbTime, i / 25.0, 1e-6);
        Picture want = MakePicture(400, 300, cf);
        // The oracle scales the whole 320x240 frame to the 400x300 output with no offset, which is
        // what stretching means.
        OracleScale(oracle->frames[i].get(), 0, 0, 320, 240, want, 0, 0, 400, 300);
        ASSERT_TRUE(pic.data == want.data) << "frame " << i << " format " << cf;
    }
}

// Every color-format value from 0 to CF_COUNT - 1 runs as its own test, named by its number.
INSTANTIATE_TEST_SUITE_P(EveryColorFormat, PictureFormats, ::testing::Range(0, CF_COUNT),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "format" + std::to_string(i.param);
                         });

TEST(FileDecoderRead, SourceSizeAndFormatWhenAskedForZero) {
    const std::string path = fixtures::VideoOnlyMp4();
    auto oracle = DecodeOracleVideo(path);
    auto dec = OpenDecoder(path);
    ASSERT_TRUE(dec);
    SVideoFormat fmt{};
    // A zero size with CF_NONE asks for the source picture as it is; SetOutputFormat writes the
    // chosen size, format and line sizes back into fmt.
    fmt.enumColorFormat = CF_NONE;
    ASSERT_EQ(dec->SetOutputFormat(&fmt, nullptr, AM_FIT), 0);
    EXPECT_EQ(fmt.iWidth, 320);
    EXPECT_EQ(fmt.iHeight, 240);
    EXPECT_EQ(fmt.enumColorFormat, CF_YUV420P);
    EXPECT_EQ(fmt.iLineSize[0], 320);
    EXPECT_EQ(fmt.iLineSize[1], 160);
    Picture pic;
    pic.fmt = fmt;
    // The buffer is sized from the line sizes the decoder wrote back.
    pic.data.assign(GetPictureBufferSize(240, fmt.iLineSize), 0);
    SFrameInfo info{};
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    // Same size and format: the planes are copied as decoded.
    const AVFrame* f = oracle->frames[0].get();
    for (int y = 0; y < 240; ++y)
        ASSERT_EQ(std::memcmp(pic.Plane(0) + y * 320, f->data[0] + y * f->linesize[0], 320), 0);
    for (int y = 0; y < 120; ++y) {
        ASSERT_EQ(std::memcmp(pic.Plane(1) + y * 160, f->data[1] + y * f->linesize[1], 160), 0);
        ASSERT_EQ(std::memcmp(pic.Plane(2) + y * 160, f->data[2] + y * f->linesize[2], 160), 0);
    }
}

// Fit: the inner picture is the oracle's scale of the whole frame, the bars
// are black; fill: the oracle's scale of the centred crop covers everything.
TEST(FileDecoderRead, FitAndFillGeometry) {
    const std::string path = fixtures::VideoOnlyMp4();  // 320x240, 4:3
    auto oracle = DecodeOracleVideo(path);
    struct Case {
        int w, h, mode;
        int sx, sy, sw, sh;  // source rectangle
        int dx, dy, dw, dh;  // picture in the destination
    } cases[] = {
        // 4:3 into 2:1: 266x200 bars left and right, offset centring(134) = 68
        {400, 200, AM_FIT, 0, 0, 320, 240, 68, 0, 266, 200},
        // 4:3 into 1:1: 240x180 picture, bars above and below, centring(60) = 32
        {240, 240, AM_FIT, 0, 0, 320, 240, 0, 32, 240, 180},
        // fill 2:1: 320x160 of the source from row centring(80) = 40
        {400, 200, AM_FILL, 0, 40, 320, 160, 0, 0, 400, 200},
        // fill 1:1: 240x240 from column centring(80) = 40
        {240, 240, AM_FILL, 40, 0, 240, 240, 0, 0, 240, 240},
        // equal aspects: fit is a stretch
        {400, 300, AM_FIT, 0, 0, 320, 240, 0, 0, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
        auto dec = OpenDecoder(path);
        ASSERT_TRUE(dec);
        Picture pic = MakePicture(c.w, c.h, CF_RGB24);
        // Filled with 0x55 while the expected picture is zero, so the comparison shows the decoder
        // writes the black bars itself.
        std::fill(pic.data.begin(), pic.data.end(), 0x55);
        ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, c.mode), 0);
        SFrameInfo info{};
        ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
        Picture want = MakePicture(c.w, c.h, CF_RGB24);  // black bars
        OracleScale(oracle->frames[0].get(), c.sx, c.sy, c.sw, c.sh, want, c.dx, c.dy, c.dw, c.dh);
        ASSERT_TRUE(pic.data == want.data);
        // The bar code read inside the placed rectangle must be frame 0.
        EXPECT_EQ(fixtures::ReadFrameIndexInRegion(pic.data.data(), pic.fmt.iLineSize[0], c.dx,
                                                   c.dy, c.dw, c.dh),
                  0);
    }
}

TEST(FileDecoderRead, FitIntoPlanarOutputHasBlackBars) {
    auto dec = OpenDecoder(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(400, 200, CF_YUV420P);
    std::fill(pic.data.begin(), pic.data.end(), 0x55);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, AM_FIT), 0);
    SFrameInfo info{};
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    for (int y = 0; y < 200; ++y) {
        // Columns 10 and 390 lie in the side bars, which must hold limited-range black luma 16.
        EXPECT_EQ(pic.Plane(0)[y * 400 + 10], 16);
        EXPECT_EQ(pic.Plane(0)[y * 400 + 390], 16);
    }
    // Column 5 of the 200-wide chroma plane is inside the left bar and must be neutral 128.
    for (int y = 0; y < 100; ++y) EXPECT_EQ(pic.Plane(1)[y * 200 + 5], 128);
}

TEST(FileDecoderRead, InvalidPictureFormatsAreRefused) {
    auto dec = OpenDecoder(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(dec);
    SVideoFormat small{400, 300, {100, 0, 0, 0}, CF_RGB24, 0};  // rows shorter than the picture
    // RGB24 needs 400 x 3 = 1200 bytes a row, and 100 is too short.
    EXPECT_EQ(dec->SetOutputFormat(&small, nullptr, 0), -1);
    SVideoFormat badFormat{400, 300, {1200, 0, 0, 0}, 13, 0};
    EXPECT_EQ(dec->SetOutputFormat(&badFormat, nullptr, 0), -1);
    SVideoFormat negative{-4, 300, {1200, 0, 0, 0}, CF_RGB24, 0};
    EXPECT_EQ(dec->SetOutputFormat(&negative, nullptr, 0), -1);
}

TEST(FileDecoderRead, WithoutPictureFormatNothingIsWritten) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    SAudioFormat af{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    ASSERT_EQ(dec->SetOutputFormat(nullptr, &af, 0), 0);
    std::vector<uint8_t> buf(400 * 300 * 3, 0xAB);
    SFrameInfo info{};
    for (int i = 0; i < 50 && info.iType != 1; ++i)
        ASSERT_EQ(dec->ReadFrame(buf.data(), nullptr, &info), 0);
    EXPECT_EQ(info.iType, 1);
    // A picture is still reported, as type 1 with zero size.
    EXPECT_EQ(info.sVideo.iWidth, 0);
    EXPECT_EQ(info.sVideo.iHeight, 0);
    // No byte of the picture buffer was written.
    for (uint8_t b : buf) ASSERT_EQ(b, 0xAB);
}

TEST(FileDecoderRead, NullPictureFormatKeepsTheEarlierOne) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(160, 120, CF_BGR24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, AM_STRETCH), 0);
    SAudioFormat af{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    // A null picture format in a later call keeps the BGR24 one set before.
    ASSERT_EQ(dec->SetOutputFormat(nullptr, &af, AM_FIT), 0);
    SFrameInfo info{};
    ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
    EXPECT_EQ(info.sVideo.iWidth, 160);
    EXPECT_EQ(info.sVideo.enumColorFormat, CF_BGR24);
    // 160 pixels x 3 bytes = 480.
    EXPECT_EQ(info.sVideo.iLineSize[0], 480);
}

// Reading with only a picture buffer passes over the audio, drains the
// video decoder at the end and then reports the end of the stream.
TEST(FileDecoderRead, VideoOnlyReadDeliversEveryFrameInOrder) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(160, 120, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, 0), 0);
    int n = 0;
    for (;;) {
        SFrameInfo info{};
        int r = dec->ReadFrame(pic.data.data(), nullptr, &info);
        if (r == static_cast<int>(QB_E_END_OF_STREAM)) break;
        ASSERT_EQ(r, 0);
        ASSERT_EQ(info.iType, 1);
        // The bar code gives the frame number, so a skipped or repeated frame fails here.
        ASSERT_EQ(IndexOf(pic), n);
        ASSERT_NEAR(info.dbTime, n / 25.0, 1e-6);
        ++n;
    }
    EXPECT_EQ(n, 100);
    SFrameInfo info{};
    // A further read after the end still reports the end and leaves the frame type 0.
    EXPECT_EQ(dec->ReadFrame(pic.data.data(), nullptr, &info),
              static_cast<int>(QB_E_END_OF_STREAM));
    EXPECT_EQ(info.iType, 0);
}

TEST(FileDecoderRead, TimesFromWholeSecondStart) {
    auto dec = OpenDecoder(fixtures::MkvStart14());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(160, 120, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i) {
        SFrameInfo info{};
        ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
        // Times count from the whole-second start that the info test reads as 1, so the first
        // picture comes 0.4 s later and each next one 1/25 s after that.
        EXPECT_NEAR(info.dbTime, 0.4 + i / 25.0, 1e-3);
        EXPECT_EQ(IndexOf(pic), i);
    }
}

// Sources outside the library's table still give pictures.
TEST(FileDecoderRead, TenBitNv12AndFullRangeSources) {
    struct Src {
        const char* name;
        const char* codec;
        const char* container;
        const char* extension;
        AVPixelFormat fmt;
    } sources[] = {
        {"tenbit", "libx264", "matroska", "mkv", AV_PIX_FMT_YUV420P10LE},
        {"nv12", "rawvideo", "avi", "avi", AV_PIX_FMT_NV12},
        {"fullrange", "mjpeg", "matroska", "mkv", AV_PIX_FMT_YUVJ420P},
        {"yuv444", "libx264", "matroska", "mkv", AV_PIX_FMT_YUV444P},
    };
    for (const Src& s : sources) {
        SCOPED_TRACE(s.name);
        // A missing encoder skips that source without failing.
        if (!fixtures::HasEncoder(s.codec)) continue;
        fixtures::MediaSpec spec = fixtures::VideoSpec(s.container, s.extension, s.codec, 4);
        spec.pixelFormat = s.fmt;
        // Non-x264 sources are written without B frames and with every frame a key frame.
        if (std::string(s.codec) != "libx264") {
            spec.bFrames = false;
            spec.gopSize = 1;
        }
        std::string path;
        try {
            path = fixtures::WriteMedia(spec, s.name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // Confirms the file really decodes in the pixel format under test; otherwise the case
        // would not cover it.
        ASSERT_EQ(DecodeOracleVideo(path)->frames.at(0)->format, s.fmt);  // decoded as such
        auto dec = OpenDecoder(path);
        ASSERT_TRUE(dec);
        Picture pic = MakePicture(320, 240, CF_RGB24);
        ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, 0), 0);
        for (int i = 0; i < 3; ++i) {
            SFrameInfo info{};
            ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
            EXPECT_EQ(IndexOf(pic), i);
        }
        // Full range keeps black black and white white.
        if (s.fmt == AV_PIX_FMT_YUVJ420P) {
            uint8_t r, g, b;
            fixtures::QuadrantColour(fixtures::TopLeft, r, g, b);
            // Row 30, column 10 lies in the top-left quadrant; each RGB24 channel must be within
            // 12 of the quadrant's colour.
            const uint8_t* px = pic.data.data() + 30 * pic.fmt.iLineSize[0] + 10 * 3;
            EXPECT_NEAR(px[0], r, 12);
            EXPECT_NEAR(px[1], g, 12);
            EXPECT_NEAR(px[2], b, 12);
        }
        // Asked for the source's format: the nearest one of the table.
        auto dec2 = OpenDecoder(path);
        SVideoFormat src{};
        src.enumColorFormat = CF_NONE;
        ASSERT_EQ(dec2->SetOutputFormat(&src, nullptr, 0), 0);
        // Asking for the source format always yields an entry of the table, even for a source
        // outside it.
        EXPECT_NE(src.enumColorFormat, CF_NONE);
    }
}

// A stream whose picture size changes mid-way: the rescaler follows.
TEST(FileDecoderRead, SizeChangeMidStream) {
    fixtures::MediaSpec a = fixtures::VideoSpec("mpeg2video", "m2v", "mpeg2video", 10);
    a.gopSize = 5;
    fixtures::MediaSpec b = a;
    b.width = 176;
    b.height = 144;
    // Two elementary streams, 10 frames each, with key frames every 5 and the second at 176x144.
    const std::string pa = fixtures::WriteMedia(a, "sizeA");
    const std::string pb = fixtures::WriteMedia(b, "sizeB");
    const std::string joined = fixtures::TempDir() + "/sizechange.m2v";
    {
        std::ofstream out(joined, std::ios::binary);
        std::ifstream ia(pa, std::ios::binary), ib(pb, std::ios::binary);
        // Concatenated into one MPEG-2 stream whose sequence changes size part way.
        out << ia.rdbuf() << ib.rdbuf();
    }
    auto dec = OpenDecoder(joined);
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(200, 150, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, 0), 0);
    std::vector<int> indices;
    std::vector<int> widths;
    for (int i = 0; i < 40; ++i) {
        SFrameInfo info{};
        std::fill(pic.data.begin(), pic.data.end(), 0);
        // A nonzero result ends the reading, whether at the end of the stream or on error.
        if (ReadVideo(dec.get(), pic, &info) != 0) break;
        indices.push_back(IndexOf(pic));
    }
    // The oracle decodes the same pictures (MPEG-2 drops the delayed picture at
    // the sequence change).
    auto oracle = DecodeOracleVideo(joined);
    std::vector<int> want;
    bool bSawSmall = false;
    for (const qbav::FramePtr& f : oracle->frames) {
        want.push_back(fixtures::ReadFrameIndex(f.get()));
        bSawSmall |= f->width == 176;
    }
    EXPECT_TRUE(bSawSmall);
    // At most one of the 20 written pictures may be missing.
    EXPECT_GE(want.size(), 19u);
    EXPECT_EQ(indices, want);
}

// --- audio -------------------------------------------------------------------

struct AudioCase {
    const char* name;
    std::string (*file)();
    SAudioFormat fmt;
    // Cases without exact samples are only checked for a total within 64 sample frames of the
    // oracle.
    bool exact;  // no rate change: the samples equal the oracle's
};

class AudioBlocks : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioBlocks, BlocksOfExactLengthWithOraclesSamples) {
    const AudioCase& c = GetParam();
    const std::string path = c.file();
    auto dec = OpenDecoder(path);
    ASSERT_TRUE(dec);
    SAudioFormat fmt = c.fmt;
    ASSERT_EQ(dec->SetOutputFormat(nullptr, &fmt, 0), 0);
    std::vector<int> sizes;
    std::vector<double> times;
    std::vector<uint8_t> got = ReadAllAudio(dec.get(), fmt, &sizes, &times);
    std::vector<uint8_t> want =
        OracleAudio(path, fmt.nSamplesPerSec, fmt.nChannels, fmt.enumSampleFormat, fmt.nSamples);
    ASSERT_FALSE(sizes.empty());
    // Every block but the last has exactly nSamples; the last may be shorter but not empty.
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        ASSERT_EQ(sizes[i], fmt.nSamples) << "block " << i;
    EXPECT_GT(sizes.back(), 0);
    EXPECT_LE(sizes.back(), fmt.nSamples);
    // Successive blocks are nSamples / rate seconds apart, e.g. 1920 / 48000 = 0.04 s, within 2
    // ms.
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_NEAR(times[i] - times[i - 1], static_cast<double>(fmt.nSamples) / fmt.nSamplesPerSec,
                    2e-3)
            << i;
    EXPECT_NEAR(times[0], 0.0, 0.03);
    if (c.exact) {
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    } else {
        const int frameBytes = SampleBytes(fmt.enumSampleFormat, fmt.nChannels);
        // Compares sample-frame counts, not bytes, with a tolerance of 64 sample frames.
        EXPECT_NEAR(static_cast<double>(got.size()) / frameBytes,
                    static_cast<double>(want.size()) / frameBytes, 64);
    }
}

// Plain functions so that AudioCase can hold them as function pointers.
std::string Wav() { return fixtures::Wav48k(); }
std::string Flac() { return fixtures::Flac51(); }
std::string Aac() { return fixtures::H264AacMp4(); }
std::string Mp3() { return fixtures::Mp3Audio(); }

// flac51_downmix counts as exact because no rate change is involved: the decoder and the oracle
// both use swresample for the channel reduction.
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioBlocks,
    ::testing::Values(
        AudioCase{"wav_s16", Wav, {1920, 48000, 2, AV_SAMPLE_FMT_S16}, true},
        AudioCase{"wav_float_planar", Wav, {1000, 48000, 2, AV_SAMPLE_FMT_FLTP}, true},
        AudioCase{"flac51_all_channels", Flac, {1920, 48000, 6, AV_SAMPLE_FMT_S16}, true},
        AudioCase{"flac51_downmix", Flac, {1920, 48000, 2, AV_SAMPLE_FMT_S16}, true},
        AudioCase{"aac_planar_float_to_s16", Aac, {1024, 44100, 2, AV_SAMPLE_FMT_S16}, true},
        AudioCase{"aac_resampled", Aac, {1920, 48000, 2, AV_SAMPLE_FMT_S16}, false},
        AudioCase{"mp3_resampled_mono", Mp3, {1920, 48000, 1, AV_SAMPLE_FMT_FLT}, false}),
    [](const ::testing::TestParamInfo<AudioCase>& i) { return std::string(i.param.name); });

// Lossless files decode to the pattern the writer put in.
TEST(FileDecoderAudio, LosslessSamplesAreThePattern) {
    auto dec = OpenDecoder(fixtures::Flac51());
    ASSERT_TRUE(dec);
    SAudioFormat fmt{1920, 0, 0, AV_SAMPLE_FMT_S16};
    ASSERT_EQ(dec->SetOutputFormat(nullptr, &fmt, 0), 0);
    EXPECT_EQ(fmt.nChannels, 6);
    EXPECT_EQ(fmt.nSamplesPerSec, 48000);
    // The source already has the requested format, rate and channels, so no resampling is set up.
    EXPECT_FALSE(static_cast<CFileDecoderImpl*>(dec.get())->Resampling());
    std::vector<int> sizes;
    std::vector<uint8_t> bytes = ReadAllAudio(dec.get(), fmt, &sizes, nullptr);
    // 144000 samples x 6 channels x 2 bytes.
    ASSERT_EQ(bytes.size(), 144000u * 6 * 2);
    const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data());
    // Every 997th sample frame of every channel is checked against the writer's pattern.
    for (int64_t n = 0; n < 144000; n += 997)
        for (int c = 0; c < 6; ++c)
            ASSERT_EQ(s[n * 6 + c], fixtures::ExpectedSample(n, c, 48000)) << n << "," << c;
    EXPECT_EQ(sizes.size(), 75u);  // 144000 / 1920
}

// AAC decodes to planar float: every channel reaches the output.
TEST(FileDecoderAudio, PlanarSourceKeepsBothChannels) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    SAudioFormat fmt{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    ASSERT_EQ(dec->SetOutputFormat(nullptr, &fmt, 0), 0);
    // AAC decodes to 44100 Hz planar float, so converting to 48000 Hz S16 needs resampling.
    EXPECT_TRUE(static_cast<CFileDecoderImpl*>(dec.get())->Resampling());
    std::vector<uint8_t> bytes = ReadAllAudio(dec.get(), fmt, nullptr, nullptr);
    const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data());
    const int n = 4800;  // 0.1 s from 0.5 s on
    for (int c = 0; c < 2; ++c) {
        // Starts at sample frame 24000 (0.5 s) of channel c, stepping over the 2 interleaved
        // channels, and finds each channel's tone within 3 Hz.
        double f = fixtures::DominantFrequency(s + 24000 * 2 + c, n, 2, 48000);
        EXPECT_NEAR(f, fixtures::ToneFrequency(c), 3) << "channel " << c;
    }
}

TEST(FileDecoderAudio, SourceRateAndChannelsWhenAskedForZero) {
    auto dec = OpenDecoder(fixtures::Wav48k());
    ASSERT_TRUE(dec);
    SAudioFormat fmt{1920, 0, 0, AV_SAMPLE_FMT_S16};
    ASSERT_EQ(dec->SetOutputFormat(nullptr, &fmt, 0), 0);
    EXPECT_EQ(fmt.nSamplesPerSec, 48000);
    EXPECT_EQ(fmt.nChannels, 2);
    EXPECT_FALSE(static_cast<CFileDecoderImpl*>(dec.get())->Resampling());
    // 1000000 samples per block exceed the decoder's buffer and are refused.
    SAudioFormat tooBig{1000000, 48000, 2, AV_SAMPLE_FMT_S16};  // larger than the buffer
    EXPECT_EQ(dec->SetOutputFormat(nullptr, &tooBig, 0), -1);
    SAudioFormat badFormat{1920, 48000, 2, 11};
    EXPECT_EQ(dec->SetOutputFormat(nullptr, &badFormat, 0), -1);
}

// Audio and pictures read together: both arrive, in file order, and the
// stream ends after the last of each.
TEST(FileDecoderAudio, InterleavedReading) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(160, 120, CF_RGB24);
    SAudioFormat af{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, &af, 0), 0);
    // One block of 1920 S16 stereo sample frames, 1920 x 4 bytes.
    std::vector<uint8_t> audio(1920 * 4);
    int frames = 0, blocks = 0, lastIndex = -1;
    int64_t samples = 0;
    for (int i = 0; i < 10000; ++i) {
        SFrameInfo info{};
        int r = dec->ReadFrame(pic.data.data(), audio.data(), &info);
        if (r != 0) {
            EXPECT_EQ(r, static_cast<int>(QB_E_END_OF_STREAM));
            break;
        }
        if (info.iType == 1) {
            // Pictures must come in order with none skipped, even with audio blocks between them.
            EXPECT_EQ(IndexOf(pic), lastIndex + 1);
            lastIndex = IndexOf(pic);
            ++frames;
        } else if (info.iType == 2) {
            ++blocks;
            samples += info.sAudio.nSamples;
        }
    }
    EXPECT_EQ(frames, 100);
    // About 4 s at 48000 Hz, within 2500 samples.
    EXPECT_NEAR(static_cast<double>(samples), 4.0 * 48000, 2500);
    // 4 s in 0.04 s blocks makes about 100 blocks.
    EXPECT_GT(blocks, 95);
}

}  // namespace
