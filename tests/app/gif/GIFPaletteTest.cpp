// The per-frame palette: at most 256 colours, each pixel mapped to its
// nearest palette colour, few colours kept exactly, and a close match on
// pictures with many colours.
#include "app/gif/GIFPalette.h"
#include "app/gif/GIFWriter.h"

#include "QtImageCompare.h"

#include <wand/MagickWand.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <random>

namespace {

using qt_test::ColourDistance;
using qt_test::Psnr;

// Each channel takes the low byte of its own draw, so nearly every pixel has its own colour, and
// one seed always gives the same picture.
QImage Noise(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(rng() & 255, rng() & 255, rng() & 255));
    return image;
}

// Smooth colour ramps with mild noise, like a video frame.
QImage Ramps(int w, int h) {
    // The fixed seed 7 makes every call return the same picture.
    std::mt19937 rng(7);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // n is noise in -3..3. Red rises with x, green with y, and blue along the diagonal
            // starting from 64, each clamped to 0..255.
            const int n = static_cast<int>(rng() % 7) - 3;
            image.setPixel(
                x, y,
                qRgb(std::clamp(x * 255 / w + n, 0, 255), std::clamp(y * 255 / h + n, 0, 255),
                     std::clamp((x + y) * 127 / (w + h) + 64 + n, 0, 255)));
        }
    return image;
}

// The check compares distances, not indices, so a pixel equally near two palette entries may take
// either one.
TEST(GIFPalette, EveryPixelTakesItsNearestPaletteColour) {
    const QImage image = Noise(97, 61, 3);
    const QImage out = QuantizeToIndexed8(image);
    ASSERT_EQ(out.format(), QImage::Format_Indexed8);
    ASSERT_EQ(out.size(), image.size());
    const QList<QRgb> table = out.colorTable();
    ASSERT_LE(table.size(), 256);
    // 97 x 61 noise has 5917 nearly distinct colours, so the palette must fill at least 200 of its
    // 256 slots.
    ASSERT_GE(table.size(), 200);  // noise needs every colour it can get
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            int best = 1 << 30;
            for (QRgb c : table) best = std::min(best, ColourDistance(p, c));
            ASSERT_EQ(ColourDistance(p, table[out.pixelIndex(x, y)]), best) << x << "," << y;
        }
}

// Seven colours tiled in 10-pixel squares, with index (x / 10 + y / 10) mod 7, must come back as
// exactly seven entries with every pixel unchanged.
TEST(GIFPalette, FewColoursFarApartAreKeptExactly) {
    const QRgb colours[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0), qRgb(0, 0, 255),
                            qRgb(255, 255, 0), qRgb(0, 0, 0),   qRgb(255, 255, 255),
                            qRgb(128, 64, 32)};
    // RGB888 lets the converted output be compared with == in the same format.
    QImage image(70, 30, QImage::Format_RGB888);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 70; ++x) image.setPixel(x, y, colours[(x / 10 + y / 10) % 7]);
    const QImage out = QuantizeToIndexed8(image);
    EXPECT_EQ(out.colorCount(), 7);
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB888), image);
}

// On the ramps, 256 colours must reach more than 35 dB PSNR and beat a 16-colour palette by more
// than 6 dB.
TEST(GIFPalette, ManyColoursComeCloseAndFewerColoursCostQuality) {
    const QImage image = Ramps(240, 180);
    const QImage full = QuantizeToIndexed8(image, 256).convertToFormat(QImage::Format_RGB32);
    const QImage small = QuantizeToIndexed8(image, 16).convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(Psnr(image, full), 35.0);
    EXPECT_GT(Psnr(image, full), Psnr(image, small) + 6.0);
    EXPECT_LE(QuantizeToIndexed8(image, 16).colorCount(), 16);
}

// With one colour allowed, the entry is the channel mean: (100 + 200) / 2 = 150, (0 + 100) / 2 =
// 50, and 50, giving (150, 50, 50).
TEST(GIFPalette, OneColourIsTheMeanAndEdgeCases) {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(100, 0, 50));
    image.setPixel(1, 0, qRgb(200, 100, 50));
    const QImage out = QuantizeToIndexed8(image, 1);
    ASSERT_EQ(out.colorCount(), 1);
    EXPECT_EQ(out.color(0), qRgb(150, 50, 50));
    // A null image quantises to a null image, and a flat image comes back as one exact entry.
    EXPECT_TRUE(QuantizeToIndexed8(QImage()).isNull());
    QImage flat(16, 16, QImage::Format_RGB32);
    flat.fill(qRgb(3, 4, 5));
    const QImage one = QuantizeToIndexed8(flat);
    EXPECT_EQ(one.colorCount(), 1);
    EXPECT_EQ(one.color(0), qRgb(3, 4, 5));
}

// What ImageMagick makes of the palette PNG of a frame: it must stay a
// palette image in RGB colours, or the GIF coder quantises it all over again.
TEST(GIFPalette, PalettePNGsReachImageMagickAsPaletteImages) {
    QImage black(240, 180, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    QImage grey(240, 180, QImage::Format_RGB32);
    // A grey ramp, with x running 0..239 in all three channels.
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x) grey.setPixel(x, y, qRgb(x, x, x));
    const QImage images[] = {black, grey, Ramps(240, 180), Noise(64, 64, 1)};
    for (const QImage& image : images) {
        const QByteArray png = EncodeGIFFramePNG(image, GIFEncoding::Palette);
        ASSERT_FALSE(png.isEmpty());
        // A fresh wand for each image, so each read starts with no earlier image in its list.
        MagickWand* wand = NewMagickWand();
        ASSERT_EQ(MagickReadImageBlob(wand, png.constData(), static_cast<size_t>(png.size())),
                  MagickTrue);
        EXPECT_EQ(MagickGetImageColorspace(wand), sRGBColorspace);
        EXPECT_EQ(MagickGetImageType(wand), PaletteType);
        EXPECT_LE(MagickGetImageColors(wand), 256u);
        // The pixels are the quantised frame's.
        const QImage expected = QuantizeToIndexed8(image).convertToFormat(QImage::Format_RGB888);
        // CharPixel with "RGB" exports one byte per channel, width * height * 3 bytes in packed
        // rows.
        std::vector<uint8_t> rgb(static_cast<size_t>(image.width()) * image.height() * 3);
        MagickExportImagePixels(wand, 0, 0, image.width(), image.height(), "RGB", CharPixel,
                                rgb.data());
        // The comparison goes row by row because QImage rows may be padded to 4 bytes, while the
        // exported buffer is packed.
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(
                std::memcmp(rgb.data() + static_cast<size_t>(y) * image.width() * 3,
                            expected.constScanLine(y), static_cast<size_t>(image.width()) * 3),
                0)
                << "row " << y;
        DestroyMagickWand(wand);
    }
}

}  // namespace
