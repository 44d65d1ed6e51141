// Run-length decoding of subpicture units into the canvas, clipping included.
#include <gtest/gtest.h>

#include "DecoderSupport.h"

namespace spufix {
namespace {

// Checks every canvas sample against the bitmap drawn at its place; returns
// the number of mismatches (the first few are reported).
int CompareCanvas(const SubpictureDecoder& decoder, const UnitSpec& spec) {
    const SubpictureCanvas& canvas = decoder.canvas();
    int bad = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const CanvasSample want =
                ExpectedSample(spec.bitmap, spec.x, spec.y, spec.contrast, spec.colour, x, y);
            const CanvasSample got = SampleAt(canvas, x, y);
            if (got == want) continue;
            if (++bad <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): contrast " << got.contrast
                              << " index " << got.index << ", expected " << want.contrast << " / "
                              << want.index;
        }
    return bad;
}

// Rows of the canvas holding a visible sample of the bitmap.
void ExpectedContentRows(const UnitSpec& spec, int canvasWidth, int canvasHeight, int& first,
                         int& last) {
    first = canvasHeight;
    last = -1;
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x)
            if (ExpectedSample(spec.bitmap, spec.x, spec.y, spec.contrast, spec.colour, x, y)
                    .contrast) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
}

struct DrawCase {
    const char* name;
    int canvasWidth, canvasHeight;
    UnitSpec spec;
};

void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

UnitSpec Pattern(int w, int h, int x, int y) {
    UnitSpec spec;
    spec.bitmap = IndexedBitmap(w, h, 0);
    // Runs of every code length: 1..3, 4..15, 16..63, 64..255 and longer.
    for (int row = 0; row < h; ++row) {
        int col = 0, len = 1 + row % 5, v = 1 + row % 3;
        while (col < w) {
            spec.bitmap.fill(col, row, len, 1, uint8_t(v));
            col += len;
            v = (v + 1) % 4;
            len = len * 3 + 1;
        }
    }
    spec.x = x;
    spec.y = y;
    spec.contrast = 0xF8A0;
    spec.colour = 0x7E31;
    spec.stopDelay = 88;
    return spec;
}

UnitSpec Solid(int w, int h, int x, int y) {
    UnitSpec spec;
    spec.bitmap = IndexedBitmap(w, h, 1);
    spec.bitmap.fill(0, 0, w, 1, 2);
    spec.bitmap.fill(w / 3, h / 2, w / 3, h / 4 + 1, 3);
    spec.x = x;
    spec.y = y;
    spec.stopDelay = 88;
    return spec;
}

class Drawing : public ::testing::TestWithParam<DrawCase> {};

TEST_P(Drawing, BitmapLandsAtItsAreaAndNothingElse) {
    const DrawCase& c = GetParam();
    SubpictureDecoder decoder = TestDecoder(c.canvasWidth, c.canvasHeight);
    const SubpictureChunkResult r = Feed(decoder, BuildUnit(c.spec));
    ASSERT_EQ(r.decoded, 1) << r.error;
    EXPECT_EQ(CompareCanvas(decoder, c.spec), 0);
    int first, last;
    ExpectedContentRows(c.spec, c.canvasWidth, c.canvasHeight, first, last);
    EXPECT_EQ(decoder.first_content_row(), first);
    EXPECT_EQ(decoder.last_content_row(), last);
}

INSTANTIATE_TEST_SUITE_P(
    Units, Drawing,
    ::testing::Values(DrawCase{"AllCodeLengths", 720, 576, Pattern(700, 31, 7, 500)},
                      DrawCase{"OddSizeOddPlace", 352, 288, Solid(97, 13, 33, 101)},
                      DrawCase{"OneRow", 352, 288, Solid(40, 1, 3, 0)},
                      DrawCase{"OneColumn", 352, 288, Solid(1, 9, 351, 200)},
                      // Areas reaching past the canvas: the part outside is dropped.
                      DrawCase{"WideOverNarrowVideo", 352, 288, Pattern(720, 40, 0, 230)},
                      DrawCase{"PastTheRightEdge", 352, 288, Solid(100, 20, 300, 50)},
                      DrawCase{"PastTheBottom", 352, 288, Solid(60, 41, 20, 270)},
                      DrawCase{"PastTheCorner", 352, 288, Pattern(200, 60, 250, 250)},
                      DrawCase{"WhollyOutside", 352, 288, Solid(50, 10, 400, 300)},
                      DrawCase{"FullPicture", 176, 144, Pattern(176, 144, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubpictureDrawing, TheLastRowOfThePixelDataIsDrawn) {
    // A bottom field whose last row ends right before the control sequence.
    UnitSpec spec = Solid(64, 6, 10, 10);
    spec.bitmap.fill(0, 5, 64, 1, 3);
    SubpictureDecoder decoder = TestDecoder(160, 120);
    ASSERT_EQ(Feed(decoder, BuildUnit(spec)).decoded, 1);
    for (int x = 10; x < 74; ++x)
        ASSERT_EQ(SampleAt(decoder.canvas(), x, 15), (CanvasSample{15, 3})) << x;
    EXPECT_EQ(decoder.last_content_row(), 15);
}

TEST(SubpictureDrawing, EndOfLineCodeFillsTheRestOfTheRowWithItsPixelValue) {
    UnitSpec spec;
    spec.bitmap = IndexedBitmap(40, 4, 0);
    spec.bitmap.fill(0, 0, 10, 4, 1);
    spec.bitmap.fill(10, 0, 30, 4, 2);  // a visible run up to the row's end, coded as end of line
    spec.x = 5;
    spec.y = 5;
    spec.endOfLineCodes = true;
    spec.stopDelay = 88;
    SubpictureDecoder decoder = TestDecoder(64, 32);
    ASSERT_EQ(Feed(decoder, BuildUnit(spec)).decoded, 1);
    for (int y = 5; y < 9; ++y) {
        EXPECT_EQ(SampleAt(decoder.canvas(), 5, y), (CanvasSample{15, 1}));
        EXPECT_EQ(SampleAt(decoder.canvas(), 14, y), (CanvasSample{15, 1}));
        EXPECT_EQ(SampleAt(decoder.canvas(), 15, y), (CanvasSample{15, 2}));
        EXPECT_EQ(SampleAt(decoder.canvas(), 44, y), (CanvasSample{15, 2}));
        EXPECT_EQ(SampleAt(decoder.canvas(), 45, y), (CanvasSample{0, -1}));
    }
}

TEST(SubpictureDrawing, ContrastFifteenGivesAlpha240) {
    UnitSpec spec = Solid(8, 2, 0, 0);
    spec.contrast = 0xFFFF;
    SubpictureDecoder decoder = TestDecoder(16, 16);
    ASSERT_EQ(Feed(decoder, BuildUnit(spec)).decoded, 1);
    EXPECT_EQ(decoder.canvas().alpha_row(1)[3], 240);
}

TEST(SubpictureDrawing, ARunPastTheRowEndSkipsItsRestOnTheNextFieldLine) {
    // Area 10 x 4 at (0, 0). Top field: a run of 14 of value 1 (row 0, and
    // 4 samples passed over on row 2), then 2 of value 2 and 4 of value 1.
    // Bottom field: an end-of-line code for each of its rows.
    const std::vector<uint8_t> exact = {
        0x00, 0x22, 0x00, 0x0B,                    // size 34, control at 11
        0x39, 0xA1, 0x10,                          // 14:1 | 2:2 4:1 (pad)
        0x00, 0x00, 0x00, 0x00,                    // EOL, EOL
        0x00, 0x00, 0x00, 0x0B,                    // delay 0, next = itself
        0x03, 0x02, 0x10, 0x04, 0x0F, 0xF0,        // value 1 -> entry 1, 2 -> 2; contrast 15
        0x05, 0x00, 0x00, 0x09, 0x00, 0x00, 0x03,  // x 0..9, y 0..3
        0x06, 0x00, 0x04, 0x00, 0x07, 0xFF};
    ASSERT_EQ(exact.size(), 0x22u);
    SubpictureDecoder decoder = TestDecoder(16, 8);
    ASSERT_EQ(Feed(decoder, exact).decoded, 1);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(SampleAt(decoder.canvas(), x, 0), (CanvasSample{15, 1})) << x;
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(SampleAt(decoder.canvas(), x, 2), (CanvasSample{0, -1})) << x;
    EXPECT_EQ(SampleAt(decoder.canvas(), 4, 2), (CanvasSample{15, 2}));
    EXPECT_EQ(SampleAt(decoder.canvas(), 5, 2), (CanvasSample{15, 2}));
    for (int x = 6; x < 10; ++x)
        EXPECT_EQ(SampleAt(decoder.canvas(), x, 2), (CanvasSample{15, 1})) << x;
}

TEST(SubpictureDrawing, ARunOverlongBySeveralRowsStaysInsideTheArea) {
    // Area 3 x 8: a run of 11 draws row 0 and passes over 8 samples (rows 2
    // and 4 and two samples of row 6); a run of 1 then lands at (2, 6).
    const std::vector<uint8_t> unit = {
        0x00, 0x1D, 0x00, 0x06,                    // size 29, control at 6
        0x2D, 0x60,                                // 11:1 | 1:2 (pad)
        0x00, 0x00, 0x00, 0x06,                    // delay 0, next = itself
        0x03, 0x02, 0x10, 0x04, 0x0F, 0xF0,        // value 1 -> entry 1, 2 -> 2; contrast 15
        0x05, 0x00, 0x00, 0x02, 0x00, 0x00, 0x07,  // x 0..2, y 0..7
        0x06, 0x00, 0x04, 0x00, 0x06, 0xFF};       // bottom field empty
    ASSERT_EQ(unit.size(), 0x1Du);
    SubpictureDecoder decoder = TestDecoder(8, 8);
    ASSERT_EQ(Feed(decoder, unit).decoded, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            CanvasSample want{0, -1};
            if (y == 0 && x < 3) want = CanvasSample{15, 1};
            if (y == 6 && x == 2) want = CanvasSample{15, 2};
            EXPECT_EQ(SampleAt(decoder.canvas(), x, y), want) << x << "," << y;
        }
}

TEST(SubpictureDrawing, ThePaletteSwitchChoosesTheTitlesOrTheBuiltInPalette) {
    UnitSpec spec = Solid(8, 2, 0, 0);
    spec.contrast = 0xFFFF;
    spec.colour = 0x0930;  // value 0 -> entry 0, 1 -> 3, 2 -> 9
    for (const bool title : {true, false}) {
        SCOPED_TRACE(title);
        SubpictureSettings settings = TestSettings();
        settings.titlePalette = title;
        SubpictureDecoder decoder;
        decoder.configure(settings);
        decoder.reset_subpicture(16, 16);
        UnitSpec zero = spec;
        zero.bitmap.fill(0, 1, 8, 1, 0);
        ASSERT_EQ(Feed(decoder, BuildUnit(zero)).decoded, 1);
        const SubpictureCanvas& canvas = decoder.canvas();
        // Row 0 holds value 2, row 1 value 0; Cb and Cr are 128 in both palettes.
        EXPECT_EQ(canvas.y_row(0)[0], title ? TestPaletteLevel(9) : 255);
        EXPECT_EQ(canvas.y_row(1)[0], title ? TestPaletteLevel(0) : 0);
        EXPECT_EQ(canvas.cb_row(0)[0], 128);
        EXPECT_EQ(canvas.cr_row(0)[0], 128);
    }
}

}  // namespace
}  // namespace spufix
