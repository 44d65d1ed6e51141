// RGB24 buffers as images, PNG bytes, pictures by name and drawing in
// unflipped coordinates.
#include "platform/Images.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform;

namespace {

// A buffer of packed rows with a distinct colour per pixel and, past each
// row's pixels, padding bytes that must never show.
std::vector<uint8_t> Pattern(int width, int height, int bytesPerLine) {
    // Every byte starts as 0xEE, so any padding byte shown as a pixel would give an unexpected
    // colour.
    std::vector<uint8_t> buffer(static_cast<size_t>(bytesPerLine) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel (x, y) starts y·bytesPerLine + x·3 bytes in, red then green then blue.
            uint8_t* px = buffer.data() + y * bytesPerLine + x * 3;
            // The casts wrap each value modulo 256; the three channels vary differently with x and
            // y, so swapped channels or a wrong row stride change the colours seen.
            px[0] = static_cast<uint8_t>(x * 7 + y);
            px[1] = static_cast<uint8_t>(y * 13 + 1);
            px[2] = static_cast<uint8_t>(x ^ (y * 3));
        }
    return buffer;
}

// Checks each pixel against its three buffer bytes as red, green, blue, reading only the bytes of
// each row's pixels and never the padding; ASSERT stops at the first mismatch so a bad image
// reports once.
void ExpectPixelsEqual(const QImage& image, const std::vector<uint8_t>& buffer, int width,
                       int height, int bytesPerLine) {
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* px = buffer.data() + y * bytesPerLine + x * 3;
            ASSERT_EQ(image.pixel(x, y), qRgb(px[0], px[1], px[2]))
                << "at " << x << "," << y << " of " << width;
        }
}

// A bytesPerLine of 0 means packed rows of width·3 bytes; {5, 4, 20} gives 15 bytes of pixels and
// 5 bytes of padding per row.
struct Shape {
    int width, height, bytesPerLine;
};
// Odd widths give rows whose length is no multiple of 4.
const Shape kShapes[] = {{1, 1, 0},  {3, 2, 0},  {5, 3, 0},    {7, 5, 0},
                         {33, 9, 0}, {5, 4, 20}, {400, 300, 0}};

// A wrapped image must point at the caller's bytes and use its stride, so the buffer has to
// outlive the image.
TEST(RGB24, WrappedBuffersShowEveryPixelWithoutCopying) {
    for (const Shape& s : kShapes) {
        // The stride used for checking; the raw value, 0 or not, is what is passed to the wrapper.
        const int bpl = s.bytesPerLine ? s.bytesPerLine : s.width * 3;
        std::vector<uint8_t> buffer = Pattern(s.width, s.height, bpl);
        const QImage image = ImageFromRGB24Buffer(buffer.data(), s.width, s.height, s.bytesPerLine);
        EXPECT_EQ(image.constBits(), buffer.data());
        EXPECT_EQ(image.bytesPerLine(), bpl);
        ExpectPixelsEqual(image, buffer, s.width, s.height, bpl);
    }
}

TEST(RGB24, CopiedBuffersOwnTheirPixels) {
    for (const Shape& s : kShapes) {
        const int bpl = s.bytesPerLine ? s.bytesPerLine : s.width * 3;
        std::vector<uint8_t> buffer = Pattern(s.width, s.height, bpl);
        // Keeps the pattern, then zeroes the buffer: the copied image still showing the pattern
        // proves it owns its own pixels.
        const std::vector<uint8_t> original = buffer;
        const QImage image =
            ImageCopiedFromRGB24Buffer(buffer.data(), s.width, s.height, s.bytesPerLine);
        std::memset(buffer.data(), 0, buffer.size());
        ExpectPixelsEqual(image, original, s.width, s.height, bpl);
    }
}

TEST(RGB24, DrawingIntoAWrappedImageDrawsIntoTheBuffer) {
    // The GIF writer paints the layers onto the decoded frame itself.
    std::vector<uint8_t> buffer(5 * 3 * 4, 0);
    // A 5×4 packed buffer of 60 bytes, all black, wrapped with no copy.
    QImage image = ImageFromRGB24Buffer(buffer.data(), 5, 4);
    {
        QPainter painter(&image);
        // In unflipped coordinates (0, 0, 1, 1) is the bottom-left pixel, which in Qt coordinates
        // is the first pixel of the last row.
        FillRect(painter, NSMakeRect(0, 0, 1, 1), Qt::red, image.height());  // bottom-left pixel
    }
    EXPECT_EQ(image.constBits(), buffer.data());
    // The last row starts at 3 rows × 15 bytes = 45 bytes in; red at full and green at zero show
    // the painter wrote through to the buffer.
    const uint8_t* bottomLeft = buffer.data() + 3 * 15;
    EXPECT_EQ(bottomLeft[0], 255);
    EXPECT_EQ(bottomLeft[1], 0);
    EXPECT_EQ(buffer[0], 0);  // the top-left pixel is untouched
}

// A null pointer, a width of 0 and a negative height give a null image. A stride of 11 is below 4
// pixels × 3 = 12 bytes and is refused, while exactly 12 is accepted.
TEST(RGB24, BadBuffersGiveNoImage) {
    uint8_t pixels[64] = {};
    uint8_t* none = nullptr;
    EXPECT_TRUE(ImageFromRGB24Buffer(none, 4, 4).isNull());
    EXPECT_TRUE(ImageFromRGB24Buffer(pixels, 0, 4).isNull());
    EXPECT_TRUE(ImageFromRGB24Buffer(pixels, 4, -1).isNull());
    EXPECT_TRUE(ImageFromRGB24Buffer(pixels, 4, 4, 11).isNull());  // rows shorter than 4 pixels
    EXPECT_TRUE(ImageCopiedFromRGB24Buffer(static_cast<const uint8_t*>(none), 4, 4).isNull());
    EXPECT_FALSE(ImageFromRGB24Buffer(pixels, 4, 4, 12).isNull());
}

TEST(PNG, BytesDecodeBackToTheSamePixels) {
    for (const Shape& s : kShapes) {
        const int bpl = s.bytesPerLine ? s.bytesPerLine : s.width * 3;
        const std::vector<uint8_t> buffer = Pattern(s.width, s.height, bpl);
        const QByteArray png = PNGRepresentation(
            ImageFromRGB24Buffer(buffer.data(), s.width, s.height, s.bytesPerLine));
        // Output must start with the PNG signature, and decoding it must give every original
        // pixel, so no channel or row is changed on the way.
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
        ExpectPixelsEqual(decoded, buffer, s.width, s.height, bpl);
    }
    // A null image gives no bytes at all.
    EXPECT_TRUE(PNGRepresentation(QImage()).isEmpty());
}

TEST(ImagesByName, EveryPictureTheApplicationLoadsIsThere) {
    const char* names[] = {
        "start_image.jpg",
        "preview_video_bg.png",
        "link_break.png",
        "text_link.png",
        "select_box.png",
        "select_button.png",
        "drag_button.png",
        "slider_left.png",
        "slider_bg.png",
        "slider_right.png",
        "timeline_button.png",
        "timeline.png",
        "TexturedSliderTrackTop.tiff",
        "TexturedSliderTrackTopFill.tiff",
        "TexturedSliderTrackBottom.tiff",
        "TexturedSliderPhotoSmall.tif",
        "TexturedSliderPhotoLarge.tif",
        "TexturedSliderSpeakerQuiet.png",
        "TexturedSliderSpeakerLoud.png",
    };
    // Each name must load a non-empty picture; the name goes into the failure message so a missing
    // one is named.
    for (const char* name : names) {
        const QImage image = ImageNamed(QString::fromLatin1(name));
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_GT(image.width(), 0) << name;
    }
    // The handles are 16 points square.
    EXPECT_EQ(ImageNamed("drag_button.png").size(), QSize(16, 16));
    // The pictures are really of the format their names say.
    for (const char* name :
         {"start_image.jpg", "TexturedSliderTrackTop.tiff", "TexturedSliderPhotoSmall.tif"}) {
        // Reads straight from the resource path, so the check is on the stored file and not on
        // what ImageNamed returns.
        QImageReader reader(QStringLiteral(":/loopsmith/images/") + QString::fromLatin1(name));
        const QByteArray format = reader.format();
        EXPECT_TRUE(format == "jpeg" || format == "tiff")
            << name << " reads as " << format.constData();
    }
}

// An unknown name, an empty name and a name that climbs to a parent folder all give a null image.
TEST(ImagesByName, UnknownNamesGiveANullImage) {
    EXPECT_TRUE(ImageNamed("set_button.png").isNull());
    EXPECT_TRUE(ImageNamed("").isNull());
    EXPECT_TRUE(ImageNamed("../start_image.jpg").isNull());
}

// A canvas 40 wide and 30 high, black, to draw on.
QImage Canvas() {
    // Opaque black everywhere, so any painted pixel differs from the background.
    QImage canvas(40, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    return canvas;
}

// A one-colour image of the given size, used as a source whose colour shows where it lands.
QImage Solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(Drawing, ImagesLandWhereTheUnflippedRectangleSays) {
    QImage canvas = Canvas();
    {
        QPainter painter(&canvas);
        // The 2×2 source is scaled to fill 8×5 at x 10, flush with the bottom edge.
        DrawImageInRect(painter, Solid(2, 2, Qt::green), NSMakeRect(10, 0, 8, 5), canvas.height());
    }
    // y 0..5 from the bottom is Qt rows 25..29.
    EXPECT_EQ(canvas.pixel(12, 27), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(12, 29), qRgb(0, 255, 0));
    // Row 24 is just above the image, x 9 just left of it, and x 18 just past its right edge,
    // since 10 + 8 is excluded.
    EXPECT_EQ(canvas.pixel(12, 24), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(9, 27), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(18, 27), qRgb(0, 0, 0));
}

TEST(Drawing, SourceRectanglesAreUnflippedInTheImage) {
    // The lower half of the source is red, the upper half blue; taking the
    // source rectangle (0, 0, 4, 2) must draw red only.
    QImage source(4, 4, QImage::Format_ARGB32);
    // Qt rows 0–1 stay blue and rows 2–3 become red, so red is the lower half of the image.
    source.fill(Qt::blue);
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.setPixel(x, y, qRgb(255, 0, 0));
    QImage canvas = Canvas();
    {
        QPainter painter(&canvas);
        DrawImageInRectFromRect(painter, source, NSMakeRect(0, 0, 40, 30), NSMakeRect(0, 0, 4, 2),
                                canvas.height());
    }
    // Red at both the top and the bottom of the canvas means the source rectangle picked only the
    // lower rows and stretched them over the whole destination.
    EXPECT_EQ(canvas.pixel(20, 2), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(20, 27), qRgb(255, 0, 0));
}

TEST(Drawing, OpacityAndTranslucentFillsCompositeOverWhatIsThere) {
    QImage canvas(10, 10, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Black at alpha 153 (0.6) over white leaves 255·0.4 = 102 in each channel.
        FillRect(painter, NSMakeRect(0, 0, 5, 10), QColor(0, 0, 0, 153),
                 canvas.height());  // alpha 0.6
        // A black image at opacity 0.5 over white leaves about 127.5, hence 128 with a tolerance
        // of 2.
        DrawImageInRect(painter, Solid(1, 1, Qt::black), NSMakeRect(5, 0, 5, 10), canvas.height(),
                        0.5);
    }
    EXPECT_NEAR(qRed(canvas.pixel(2, 5)), 102, 2);
    EXPECT_NEAR(qRed(canvas.pixel(7, 5)), 128, 2);
    // Drawing translucently onto an opaque canvas leaves it opaque.
    EXPECT_EQ(qAlpha(canvas.pixel(2, 5)), 255);
}

TEST(Drawing, ThreePartImagesKeepTheirCapsAndStretchTheMiddle) {
    QImage canvas = Canvas();
    {
        QPainter painter(&canvas);
        // Horizontal: the rectangle spans x 5–34; the 4-wide red cap covers x 5–8, the 3-wide blue
        // cap x 32–34, and the 1-pixel green middle is stretched over x 9–31.
        DrawThreePartImage(painter, NSMakeRect(5, 10, 30, 6), Solid(4, 6, Qt::red),
                           Solid(1, 6, Qt::green), Solid(3, 6, Qt::blue), false, 1.0,
                           canvas.height());
        // With the flag set, the parts run down the 30-pixel height: a 2-pixel red cap at the top
        // (rows 0–1), a 3-pixel blue cap at the bottom (rows 27–29), and green in between.
        DrawThreePartImage(painter, NSMakeRect(0, 0, 4, 30), Solid(4, 2, Qt::red),
                           Solid(4, 1, Qt::green), Solid(4, 3, Qt::blue), true, 1.0,
                           canvas.height());
    }
    // y 10–16 from the bottom is Qt rows 14–19, so row 17 is inside the horizontal strip.
    const int row = 30 - 13;  // y 10..16 from the bottom
    EXPECT_EQ(canvas.pixel(5, row), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(8, row), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(9, row), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(31, row), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(32, row), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(34, row), qRgb(0, 0, 255));
    // x 35 is past the rectangle and stays black.
    EXPECT_EQ(canvas.pixel(35, row), qRgb(0, 0, 0));
    // Vertical: the start part is at the top.
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(1, 15), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(1, 27), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(1, 29), qRgb(0, 0, 255));
}

TEST(Drawing, OutlinesAndMissingImages) {
    QImage canvas = Canvas();
    {
        QPainter painter(&canvas);
        // Half-pixel coordinates centre the outline's edges on whole pixel columns.
        StrokeRect(painter, NSMakeRect(10.5, 10.5, 10, 10), Qt::white, canvas.height());
        // A null image draws nothing: the corner pixel stays black.
        DrawImageInRect(painter, QImage(), NSMakeRect(0, 0, 40, 30), canvas.height());
    }
    // The outline passes through the pixels at x = 10 and x = 20; the inside stays.
    EXPECT_EQ(canvas.pixel(10, 15), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(20, 15), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(15, 15), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));
}

}  // namespace
