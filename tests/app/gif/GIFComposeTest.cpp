// Compositing of one frame: watermark and text layers at their rectangles
// scaled from the video view to the frame, the crop, and what is left out.
#include "GifTestSupport.h"

#include "app/gif/GIFCompose.h"
#include "platform/Images.h"

#include <gtest/gtest.h>

namespace {

using platform::NSMakeRect;
using platform::NSRect;

// Tests how one frame is composited into a GIF picture. ViewSnapshot describes a video view twice
// the frame's size at (10, 20), and the Watermark, Text and Crop helpers build GIFLayers in that
// view's coordinates. ImageWithEffects then draws them onto a 400x300 painted frame and scales the
// result to the requested size. Checks read pixels in unflipped coordinates through At, or read
// the painted pattern back from tightly packed RGB bytes: its dominant quadrant and its frame
// index. One test covers building a layer from a dictionary of strings and images.
constexpr QRgb kMagenta = 0xffff00ff;
constexpr QRgb kCyan = 0xff00ffff;

// The 400x300 decoded frame of the painted pattern.
struct Frame {
    // The RGB24 buffer is kept as a member so tests can read it back after composing and show the
    // source frame was not drawn on.
    explicit Frame(int index) : pixels(fixtures::PaintFrame(index, 400, 300)) {}
    QImage image() const { return platform::ImageFromRGB24Buffer(pixels.data(), 400, 300); }
    std::vector<uint8_t> pixels;
};

// The video view twice the frame's size, at (10, 20) in its superview: a
// layer rectangle (10 + x, 20 + y, w, h) lands at (x/2, y/2, w/2, h/2) in the
// frame, unflipped.
GIFSnapshot ViewSnapshot() {
    return gif_test::MakeSnapshot(gif_test::FrameCountOptions(40, 20), 0, 4, 800, 600, 10, 20);
}

GIFLayer Watermark(const NSRect& rect, QRgb colour, bool editing = false) {
    GIFLayer l;
    l.type = GIFLayer::Watermark;
    l.isEditing = editing;
    l.setRect(rect);
    // The 20x10 picture is smaller than every rectangle used here, yet the tests expect its colour
    // across the whole scaled rectangle, so composing stretches it to fit.
    l.watermark = gif_test::SolidImage(20, 10, colour);
    return l;
}

GIFLayer Text(const NSRect& textRect, QRgb colour, bool editing = false) {
    GIFLayer l;
    l.type = GIFLayer::Text;
    l.isEditing = editing;
    // The layer's rectangle is the text rectangle grown by 8 on each side. The picture is sized to
    // the text rectangle, and the tests find cyan only inside that inner rectangle, never in the
    // 8-point margin.
    l.setRect(platform::NSInsetRect(textRect, -8, -8));
    l.setTextRect(textRect);
    l.textImage = gif_test::SolidImage(static_cast<int>(textRect.size.width),
                                       static_cast<int>(textRect.size.height), colour);
    return l;
}

GIFLayer Crop(const NSRect& rect, bool editing = false) {
    GIFLayer l;
    l.type = GIFLayer::Crop;
    l.isEditing = editing;
    l.setRect(rect);
    return l;
}

// Pixel at (x, y) in the image's unflipped coordinates.
QRgb At(const QImage& image, int x, int y) {
    // Flips y, so y = 51 in a 300-high image reads row 248. Forcing alpha to opaque lets results
    // compare equal to the opaque kMagenta and kCyan whatever alpha the image stores.
    return image.pixel(x, image.height() - 1 - y) | 0xff000000u;
}

// Bar code and dominant quadrant colour of a composed image.
std::vector<uint8_t> RGB(const QImage& image) {
    // Copies row by row because QImage scan lines may be padded. The fixtures readers expect a
    // stride of exactly width * 3, e.g. 720 for 240 pixels.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> out(static_cast<size_t>(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * rgb.width() * 3, rgb.constScanLine(y),
                    rgb.width() * 3);
    return out;
}

TEST(GIFCompose, LayerRectanglesMoveByTheViewOriginAndScaleToTheFrame) {
    const GIFSnapshot s = ViewSnapshot();
    // (210, 120) minus the origin (10, 20) is (200, 100), and halving everything gives (100, 50,
    // 50, 30).
    EXPECT_EQ(GIFLayerRectInFrame(NSMakeRect(210, 120, 100, 60), s, 400, 300),
              NSMakeRect(100, 50, 50, 30));
    // A view as large as the frame only moves.
    const GIFSnapshot same =
        gif_test::MakeSnapshot(gif_test::FrameCountOptions(40, 20), 0, 4, 400, 300, 20, 40);
    // (30, 50) minus (20, 40) is (10, 10). The size stays the same because view and frame are both
    // 400x300.
    EXPECT_EQ(GIFLayerRectInFrame(NSMakeRect(30, 50, 10, 10), same, 400, 300),
              NSMakeRect(10, 10, 10, 10));
}

TEST(GIFCompose, WatermarkAndTextLandAtTheirScaledRectangles) {
    GIFSnapshot s = ViewSnapshot();
    s.layers.push_back(
        Watermark(NSMakeRect(10 + 200, 20 + 100, 100, 60), kMagenta));  // frame (100, 50, 50, 30)
    s.layers.push_back(
        Text(NSMakeRect(10 + 500, 20 + 400, 120, 40), kCyan));  // frame (250, 200, 60, 20)
    const Frame frame(7);
    const QImage out = ImageWithEffects(frame.image(), 400, 300, s);
    ASSERT_EQ(out.size(), QSize(400, 300));

    // The scaled rectangle spans x 100..150 and y 50..80. Each probe sits 1-2 pixels inside or
    // outside one of its edges.
    EXPECT_EQ(At(out, 101, 51), kMagenta);
    EXPECT_EQ(At(out, 148, 78), kMagenta);
    EXPECT_NE(At(out, 98, 51), kMagenta);
    EXPECT_NE(At(out, 101, 48), kMagenta);
    EXPECT_NE(At(out, 152, 78), kMagenta);
    EXPECT_NE(At(out, 148, 82), kMagenta);

    EXPECT_EQ(At(out, 251, 201), kCyan);
    EXPECT_EQ(At(out, 308, 218), kCyan);
    EXPECT_NE(At(out, 248, 201), kCyan);
    EXPECT_NE(At(out, 308, 222), kCyan);

    // The decoded frame itself is left as it was.
    EXPECT_EQ(fixtures::ReadFrameIndex(frame.pixels.data(), 1200, 400, 300), 7);
    // Row 299 - 51 is unflipped y 51, the watermark's corner in the output, still not magenta in
    // the source image.
    EXPECT_NE(QColor(frame.image().pixel(101, 299 - 51)).rgb() | 0xff000000u, kMagenta);
}

TEST(GIFCompose, LayersBeingEditedAndTextWithoutPictureAreLeftOut) {
    GIFSnapshot s = ViewSnapshot();
    s.layers.push_back(Watermark(NSMakeRect(210, 120, 100, 60), kMagenta, true));
    s.layers.push_back(Text(NSMakeRect(510, 420, 120, 40), kCyan, true));
    GIFLayer noPicture = Text(NSMakeRect(10, 20, 100, 100), kCyan);
    noPicture.textImage = QImage();
    s.layers.push_back(noPicture);
    const Frame frame(7);
    const QImage out = ImageWithEffects(frame.image(), 400, 300, s);
    const QImage plain = ImageWithEffects(frame.image(), 400, 300, ViewSnapshot());
    // Equality with the plain composition shows that editing layers and a text layer with a null
    // picture add nothing.
    EXPECT_EQ(out, plain);
    EXPECT_NE(At(out, 101, 51), kMagenta);
    EXPECT_NE(At(out, 251, 201), kCyan);
}

TEST(GIFCompose, WithoutCropTheWholeFrameIsStretchedToTheGIFSize) {
    const Frame frame(123);
    // 400x300 is squeezed to 240x100, so each quadrant becomes 120x50. 720 is the stride 240 * 3.
    const QImage out = ImageWithEffects(frame.image(), 240, 100, ViewSnapshot());
    ASSERT_EQ(out.size(), QSize(240, 100));
    const std::vector<uint8_t> rgb = RGB(out);
    EXPECT_EQ(fixtures::DominantQuadrant(rgb.data(), 720, 0, 0, 120, 50), fixtures::TopLeft);
    EXPECT_EQ(fixtures::DominantQuadrant(rgb.data(), 720, 120, 0, 120, 50), fixtures::TopRight);
    EXPECT_EQ(fixtures::DominantQuadrant(rgb.data(), 720, 0, 50, 120, 50), fixtures::BottomLeft);
    EXPECT_EQ(fixtures::DominantQuadrant(rgb.data(), 720, 120, 50, 120, 50), fixtures::BottomRight);
}

struct CropCase {
    const char* what;
    std::vector<GIFLayer> layers;
    int quadrant;  // the one kept
};

class GIFComposeCrop : public testing::TestWithParam<CropCase> {};

// Quadrants of the 800x600 view at (10, 20), unflipped: the bottom-right one
// is (10 + 400, 20 + 0, 400, 300).
const NSRect kTopLeft = NSMakeRect(10, 20 + 300, 400, 300);
const NSRect kTopRight = NSMakeRect(10 + 400, 20 + 300, 400, 300);
const NSRect kBottomRight = NSMakeRect(10 + 400, 20, 400, 300);

// The painted frame index still reads back after cropping and scaling to 240x180.
TEST_P(GIFComposeCrop, KeepsTheQuadrantOfTheLastCropLayer) {
    GIFSnapshot s = ViewSnapshot();
    s.layers = GetParam().layers;
    const Frame frame(321);
    const QImage out = ImageWithEffects(frame.image(), 240, 180, s);
    ASSERT_EQ(out.size(), QSize(240, 180));
    const std::vector<uint8_t> rgb = RGB(out);
    EXPECT_EQ(fixtures::DominantQuadrant(rgb.data(), 720, 0, 0, 240, 180), GetParam().quadrant);
    EXPECT_EQ(fixtures::ReadFrameIndex(rgb.data(), 720, 240, 180), 321);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GIFComposeCrop,
    testing::Values(CropCase{"one", {Crop(kBottomRight)}, fixtures::BottomRight},
                    CropCase{"being_edited", {Crop(kTopRight, true)}, fixtures::TopRight},
                    CropCase{
                        "two_the_later", {Crop(kBottomRight), Crop(kTopLeft)}, fixtures::TopLeft},
                    CropCase{"among_other_layers",
                             {Crop(kTopLeft), Watermark(NSMakeRect(600, 100, 50, 50), kMagenta),
                              Crop(kTopRight)},
                             fixtures::TopRight}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.what); });

TEST(GIFCompose, LayersAreDrawnBeforeTheCrop) {
    GIFSnapshot s = ViewSnapshot();
    // The crop comes first in the list, yet the watermark below still shows. Layers go onto the
    // full frame, and the crop is taken afterwards.
    s.layers.push_back(Crop(kBottomRight));
    // Watermark over the centre of the bottom-right quadrant: frame (250, 50, 100, 50).
    s.layers.push_back(Watermark(NSMakeRect(10 + 500, 20 + 100, 200, 100), kMagenta));
    const Frame frame(5);
    const QImage out = ImageWithEffects(frame.image(), 200, 150, s);
    // The kept quadrant (200, 0, 200, 150) maps 1:1 onto the 200x150 GIF.
    EXPECT_EQ(At(out, 51, 51), kMagenta);
    EXPECT_EQ(At(out, 148, 98), kMagenta);
    EXPECT_NE(At(out, 48, 51), kMagenta);
    EXPECT_NE(At(out, 152, 98), kMagenta);
}

TEST(GIFCompose, CropPastTheFrameKeepsOnlyWhatIsInside) {
    GIFSnapshot s = ViewSnapshot();
    // The right half of the bottom-right quadrant and as much again past the frame.
    s.layers.push_back(Crop(NSMakeRect(10 + 600, 20, 400, 300)));
    const Frame frame(5);
    const QImage out = ImageWithEffects(frame.image(), 200, 150, s);
    const std::vector<uint8_t> rgb = RGB(out);
    EXPECT_EQ(fixtures::DominantQuadrant(rgb.data(), 600, 0, 0, 100, 150), fixtures::BottomRight);
    EXPECT_EQ(At(out, 150, 75), 0xff000000u);
    EXPECT_EQ(At(out, 199, 0), 0xff000000u);
}

TEST(GIFCompose, DegenerateCropsAndGeometry) {
    const Frame frame(9);
    const QImage whole = ImageWithEffects(frame.image(), 240, 180, ViewSnapshot());
    // A crop layer without a rectangle keeps the whole frame.
    GIFSnapshot s = ViewSnapshot();
    s.layers.push_back(GIFLayer{});
    EXPECT_EQ(ImageWithEffects(frame.image(), 240, 180, s), whole);
    // One of no area keeps nothing.
    s.layers = {Crop(NSMakeRect(100, 100, 0, 50))};
    const QImage none = ImageWithEffects(frame.image(), 240, 180, s);
    EXPECT_EQ(At(none, 120, 90), 0xff000000u);
    // A view without a size places no layer: the whole frame, no watermark.
    s = ViewSnapshot();
    // With zero view bounds no layer can be mapped, so both the crop and the full-view watermark
    // are dropped.
    s.viewBounds = platform::NSZeroRect;
    s.layers = {Crop(kBottomRight), Watermark(NSMakeRect(10, 20, 800, 600), kMagenta)};
    EXPECT_EQ(ImageWithEffects(frame.image(), 240, 180, s), whole);
    // No frame or no size: no image.
    EXPECT_TRUE(ImageWithEffects(QImage(), 240, 180, ViewSnapshot()).isNull());
    EXPECT_TRUE(ImageWithEffects(frame.image(), 0, 180, ViewSnapshot()).isNull());
    EXPECT_TRUE(ImageWithEffects(frame.image(), 240, std::numeric_limits<double>::quiet_NaN(),
                                 ViewSnapshot())
                    .isNull());
}

TEST(GIFCompose, LayersCopiedFromAModelDictionary) {
    QVariantMap dict;
    dict.insert(QStringLiteral("rect"), platform::NSStringFromRect(NSMakeRect(1, 2, 3, 4)));
    dict.insert(QStringLiteral("textRect"), platform::NSStringFromRect(NSMakeRect(9, 10, 1, 2)));
    dict.insert(QStringLiteral("watermark"),
                QVariant::fromValue(gif_test::SolidImage(4, 4, kMagenta)));
    dict.insert(QStringLiteral("textImage"),
                QVariant::fromValue(gif_test::SolidImage(2, 2, kCyan)));
    dict.insert(QStringLiteral("top"), platform::NSStringFromRect(NSMakeRect(0, 0, 1, 1)));
    // Rectangles come from their string form and images from QVariants, and the type and editing
    // flag are passed as they are. An empty dictionary leaves an empty rect string, which reads
    // back as the zero rectangle, and a null watermark.
    const GIFLayer l = GIFLayerFromControlDict(2, true, dict);
    EXPECT_EQ(l.type, 2);
    EXPECT_TRUE(l.isEditing);
    EXPECT_EQ(l.rectValue(), NSMakeRect(1, 2, 3, 4));
    EXPECT_EQ(l.textRectValue(), NSMakeRect(9, 10, 1, 2));
    EXPECT_EQ(l.watermark.size(), QSize(4, 4));
    EXPECT_EQ(l.textImage.pixel(0, 0), kCyan);
    const GIFLayer empty = GIFLayerFromControlDict(0, false, QVariantMap());
    EXPECT_TRUE(empty.rect.isEmpty());
    EXPECT_EQ(empty.rectValue(), platform::NSZeroRect);
    EXPECT_TRUE(empty.watermark.isNull());
}

}  // namespace
