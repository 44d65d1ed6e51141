/*
 * Checks the colour-format helpers against fixed numbers: line sizes, plane heights, plane
 * offsets, bytes per pixel, black fill, and the mapping to and from libavutil pixel formats. It
 * then checks the sample-format pass-through, the frame-rate code table with its per-frame audio
 * sample cycle, and the copy and assignment of the media file info structs. No test shares state
 * with another. The value 13 is used throughout as a format outside the table, and the helpers
 * must answer it with zeros or CF_NONE.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "MediaFormat.h"

namespace {

using Ints = std::array<int, 4>;

// Prefilled with -7, so any entry the function leaves unwritten shows up in the comparison; every
// row expects all four entries written.
Ints LineSizes(int f, int w) {
    Ints ls{-7, -7, -7, -7};
    EXPECT_EQ(GetColorFormatLineSizes(f, w, ls.data()), 0);
    return ls;
}

// Prefilled with -7, like the line sizes, and the call must return 0.
Ints PlaneHeights(int f, int h) {
    Ints ph{-7, -7, -7, -7};
    EXPECT_EQ(GetColorFormatPlaneHeights(f, h, ph.data()), 0);
    return ph;
}

TEST(ColorFormat, LineSizesPerFormat) {
    struct Row {
        int f;
        int w;
        Ints expected;
    };
    // Widths round up to the chroma sampling. YUYV422 at 641 is 2*642 = 1284; YUV410P at 642 gives
    // ceil(642/4) = 161; YUV422P at 641 gives 321; YUV411P at 318 gives 80. RGB24 is simply 3*641
    // = 1923.
    const Row rows[] = {
        {CF_UYVY422, 640, {1280, 0, 0, 0}},
        {CF_YUYV422, 641, {1284, 0, 0, 0}},
        {CF_ARGB, 640, {2560, 0, 0, 0}},
        {CF_BGRA, 3, {12, 0, 0, 0}},
        {CF_RGB24, 641, {1923, 0, 0, 0}},
        {CF_BGR24, 640, {1920, 0, 0, 0}},
        {CF_YUV410P, 642, {642, 161, 161, 0}},
        {CF_YUV411P, 640, {640, 160, 160, 0}},
        {CF_YUV420P, 640, {640, 320, 320, 0}},
        {CF_YUV422P, 641, {641, 321, 321, 0}},
        {CF_YUV444P, 641, {641, 641, 641, 0}},
        {CF_NONE, 640, {0, 0, 0, 0}},
        {13, 640, {0, 0, 0, 0}},
        // Odd widths: the last partial pair or quad of chroma samples has its byte.
        {CF_UYVY422, 241, {484, 0, 0, 0}},
        {CF_YUV411P, 241, {241, 61, 61, 0}},
        {CF_YUV411P, 318, {318, 80, 80, 0}},
        {CF_YUV420P, 241, {241, 121, 121, 0}},
    };
    for (const Row& r : rows) EXPECT_EQ(LineSizes(r.f, r.w), r.expected) << "format " << r.f;
}

TEST(ColorFormat, PlaneHeightsPerFormat) {
    // Heights round down: 481 rows of 4:2:0 give 240 chroma rows, while widths round up. 4:1:1
    // keeps full height, and packed or unknown formats give only a luma height.
    EXPECT_EQ(PlaneHeights(CF_YUV410P, 480), (Ints{480, 120, 120, 0}));
    EXPECT_EQ(PlaneHeights(CF_YUV420P, 481), (Ints{481, 240, 240, 0}));
    EXPECT_EQ(PlaneHeights(CF_YUV411P, 480), (Ints{480, 480, 480, 0}));
    EXPECT_EQ(PlaneHeights(CF_YUV422P, 480), (Ints{480, 480, 480, 0}));
    EXPECT_EQ(PlaneHeights(CF_YUV444P, 480), (Ints{480, 480, 480, 0}));
    EXPECT_EQ(PlaneHeights(CF_RGB24, 480), (Ints{480, 0, 0, 0}));
    EXPECT_EQ(PlaneHeights(13, 480), (Ints{480, 0, 0, 0}));
}

// Offsets of pixel (8, 4). RGB24 is 8*3 + 4*1920. For 4:2:0 chroma it is 8/2 + (4/2)*320; 4:2:2
// keeps the full row index, 4 + 4*320; 4:1:0 gives 8/4 + (4/4)*160; 4:1:1 gives 2 + 4*160.
TEST(ColorFormat, PlaneOffsets) {
    Ints off{};
    const int packed[4] = {1920, 0, 0, 0};
    GetColorFormatPlaneOffsets(8, 4, CF_RGB24, packed, off.data());
    EXPECT_EQ(off, (Ints{8 * 3 + 4 * 1920, 0, 0, 0}));
    const int planar[4] = {640, 320, 320, 0};
    GetColorFormatPlaneOffsets(8, 4, CF_YUV420P, planar, off.data());
    EXPECT_EQ(off, (Ints{8 + 4 * 640, 4 + 320 * 4 / 2, 4 + 320 * 4 / 2, 0}));
    GetColorFormatPlaneOffsets(8, 4, CF_YUV422P, planar, off.data());
    EXPECT_EQ(off, (Ints{8 + 4 * 640, 4 + 320 * 4, 4 + 320 * 4, 0}));
    const int quarter[4] = {640, 160, 160, 0};
    GetColorFormatPlaneOffsets(8, 4, CF_YUV410P, quarter, off.data());
    EXPECT_EQ(off, (Ints{8 + 4 * 640, 2 + 160, 2 + 160, 0}));
    GetColorFormatPlaneOffsets(8, 4, CF_YUV411P, quarter, off.data());
    EXPECT_EQ(off, (Ints{8 + 4 * 640, 2 + 640, 2 + 640, 0}));
    const int full[4] = {640, 640, 640, 0};
    GetColorFormatPlaneOffsets(8, 4, CF_YUV444P, full, off.data());
    EXPECT_EQ(off, (Ints{8 + 2560, 8 + 2560, 8 + 2560, 0}));
    // An unknown format still gets a luma offset at one byte per pixel, 8 + 4*640, and zeros for
    // the chroma planes.
    GetColorFormatPlaneOffsets(8, 4, CF_NONE, full, off.data());
    EXPECT_EQ(off, (Ints{8 + 2560, 0, 0, 0}));
}

TEST(ColorFormat, BytesPerPixelAndPacking) {
    // The values are 2 for the two packed 4:2:2 formats, 4 for the four 32-bit ones, 3 for the two
    // 24-bit ones and 0 for the planar ones; formats up to CF_BGR24 count as packed.
    const int expected[] = {2, 2, 4, 4, 4, 4, 3, 3, 0, 0, 0, 0, 0};
    for (int f = 0; f < CF_COUNT; ++f) {
        EXPECT_EQ(GetColorFormatBytesPerPixel(f), expected[f]) << f;
        EXPECT_EQ(IsPackedColorFormat(f), f <= CF_BGR24) << f;
    }
    EXPECT_EQ(GetColorFormatBytesPerPixel(-1), 0);
    EXPECT_FALSE(IsPackedColorFormat(-1));
}

// A picture laid out the library's way, with a canary byte after it.
struct Picture {
    // Line sizes come from the library, and the buffer is GetPictureBufferSize plus one canary
    // byte of 0x5A. Each chroma plane starts h rows of its own line size after the previous one,
    // so fewer filled chroma rows leave 0x5A behind them.
    int ls[4]{};
    int h;
    std::vector<uint8_t> bytes;
    uint8_t* planes[3]{};
    Picture(int f, int w, int height) : h(height) {
        GetColorFormatLineSizes(f, w, ls);
        bytes.assign(static_cast<size_t>(GetPictureBufferSize(h, ls)) + 1, 0x5A);
        planes[0] = bytes.data();
        planes[1] = planes[0] + h * ls[0];
        planes[2] = planes[1] + h * ls[1];
    }
};

TEST(ColorFormat, FillBlackPerFormat) {
    struct Row {
        int f;
        std::vector<uint8_t> pattern;
    };
    const Row packed[] = {
        {CF_UYVY422, {0x80, 0x10, 0x80, 0x10}},
        {CF_YUYV422, {0x10, 0x80, 0x10, 0x80}},
        {CF_ARGB, {0xFF, 0, 0, 0}},
        {CF_ABGR, {0xFF, 0, 0, 0}},
        {CF_RGBA, {0, 0, 0, 0xFF}},
        {CF_BGRA, {0, 0, 0, 0xFF}},
        {CF_RGB24, {0, 0, 0}},
        {CF_BGR24, {0, 0, 0}},
    };
    for (const Row& r : packed) {
        Picture p(r.f, 6, 3);
        FillColorFormatBlack(p.planes, r.f, p.ls, p.h);
        // Every byte of a 6 by 3 picture up to the canary must follow the format's repeating
        // pattern, and the canary must survive.
        for (size_t i = 0; i + 1 < p.bytes.size(); ++i)
            ASSERT_EQ(p.bytes[i], r.pattern[i % r.pattern.size()])
                << "format " << r.f << " byte " << i;
        EXPECT_EQ(p.bytes.back(), 0x5A) << "format " << r.f;
    }

    struct PlanarRow {
        int f;
        int chromaRows;
    };
    // For 8 rows: 4:1:0 fills 2 chroma rows, 4:2:0 fills 4 and the others all 8. Bytes below those
    // rows must stay 0x5A.
    const PlanarRow planar[] = {
        {CF_YUV410P, 2}, {CF_YUV411P, 8}, {CF_YUV420P, 4}, {CF_YUV422P, 8}, {CF_YUV444P, 8}};
    for (const PlanarRow& r : planar) {
        Picture p(r.f, 16, 8);
        FillColorFormatBlack(p.planes, r.f, p.ls, p.h);
        for (int i = 0; i < p.h * p.ls[0]; ++i) ASSERT_EQ(p.planes[0][i], 16) << r.f;
        for (int plane = 1; plane <= 2; ++plane) {
            for (int i = 0; i < p.h * p.ls[plane]; ++i)
                ASSERT_EQ(p.planes[plane][i], i < r.chromaRows * p.ls[plane] ? 128 : 0x5A)
                    << r.f << " plane " << plane;
        }
    }

    // A height of 0 and the unknown format 13 must both write nothing.
    Picture untouched(CF_RGB24, 4, 4);
    FillColorFormatBlack(untouched.planes, CF_RGB24, untouched.ls, 0);
    FillColorFormatBlack(untouched.planes, 13, untouched.ls, 4);
    for (uint8_t b : untouched.bytes) ASSERT_EQ(b, 0x5A);
}

TEST(ColorFormat, MapsToFfmpegByName) {
    // Each format must map to the libavutil format of this name and back again. The JPEG-range
    // YUVJ formats map to the plain planar ones, and unlisted formats map to CF_NONE.
    const char* names[CF_COUNT] = {"uyvy422", "yuyv422", "argb",   "rgba",    "abgr",
                                   "bgra",    "rgb24",   "bgr24",  "yuv410p", "yuv411p",
                                   "yuv420p", "yuv422p", "yuv444p"};
    for (int f = 0; f < CF_COUNT; ++f) {
        int pix = ColorFormatToPixelFormat(f);
        EXPECT_STREQ(av_get_pix_fmt_name(static_cast<AVPixelFormat>(pix)), names[f]);
        EXPECT_EQ(PixelFormatToColorFormat(pix), f);
    }
    EXPECT_EQ(ColorFormatToPixelFormat(-1), AV_PIX_FMT_NONE);
    EXPECT_EQ(ColorFormatToPixelFormat(13), AV_PIX_FMT_NONE);
    EXPECT_EQ(PixelFormatToColorFormat(AV_PIX_FMT_YUVJ420P), CF_YUV420P);
    EXPECT_EQ(PixelFormatToColorFormat(AV_PIX_FMT_YUVJ422P), CF_YUV422P);
    EXPECT_EQ(PixelFormatToColorFormat(AV_PIX_FMT_YUVJ444P), CF_YUV444P);
    for (AVPixelFormat other : {AV_PIX_FMT_NV12, AV_PIX_FMT_NV21, AV_PIX_FMT_GRAY8, AV_PIX_FMT_PAL8,
                                AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_NONE})
        EXPECT_EQ(PixelFormatToColorFormat(other), CF_NONE) << av_get_pix_fmt_name(other);
}

TEST(SampleFormat, PassesKnownValuesOnly) {
    // Values 0 to 10 pass through unchanged; 11 and negatives give -1.
    for (int s = 0; s <= 10; ++s) EXPECT_EQ(SampleFormatToAV(s), s);
    EXPECT_EQ(SampleFormatToAV(11), -1);
    EXPECT_EQ(SampleFormatToAV(-5), -1);
}

TEST(FrameRateCodes, TableAndLookups) {
    struct Row {
        int code;
        const char* text;
        int num;
        int den;
    };
    const Row rows[] = {{0, "12", 12, 1},          {1, "15", 15, 1}, {2, "23.98", 24000, 1001},
                        {3, "24", 24, 1},          {4, "25", 25, 1}, {5, "29.97", 30000, 1001},
                        {6, "30", 30, 1},          {7, "48", 48, 1}, {8, "50", 50, 1},
                        {9, "59.94", 60000, 1001}, {10, "60", 60, 1}};
    for (const Row& r : rows) {
        char text[10] = {};
        int num = 0, den = 0;
        EXPECT_EQ(GetFrameRateFromCode(r.code, text, &num, &den), 0);
        EXPECT_STREQ(text, r.text);
        EXPECT_EQ(num, r.num);
        EXPECT_EQ(den, r.den);
        EXPECT_EQ(GetFrameRateCode(r.num, r.den), r.code);
        // Null num and den pointers are accepted with a known code.
        EXPECT_EQ(GetFrameRateFromCode(r.code, text, nullptr, nullptr), 0);
    }
    char text[10] = {};
    int num = 77, den = 88;
    // An unknown code returns -1, writes "UnKnow" into the text and leaves num and den as they
    // were. GetFrameRateCode needs the exact pair, so 2997/100 and 25/2 find nothing.
    EXPECT_EQ(GetFrameRateFromCode(11, text, &num, &den), -1);
    EXPECT_STREQ(text, "UnKnow");
    EXPECT_EQ(num, 77);
    EXPECT_EQ(den, 88);
    EXPECT_EQ(GetFrameRateFromCode(-1, text, &num, &den), -1);
    EXPECT_EQ(GetFrameRateCode(2997, 100), -1);
    EXPECT_EQ(GetFrameRateCode(25, 2), -1);
}

TEST(FrameRateCodes, AudioSamplesPerFrameCycle) {
    // Each sum is five frames at 48000 samples per second. 25 fps gives 5*1920 = 9600, and
    // 24000/1001 gives 2002 per frame. 30000/1001 gives 1601.6 per frame, which no whole count
    // matches, so its cycle varies and constant is false, as it is for 60000/1001.
    const int expectedSums[11] = {20000, 16000, 10010, 10000, 9600, 8008,
                                  8000,  5000,  4800,  4004,  4000};
    for (int code = 0; code <= 10; ++code) {
        int samples[5] = {};
        bool constant = false;
        ASSERT_EQ(GetAudioSamplesPerFrame(code, samples, &constant), 0);
        int sum = 0;
        for (int s : samples) sum += s;
        EXPECT_EQ(sum, expectedSums[code]) << code;
        EXPECT_EQ(constant, code != 5 && code != 9) << code;
    }
    int samples[5] = {};
    bool constant = true;
    GetAudioSamplesPerFrame(5, samples, &constant);
    EXPECT_EQ(std::vector<int>(samples, samples + 5),
              (std::vector<int>{1608, 1600, 1600, 1600, 1600}));
    EXPECT_FALSE(constant);

    // An unknown code returns -1 and leaves both the array and the flag untouched.
    int untouched[5] = {1, 2, 3, 4, 5};
    bool flag = true;
    EXPECT_EQ(GetAudioSamplesPerFrame(11, untouched, &flag), -1);
    EXPECT_EQ(std::vector<int>(untouched, untouched + 5), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(flag);
}

// Gives every list `streams` entries: video i, audio 10+i, subtitle 20+i. The audio position
// points at the last one.
SMediaFileInfoEx MakeInfo(int streams) {
    SMediaFileInfoEx info;
    info.format = "matroska,webm";
    info.bIncludeVideo = true;
    info.iWidth = 720;
    info.strAspectRatio = "4:3";
    info.llFrameNum = 1234567890123LL;
    info.dbDuration = 12.5;
    info.iVideoPos = 0;
    info.iAudioPos = streams - 1;
    for (int i = 0; i < streams; ++i) {
        info.vecVideoStreams.push_back(i);
        info.vecAudioStreams.push_back(10 + i);
        info.vecSubtitleStreams.push_back(20 + i);
    }
    return info;
}

TEST(MediaFileInfo, ConstructorDefaults) {
    SMediaFileInfo info;
    EXPECT_EQ(info.norm, 3);
    EXPECT_FALSE(info.bIncludeVideo);
    EXPECT_FALSE(info.bIncludeAudio);
    EXPECT_EQ(info.iGop, 0);
    EXPECT_EQ(info.iVideoBitRate, 0);
    EXPECT_EQ(info.iAudioBitRate, 0);
    EXPECT_TRUE(info.format.empty());
    EXPECT_TRUE(info.strAspectRatio.empty());
    EXPECT_TRUE(info.strVideoCodecName.empty());
    EXPECT_TRUE(info.strAudioCodecName.empty());

    SMediaFileInfoEx ex;
    EXPECT_EQ(ex.iVideoPos, -1);
    EXPECT_EQ(ex.iAudioPos, -1);
    EXPECT_EQ(ex.iSubtitlePos, -1);
    EXPECT_TRUE(ex.vecVideoStreams.empty() && ex.vecAudioStreams.empty() &&
                ex.vecSubtitleStreams.empty());
}

TEST(MediaFileInfo, ExAssignmentReplacesListsAndSurvivesSelfAssignment) {
    SMediaFileInfoEx five = MakeInfo(5);
    const SMediaFileInfoEx three = MakeInfo(3);
    // Assigning three streams over five must leave exactly three in each list, with no leftovers.
    five = three;
    EXPECT_EQ(five.vecVideoStreams, three.vecVideoStreams);
    EXPECT_EQ(five.vecAudioStreams.size(), 3u);
    EXPECT_EQ(five.vecSubtitleStreams, three.vecSubtitleStreams);
    EXPECT_EQ(five.iAudioPos, 2);
    EXPECT_EQ(five.format, "matroska,webm");
    EXPECT_EQ(five.llFrameNum, 1234567890123LL);

    SMediaFileInfoEx self = MakeInfo(4);
    SMediaFileInfoEx& alias = self;
    // Self-assignment through a reference must keep all four entries and the strings.
    self = alias;
    EXPECT_EQ(self.vecVideoStreams.size(), 4u);
    EXPECT_EQ(self.vecSubtitleStreams, (std::vector<int>{20, 21, 22, 23}));
    EXPECT_EQ(self.strAspectRatio, "4:3");

    SMediaFileInfoEx copy(three);
    EXPECT_EQ(copy.vecAudioStreams, three.vecAudioStreams);

    // Usable wherever a plain description is expected.
    SMediaFileInfo base;
    // Assigning the extended struct to the base copies the base fields.
    base = three;
    EXPECT_EQ(base.iWidth, 720);
    EXPECT_DOUBLE_EQ(base.dbDuration, 12.5);
}

}  // namespace
