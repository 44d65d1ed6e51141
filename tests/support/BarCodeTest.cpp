// The frame bar code: painting, reading back after the treatments the
// pictures go through in the media library and the GIF maker, and refusing
// pictures that carry no code.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <random>

#include <wand/MagickWand.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace fixtures;

namespace {

// A packed RGB24 picture: rows are width·3 bytes with no padding. At returns a pointer to a
// pixel's red byte.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    int Stride() const { return width * 3; }
    const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

Picture Painted(int index, int w, int h) { return Picture{w, h, PaintFrame(index, w, h)}; }

// Scales a region of an RGB24 picture with libswscale.
Picture Scale(const Picture& src, int x, int y, int w, int h, int dw, int dh,
              int flags = SWS_BILINEAR) {
    // SwsPtr frees the context on every path out. The source pointer is the region's top-left
    // pixel with the whole picture's stride, so sws_scale reads only the w×h region, cropping
    // without a copy. EXPECT is used because gtest's ASSERT macros only work in functions
    // returning void.
    const qbav::SwsPtr swsOwner(sws_getContext(w, h, AV_PIX_FMT_RGB24, dw, dh, AV_PIX_FMT_RGB24,
                                               flags, nullptr, nullptr, nullptr));
    SwsContext* sws = swsOwner.get();
    EXPECT_NE(sws, nullptr);
    Picture out{dw, dh, std::vector<uint8_t>(size_t(dw) * dh * 3)};
    const uint8_t* s[4] = {src.At(x, y), nullptr, nullptr, nullptr};
    int ss[4] = {src.Stride(), 0, 0, 0};
    uint8_t* d[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    int ds[4] = {out.Stride(), 0, 0, 0};
    sws_scale(sws, s, ss, 0, h, d, ds);
    return out;
}

// Scales the whole picture.
Picture Scale(const Picture& src, int dw, int dh, int flags = SWS_BILINEAR) {
    return Scale(src, 0, 0, src.width, src.height, dw, dh, flags);
}

// RGB24 -> YUV 4:2:0 planes (and back when asked).
struct Yuv {
    int width, height;
    std::vector<uint8_t> y, u, v;
};

Yuv ToYuv(const Picture& p, int dw, int dh) {
    // Plane sizes for 4:2:0: luma dw×dh, each chroma plane halved both ways with integer division.
    // Strides equal the plane widths.
    Yuv out{dw, dh, std::vector<uint8_t>(size_t(dw) * dh),
            std::vector<uint8_t>(size_t(dw / 2) * (dh / 2)),
            std::vector<uint8_t>(size_t(dw / 2) * (dh / 2))};
    const qbav::SwsPtr swsOwner(sws_getContext(p.width, p.height, AV_PIX_FMT_RGB24, dw, dh,
                                               AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                               nullptr));
    SwsContext* sws = swsOwner.get();
    const uint8_t* s[4] = {p.rgb.data(), nullptr, nullptr, nullptr};
    int ss[4] = {p.Stride(), 0, 0, 0};
    uint8_t* d[4] = {out.y.data(), out.u.data(), out.v.data(), nullptr};
    int ds[4] = {dw, dw / 2, dw / 2, 0};
    sws_scale(sws, s, ss, 0, p.height, d, ds);
    return out;
}

// Converts 4:2:0 planes back to packed RGB24 at dw×dh, with the chroma strides half the luma width
// as ToYuv made them.
Picture FromYuv(const Yuv& y, int dw, int dh) {
    Picture out{dw, dh, std::vector<uint8_t>(size_t(dw) * dh * 3)};
    const qbav::SwsPtr swsOwner(sws_getContext(y.width, y.height, AV_PIX_FMT_YUV420P, dw, dh,
                                               AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                               nullptr));
    SwsContext* sws = swsOwner.get();
    const uint8_t* s[4] = {y.y.data(), y.u.data(), y.v.data(), nullptr};
    int ss[4] = {y.width, y.width / 2, y.width / 2, 0};
    uint8_t* d[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    int ds[4] = {out.Stride(), 0, 0, 0};
    sws_scale(sws, s, ss, 0, y.height, d, ds);
    return out;
}

// Places a picture inside a black canvas at (x, y).
Picture Letterbox(const Picture& inner, int cw, int ch, int x, int y) {
    // The canvas starts zero-filled, which is black. Each inner row is copied whole to row y+r
    // from column x, so the inner picture must fit inside the canvas at that position.
    Picture out{cw, ch, std::vector<uint8_t>(size_t(cw) * ch * 3, 0)};
    for (int r = 0; r < inner.height; ++r)
        std::copy(inner.At(0, r), inner.At(0, r) + inner.Stride(),
                  out.rgb.data() + (size_t(y + r) * cw + x) * 3);
    return out;
}

// Reduces every channel to 3, 3 and 2 bits: a 256-colour palette like a GIF's.
void Posterise(Picture& p) {
    // Red and green keep their top 3 bits, blue its top 2, then each is stretched back to 0–255.
    // For example, 200 becomes 6·255/7 = 218 in red and 3·255/3 = 255 in blue. That gives 8·8·4 =
    // 256 possible colours.
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        p.rgb[i] = uint8_t((p.rgb[i] >> 5) * 255 / 7);
        p.rgb[i + 1] = uint8_t((p.rgb[i + 1] >> 5) * 255 / 7);
        p.rgb[i + 2] = uint8_t((p.rgb[i + 2] >> 6) * 255 / 3);
    }
}

// Indices spread over the range, including 0 and 4095, the two values the check test singles out.
const int kIndices[] = {0, 1, 2, 7, 12, 99, 100, 255, 1000, 2047, 2730, 4095};

}  // namespace

// Flipping any one data bit of any index must change CheckBits, so a single misread cell always
// fails the check.
TEST(BarCodeCheck, EverySingleBitErrorChangesTheCheck) {
    for (int i = 0; i <= kMaxFrameIndex; ++i)
        for (int b = 0; b < kDataBits; ++b)
            ASSERT_NE(CheckBits(i), CheckBits(i ^ (1 << b))) << "index " << i << " bit " << b;
    // All-black cells would read as index 0 with check 0, all-white as 4095 with 15.
    EXPECT_NE(CheckBits(0), 0);
    EXPECT_NE(CheckBits(kMaxFrameIndex), 15);
}

// In a 320×240 picture each quadrant is a 160×120 area of QuadrantColour with its own copy of the
// code inside.
TEST(BarCodePaint, QuadrantsHaveTheirColoursAndCodesStayInside) {
    const Picture p = Painted(5, 320, 240);
    for (int q = 0; q < 4; ++q) {
        uint8_t r, g, b;
        QuadrantColour(q, r, g, b);
        // Bit 0 of q selects the right half and bit 1 the bottom half. For example, q = 3 starts
        // at (160,120).
        const int qx = (q & 1) ? 160 : 0, qy = (q & 2) ? 120 : 0;
        const uint8_t* corner = p.At(qx + 2, qy + 2);  // outside every code
        EXPECT_EQ(corner[0], r);
        EXPECT_EQ(corner[1], g);
        EXPECT_EQ(corner[2], b);
        // DominantQuadrant must recognise each quadrant by its colour alone, code included.
        EXPECT_EQ(DominantQuadrant(p.rgb.data(), p.Stride(), qx, qy, 160, 120), q);
        int x, y, w, h;
        CodeRect(q, 320, 240, x, y, w, h);
        EXPECT_GE(x, qx);
        EXPECT_LE(x + w, qx + 160);
        EXPECT_GE(y, qy);
        EXPECT_LE(y + h, qy + 120);
        // Guards are black, and the code is a whole number of cells at this size.
        EXPECT_EQ(p.At(x, y + h / 2)[0], 0);
        EXPECT_EQ(p.At(x + w - 1, y + h / 2)[0], 0);
    }
}

// Sizes include the odd 321×241. There the right and bottom quadrants take the extra column and
// row through w − w/2, e.g. 160 and 161 wide.
TEST(BarCodeRead, ReadsBackWholeAndPerQuadrantAtEverySize) {
    for (auto [w, h] :
         {std::pair{320, 240}, std::pair{720, 576}, std::pair{1280, 720}, std::pair{160, 120},
          std::pair{321, 241}, std::pair{400, 300}, std::pair{1920, 1080}}) {
        for (int index : kIndices) {
            const Picture p = Painted(index, w, h);
            ASSERT_EQ(ReadFrameIndex(p.rgb.data(), p.Stride(), w, h), index) << w << "x" << h;
            for (int q = 0; q < 4; ++q) {
                const int qx = (q & 1) ? w / 2 : 0, qy = (q & 2) ? h / 2 : 0;
                const int qw = (q & 1) ? w - w / 2 : w / 2, qh = (q & 2) ? h - h / 2 : h / 2;
                // Each quadrant alone must carry a readable code, as when only one quadrant
                // survives a crop.
                EXPECT_EQ(ReadFrameIndexInRegion(p.rgb.data(), p.Stride(), qx, qy, qw, qh), index)
                    << w << "x" << h << " quadrant " << q;
            }
        }
    }
}

TEST(BarCodeRead, SurvivesScalingDownTo160x120) {
    // Every listed libswscale filter, including point sampling, must keep the code readable at
    // 160×120, where each quadrant is 80×60.
    for (int flags : {SWS_BILINEAR, SWS_BICUBIC, SWS_AREA, SWS_FAST_BILINEAR, SWS_POINT}) {
        for (int index : kIndices) {
            for (auto [w, h] : {std::pair{320, 240}, std::pair{720, 576}, std::pair{1280, 720}}) {
                const Picture s = Scale(Painted(index, w, h), 160, 120, flags);
                ASSERT_EQ(ReadFrameIndex(s.rgb.data(), s.Stride(), 160, 120), index)
                    << w << "x" << h << " flags " << flags;
                for (int q = 0; q < 4; ++q)
                    EXPECT_EQ(ReadFrameIndexInRegion(s.rgb.data(), s.Stride(), (q & 1) * 80,
                                                     (q >> 1) * 60, 80, 60),
                              index)
                        << w << "x" << h << " flags " << flags << " quadrant " << q;
            }
        }
    }
}

TEST(BarCodeRead, SurvivesYuv420RoundTripsAndTheYuvReader) {
    for (int index : kIndices) {
        const Picture p = Painted(index, 320, 240);
        const Yuv full = ToYuv(p, 320, 240);
        // The planar reader takes each plane with its own stride: 320 for luma and 160 for chroma
        // at full size.
        EXPECT_EQ(ReadFrameIndexYUV420P(full.y.data(), 320, full.u.data(), 160, full.v.data(), 160,
                                        320, 240),
                  index);
        const Yuv small = ToYuv(p, 160, 120);
        EXPECT_EQ(ReadFrameIndexYUV420P(small.y.data(), 160, small.u.data(), 80, small.v.data(), 80,
                                        160, 120),
                  index);
        // Back to RGB from the full-size planes: at 160×120 for the whole-picture reader, and at
        // full size for the bottom-right quadrant alone.
        const Picture back = FromYuv(full, 160, 120);
        EXPECT_EQ(ReadFrameIndex(back.rgb.data(), back.Stride(), 160, 120), index);
        const Picture backFull = FromYuv(full, 320, 240);
        EXPECT_EQ(
            ReadFrameIndexInRegion(backFull.rgb.data(), backFull.Stride(), 160, 120, 160, 120),
            index);
    }
}

TEST(BarCodeRead, LetterboxedPictureReadsWholeAndByItsInnerRegion) {
    // 16:9 fitted into 400x300: 400x225 placed 40 rows down; 4:3 into 16:9: pillarbox.
    const Picture wide = Scale(Painted(321, 1280, 720), 400, 225);
    const Picture boxed = Letterbox(wide, 400, 300, 0, 40);
    EXPECT_EQ(ReadFrameIndex(boxed.rgb.data(), boxed.Stride(), 400, 300), 321);
    EXPECT_EQ(ReadFrameIndexInRegion(boxed.rgb.data(), boxed.Stride(), 0, 40, 400, 225), 321);
    // A region covering only a black bar holds no code and must give −1 rather than a misread.
    EXPECT_EQ(ReadFrameIndexInRegion(boxed.rgb.data(), boxed.Stride(), 0, 0, 400, 40), -1)
        << "top bar";
    EXPECT_EQ(ReadFrameIndexInRegion(boxed.rgb.data(), boxed.Stride(), 0, 265, 400, 35), -1)
        << "bottom bar";

    // 320×240 scaled to 240×180 and centred in 320×180, leaving 40 black columns on each side.
    const Picture narrow = Scale(Painted(77, 320, 240), 240, 180);
    const Picture pillar = Letterbox(narrow, 320, 180, 40, 0);
    EXPECT_EQ(ReadFrameIndex(pillar.rgb.data(), pillar.Stride(), 320, 180), 77);
    EXPECT_EQ(ReadFrameIndexInRegion(pillar.rgb.data(), pillar.Stride(), 0, 0, 40, 180), -1)
        << "left bar";
}

TEST(BarCodeRead, SurvivesTheFillModeCropsBetween4x3And16x9) {
    // 16:9 source filled into 4:3: the centre 75% of the width.
    const Picture wide = Painted(1234, 1280, 720);
    // Columns 160 to 1120 of the 1280 are 960 wide, three quarters of the width, scaled to
    // 400×300.
    const Picture filled = Scale(wide, 160, 0, 960, 720, 400, 300);
    EXPECT_EQ(ReadFrameIndex(filled.rgb.data(), filled.Stride(), 400, 300), 1234);
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(ReadFrameIndexInRegion(filled.rgb.data(), filled.Stride(), (q & 1) * 200,
                                         (q >> 1) * 150, 200, 150),
                  1234)
            << "quadrant " << q;
    // 4:3 source filled into 16:9: the centre 75% of the height.
    const Picture square = Painted(4000, 320, 240);
    // Rows 30 to 210 of the 240 are three quarters of the height, scaled to 400×225.
    const Picture filledWide = Scale(square, 0, 30, 320, 180, 400, 225);
    EXPECT_EQ(ReadFrameIndex(filledWide.rgb.data(), filledWide.Stride(), 400, 225), 4000);
}

TEST(BarCodeRead, SurvivesAQuadrantCropScaledAndQuantisedLikeAGifFrame) {
    // The writer decodes at 400x300, crops a quadrant (not always exactly) and
    // scales it to the GIF size; the GIF coder then maps it to a palette.
    const Picture frame = Scale(Painted(2222, 320, 240), 400, 300);
    // Exact quadrants, then crops shifted by (8,6), oversized to 210×160, and 212 wide. Each is
    // listed with the quadrant whose colour must still dominate.
    const struct {
        int x, y, w, h;
        int quadrant;
    } crops[] = {{0, 0, 200, 150, 0},     {200, 0, 200, 150, 1}, {0, 150, 200, 150, 2},
                 {200, 150, 200, 150, 3}, {8, 6, 200, 150, 0},   {190, 140, 210, 160, 3},
                 {0, 10, 212, 150, 0}};
    for (const auto& c : crops) {
        for (auto [gw, gh] : {std::pair{240, 180}, std::pair{160, 120}, std::pair{320, 240}}) {
            Picture gif = Scale(frame, c.x, c.y, c.w, c.h, gw, gh);
            // Posterised after scaling, as the palette mapping comes after the resize.
            Posterise(gif);
            EXPECT_EQ(ReadFrameIndex(gif.rgb.data(), gif.Stride(), gw, gh), 2222)
                << c.x << "," << c.y << " " << c.w << "x" << c.h << " -> " << gw << "x" << gh;
            EXPECT_EQ(DominantQuadrant(gif.rgb.data(), gif.Stride(), 0, 0, gw, gh), c.quadrant);
        }
    }
}

TEST(BarCodeRead, SurvivesARealGifRoundTripThroughMagickWand) {
    // The static local runs MagickWandGenesis only once per process, however often this test runs.
    static const bool genesis = (MagickWandGenesis(), true);
    ASSERT_TRUE(genesis);
    for (int index : {0, 77, 2222, 4095}) {
        const Picture frame = Scale(Painted(index, 320, 240), 400, 300);
        // q = −1 keeps the whole frame; 0 to 3 crop that 200×150 quadrant.
        for (int q = -1; q < 4; ++q) {  // -1: the whole frame
            MagickWand* w = NewMagickWand();
            ASSERT_EQ(MagickConstituteImage(w, 400, 300, "RGB", CharPixel, frame.rgb.data()),
                      MagickTrue);
            if (q >= 0) {
                MagickCropImage(w, 200, 150, (q & 1) * 200, (q >> 1) * 150);
                // Clears the page offset the crop leaves on the image, so the resize and GIF
                // encode see a plain 200×150 image.
                MagickResetImagePage(w, "0x0+0+0");
            }
            // Lanczos resize to 240×180, then GIF encoding, whose palette quantisation the code
            // must survive.
            MagickResizeImage(w, 240, 180, LanczosFilter, 1.0);
            ASSERT_EQ(MagickSetImageFormat(w, "GIF"), MagickTrue);
            size_t size = 0;
            unsigned char* blob = MagickGetImageBlob(w, &size);
            ASSERT_NE(blob, nullptr);
            MagickWand* r = NewMagickWand();
            ASSERT_EQ(MagickReadImageBlob(r, blob, size), MagickTrue);
            // The decoded GIF is exported as packed RGB bytes into a Picture for the same readers.
            Picture back{240, 180, std::vector<uint8_t>(240 * 180 * 3)};
            ASSERT_EQ(MagickGetImageWidth(r), 240u);
            ASSERT_EQ(MagickExportImagePixels(r, 0, 0, 240, 180, "RGB", CharPixel, back.rgb.data()),
                      MagickTrue);
            EXPECT_EQ(ReadFrameIndex(back.rgb.data(), back.Stride(), 240, 180), index)
                << "quadrant " << q;
            if (q >= 0) {
                EXPECT_EQ(DominantQuadrant(back.rgb.data(), back.Stride(), 0, 0, 240, 180), q);
            }
            // The blob was allocated by MagickWand and is released with its own function, and both
            // wands are destroyed on each pass.
            MagickRelinquishMemory(blob);
            DestroyMagickWand(r);
            DestroyMagickWand(w);
        }
    }
}

TEST(BarCodeRead, PicturesWithoutACodeGiveMinusOne) {
    const int w = 320, h = 240;
    // Builds a uniform picture of one colour.
    auto flat = [&](uint8_t r, uint8_t g, uint8_t b) {
        Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
        for (size_t i = 0; i < p.rgb.size(); i += 3) {
            p.rgb[i] = r;
            p.rgb[i + 1] = g;
            p.rgb[i + 2] = b;
        }
        return p;
    };
    for (const Picture& p :
         {flat(0, 0, 0), flat(255, 255, 255), flat(128, 128, 128), flat(255, 0, 0)})
        EXPECT_EQ(ReadFrameIndex(p.rgb.data(), p.Stride(), w, h), -1);

    Picture noise{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    // Fixed seed, so the noise picture and its result are the same on every run.
    std::mt19937 rng(7);
    for (auto& v : noise.rgb) v = uint8_t(rng());
    EXPECT_EQ(ReadFrameIndex(noise.rgb.data(), noise.Stride(), w, h), -1);

    // Black or white bars across a coloured field: runs bounded by colour on both sides.
    Picture bars = flat(0, 0, 255);
    // A 200×40 bar on a blue field: black left half, white right half. These are long runs of the
    // code's colours without a valid code.
    for (int y = 100; y < 140; ++y)
        for (int x = 60; x < 260; ++x)
            std::fill_n(bars.rgb.begin() + (size_t(y) * w + x) * 3, 3, x < 160 ? 0 : 255);
    EXPECT_EQ(ReadFrameIndex(bars.rgb.data(), bars.Stride(), w, h), -1);

    // A code with one cell inverted fails its check in every row.
    Picture broken = Painted(100, w, h);
    for (int q = 0; q < 4; ++q) {
        int x, y, cw, ch;
        CodeRect(q, w, h, x, y, cw, ch);
        const int cell = 5;  // a data cell
        // Cell boundaries use the same proportional integer division as the painted cells.
        // Inverting every byte turns black to white and back, and the single-bit test guarantees
        // the check then fails.
        const int x0 = x + cell * cw / kCodeCells, x1 = x + (cell + 1) * cw / kCodeCells;
        for (int yy = y; yy < y + ch; ++yy)
            for (int xx = x0; xx < x1; ++xx)
                for (int k = 0; k < 3; ++k) broken.rgb[(size_t(yy) * w + xx) * 3 + k] ^= 0xFF;
    }
    EXPECT_EQ(ReadFrameIndex(broken.rgb.data(), broken.Stride(), w, h), -1);

    // Noise has no dominant quadrant colour, so DominantQuadrant gives −1.
    EXPECT_EQ(DominantQuadrant(noise.rgb.data(), noise.Stride(), 0, 0, w, h), -1);
    // A null pixel pointer gives −1.
    EXPECT_EQ(ReadFrameIndex(nullptr, 0, w, h), -1);
}

// The RGB picture is converted into a frame of each pixel format: planar, full-range, semi-planar
// NV12, packed RGBA and BGR, and packed 4:2:2. ReadFrameIndex must read the AVFrame directly.
TEST(BarCodeRead, ReadsADecodedFrameOfAnyPixelFormat) {
    const Picture p = Painted(900, 320, 240);
    for (AVPixelFormat fmt :
         {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NV12,
          AV_PIX_FMT_RGBA, AV_PIX_FMT_BGR24, AV_PIX_FMT_UYVY422}) {
        const qbav::FramePtr fOwner(av_frame_alloc());
        AVFrame* f = fOwner.get();
        f->format = fmt;
        f->width = 320;
        f->height = 240;
        // Alignment 0 lets libavutil choose, so linesize may exceed the row width. The conversion
        // therefore writes with f->linesize.
        ASSERT_GE(av_frame_get_buffer(f, 0), 0);
        const qbav::SwsPtr swsOwner(sws_getContext(320, 240, AV_PIX_FMT_RGB24, 320, 240, fmt,
                                                   SWS_BICUBIC, nullptr, nullptr, nullptr));
        SwsContext* sws = swsOwner.get();
        ASSERT_NE(sws, nullptr);
        const uint8_t* s[4] = {p.rgb.data(), nullptr, nullptr, nullptr};
        int ss[4] = {p.Stride(), 0, 0, 0};
        sws_scale(sws, s, ss, 0, 240, f->data, f->linesize);
        EXPECT_EQ(ReadFrameIndex(f), 900) << av_get_pix_fmt_name(fmt);
        // FrameToRGB24 gives a tightly packed 160×120 RGB24 buffer, so its stride is 160·3.
        const std::vector<uint8_t> small = FrameToRGB24(f, 160, 120);
        ASSERT_EQ(small.size(), size_t(160 * 120 * 3));
        EXPECT_EQ(ReadFrameIndex(small.data(), 160 * 3, 160, 120), 900) << av_get_pix_fmt_name(fmt);
    }
}
