// Blending the decoded subpicture onto pictures: placement, blend values,
// chroma positions, clipping and display times.
#include <gtest/gtest.h>

#include "DecoderSupport.h"
#include "subpicture/SubpictureOverlay.h"

namespace spufix {
namespace {

// A 4:2:0 picture in one buffer with guard bytes around every plane.
class GuardedPicture {
public:
    // Each plane has this many bytes before it and after it. guards_intact looks only at those
    // bytes, so a write that strays past a plane's first or last sample shows up there.
    static constexpr int kGuard = 64;
    // The value that fills the guard bytes. Every guard byte must still equal it for guards_intact
    // to return true.
    static constexpr uint8_t kGuardByte = 0xA5;

    // Chroma sizes are rounded up, so a width of 33 gives 17 chroma columns. Each vector starts
    // out as all guard bytes, and the constructor body then overwrites only the inner width*height
    // (or cw*ch) samples with the plane value.
    GuardedPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v)
        : m_width(width),
          m_height(height),
          m_cw((width + 1) / 2),
          m_ch((height + 1) / 2),
          m_y(size_t(width) * height + 2 * kGuard, kGuardByte),
          m_u(size_t(m_cw) * m_ch + 2 * kGuard, kGuardByte),
          m_v(size_t(m_cw) * m_ch + 2 * kGuard, kGuardByte) {
        std::fill(m_y.begin() + kGuard, m_y.end() - kGuard, y);
        std::fill(m_u.begin() + kGuard, m_u.end() - kGuard, u);
        std::fill(m_v.begin() + kGuard, m_v.end() - kGuard, v);
    }

    // The plane pointers skip the leading guard, and each stride equals its plane's width, so rows
    // are packed with no padding. The chroma shifts are not set here, so the view keeps its own
    // defaults.
    YuvPictureView view() {
        YuvPictureView view;
        view.y = m_y.data() + kGuard;
        view.u = m_u.data() + kGuard;
        view.v = m_v.data() + kGuard;
        view.yStride = m_width;
        view.uStride = m_cw;
        view.vStride = m_cw;
        view.width = m_width;
        view.height = m_height;
        return view;
    }

    // These accessors skip the leading guard and do no bounds check. Callers must keep x below the
    // plane width and row below the plane height.
    uint8_t y(int x, int row) const { return m_y[kGuard + size_t(row) * m_width + x]; }
    uint8_t u(int cx, int crow) const { return m_u[kGuard + size_t(crow) * m_cw + cx]; }
    uint8_t v(int cx, int crow) const { return m_v[kGuard + size_t(crow) * m_cw + cx]; }

    // Checks the first and last kGuard bytes of all three planes. One changed byte at either end
    // of any plane gives false.
    bool guards_intact() const {
        for (const std::vector<uint8_t>* plane : {&m_y, &m_u, &m_v})
            for (int i = 0; i < kGuard; ++i)
                if ((*plane)[i] != kGuardByte || (*plane)[plane->size() - 1 - i] != kGuardByte)
                    return false;
        return true;
    }

    // Rows whose luma differs from `background`.
    std::pair<int, int> changed_rows(uint8_t background) const {
        // Starts as first = height and last = -1, so an unchanged picture returns {height, -1}.
        // The empty-canvas test relies on last staying -1.
        int first = m_height, last = -1;
        for (int row = 0; row < m_height; ++row)
            for (int x = 0; x < m_width; ++x)
                if (y(x, row) != background) {
                    first = std::min(first, row);
                    last = std::max(last, row);
                }
        return {first, last};
    }

private:
    int m_width, m_height, m_cw, m_ch;
    std::vector<uint8_t> m_y, m_u, m_v;
};

// Every sample has value 2, so contrast nibble 2 (bits 8..11) alone decides visibility. The
// default 0x0F00 gives contrast 15, and contrast << 8 sets that same nibble.
UnitSpec Block(int w, int h, int x, int y, uint16_t contrast = 0x0F00) {
    UnitSpec spec;
    spec.bitmap = IndexedBitmap(w, h, 2);
    spec.x = x;
    spec.y = y;
    spec.contrast = contrast;  // only value 2 visible
    spec.colour = 0x0E00;      // value 2 -> entry 14 (Y 232)
    spec.stopDelay = 88;
    return spec;
}

// y and height describe the block drawn at column 4. shift goes to TestDecoder, and firstRow is
// checked both against OverlayDestinationRow and against the rows the overlay really changes.
struct PlacementCase {
    const char* name;
    int y, height, shift;
    int pictureHeight;
    int firstRow;  // where the first content row lands
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// The last changed row is clipped to pictureHeight - 1. This is why tall units end at the
// picture's last row and not at firstRow + height - 1.
TEST_P(Placement, ContentLandsBetweenTheMargins) {
    const PlacementCase& c = GetParam();
    SubpictureDecoder decoder = TestDecoder(64, c.pictureHeight, c.shift);
    ASSERT_EQ(Feed(decoder, BuildUnit(Block(8, c.height, 4, c.y))).decoded, 1);
    EXPECT_EQ(OverlayDestinationRow(decoder.first_content_row(), decoder.last_content_row(),
                                    c.shift, c.pictureHeight),
              c.firstRow);
    GuardedPicture picture(64, c.pictureHeight, 16, 128, 128);
    decoder.overlay_subpicture(picture.view());
    const auto [first, last] = picture.changed_rows(16);
    EXPECT_EQ(first, c.firstRow);
    EXPECT_EQ(last, std::min(c.firstRow + c.height - 1, c.pictureHeight - 1));
    EXPECT_TRUE(picture.guards_intact());
}

// Worked bottom cases on 288 rows: y 259 with height 20 ends at row 278 = 288 - 10 and stays put.
// y 265 would end at 284, so it moves up to start at 259. Shift 100 from y 200 moves it the same
// way. At the top, y 40 shifted by -60 gives -20 and is raised to 10. A unit at y 2 with height
// 280 also starts at 10 and runs past row 287, so the top margin wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, Placement,
    ::testing::Values(PlacementCase{"AsAuthored", 100, 20, 0, 288, 100},
                      PlacementCase{"Shifted", 100, 20, 30, 288, 130},
                      PlacementCase{"ShiftedUp", 100, 20, -30, 288, 70},
                      // Last content row at height - 10 or lower: moved up to end there.
                      PlacementCase{"AtTheBottomMarginMovedUp", 259, 20, 0, 288, 259},
                      PlacementCase{"BelowTheBottomMarginMovedUp", 265, 20, 0, 288, 259},
                      PlacementCase{"ShiftedPastTheBottom", 200, 20, 100, 288, 259},
                      // At the very top: starts at row 10.
                      PlacementCase{"AtTheTop", 0, 20, 0, 288, 10},
                      PlacementCase{"AtRowTen", 10, 20, 0, 288, 10},
                      PlacementCase{"ShiftedAboveTheTop", 40, 20, -60, 288, 10},
                      // Taller than the room between the margins: the rows past the
                      // picture's bottom are left out.
                      PlacementCase{"TallerThanThePicture", 0, 288, 0, 288, 10},
                      PlacementCase{"TallUnitMovedDown", 2, 280, 0, 288, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// Block(8, 4, 4, 20) covers columns 4..11 and rows 20..23, and entry 14 has Y 232. For contrast 15
// over 16: a = 240/255 ≈ 0.941, and 232a + 16(1 - a) ≈ 219.3, truncated to 219.
TEST(SubpictureOverlay, BlendsWithTruncatedSinglePrecisionWeights) {
    // Contrast 15 (alpha 240) and 7 (alpha 112) over luma 16 and 200.
    for (const auto& [contrast, background, expected] :
         {std::tuple{15, 16, 219}, std::tuple{15, 200, 230}, std::tuple{7, 16, 110},
          std::tuple{7, 200, 214}}) {
        SCOPED_TRACE(contrast);
        SubpictureDecoder decoder = TestDecoder(32, 64);
        ASSERT_EQ(Feed(decoder, BuildUnit(Block(8, 4, 4, 20, uint16_t(contrast << 8)))).decoded, 1);
        GuardedPicture picture(32, 64, uint8_t(background), 128, 128);
        decoder.overlay_subpicture(picture.view());
        // The ASSERT on the next line checks the expected table against this float formula itself.
        // The table and the formula therefore cannot drift apart.
        const float a = float(contrast * 16) / 255.0f;
        ASSERT_EQ(int(float(232) * a + float(background) * (1.0f - a)), expected);
        EXPECT_EQ(picture.y(4, 20), expected);
        EXPECT_EQ(picture.y(11, 23), expected);
        EXPECT_EQ(picture.y(3, 20), background);
        EXPECT_EQ(picture.y(12, 20), background);
        EXPECT_EQ(picture.y(4, 24), background);
    }
}

// A chroma sample at (cx, crow) uses the alpha at luma (2cx, 2crow). Chroma column 2 maps to luma
// column 4, outside the block, and chroma row 10 maps to luma row 20, also outside. Only columns
// 3..5 and rows 11..12 are left.
TEST(SubpictureOverlay, ChromaIsBlendedOncePerSampleWithTheAlphaOfItsTopLeftLuma) {
    // Cb 40, Cr 200 for entry 5; the subpicture covers luma columns 5..10 on
    // rows 21..24, so chroma columns 3..5 and rows 11..12 are blended; the
    // pair at odd column 5 / odd row 21 contributes no chroma of its own.
    uint8_t entries[16][3];
    // Every entry gets the same values, so the result does not depend on which index the colour
    // word picks.
    for (auto& e : entries) e[0] = 235, e[1] = 200, e[2] = 40;
    SubpictureSettings settings;
    settings.track = 0;
    settings.titlePalette = true;
    settings.title = SubpicturePalette::FromTitle(entries);
    SubpictureDecoder decoder;
    decoder.configure(settings);
    decoder.reset_subpicture(32, 64);
    UnitSpec spec = Block(6, 4, 5, 21, 0x0F00);
    spec.colour = 0x0500;
    ASSERT_EQ(Feed(decoder, BuildUnit(spec)).decoded, 1);
    GuardedPicture picture(32, 64, 16, 128, 128);
    decoder.overlay_subpicture(picture.view());
    // Worked values: 40a + 128(1 - a) ≈ 37.65 + 7.53 = 45.18, giving cb 45. 200a + 7.53 ≈ 195.76,
    // giving cr 195.
    const float a = 240.0f / 255.0f;
    const int cb = int(40.0f * a + 128.0f * (1.0f - a));
    const int cr = int(200.0f * a + 128.0f * (1.0f - a));
    // 16 x 32 chroma samples is the whole chroma plane of the 32 x 64 picture, so any stray chroma
    // write is caught.
    for (int cx = 0; cx < 16; ++cx)
        for (int crow = 0; crow < 32; ++crow) {
            const bool covered = cx >= 3 && cx <= 5 && crow >= 11 && crow <= 12;
            EXPECT_EQ(picture.u(cx, crow), covered ? cb : 128) << cx << "," << crow;
            EXPECT_EQ(picture.v(cx, crow), covered ? cr : 128) << cx << "," << crow;
        }
    EXPECT_EQ(picture.y(5, 21), int(235.0f * a + 16.0f * (1.0f - a)));
}

// With shiftX 1, chroma column cx takes the alpha of luma column 2cx. Only cx 3, 4 and 5 land in
// 5..10, giving 3 x 4 = 12 samples. With no shift, all 6 x 4 = 24 samples are blended.
TEST(SubpictureOverlay, OtherChromaFormatsBlendEachChromaSampleOnce) {
    // 4:2:2 (chroma every row, every other column) and 4:4:4 (every sample),
    // a block over luma columns 5..10 and rows 21..24.
    for (const auto& [shiftX, shiftY, columns, rows] :
         {std::tuple{1, 0, 3, 4}, std::tuple{0, 0, 6, 4}}) {
        SCOPED_TRACE(shiftX);
        SubpictureDecoder decoder = TestDecoder(32, 64);
        ASSERT_EQ(Feed(decoder, BuildUnit(Block(6, 4, 5, 21))).decoded, 1);
        const int cw = 32 >> shiftX;
        // Both chroma planes start at 60. The test palette has Cb = Cr = 128, so u and v must come
        // out identical.
        std::vector<uint8_t> y(32 * 64, 16), u(size_t(cw) * 64, 60), v(size_t(cw) * 64, 60);
        YuvPictureView view;
        view.y = y.data();
        view.u = u.data();
        view.v = v.data();
        view.yStride = 32;
        view.uStride = view.vStride = cw;
        view.width = 32;
        view.height = 64;
        view.chromaShiftX = shiftX;
        view.chromaShiftY = shiftY;
        decoder.overlay_subpicture(view);
        int changed = 0;
        for (int row = 0; row < 64; ++row)
            for (int cx = 0; cx < cw; ++cx)
                if (u[size_t(row) * cw + cx] != 60) {
                    ++changed;
                    EXPECT_TRUE(row >= 21 && row <= 24) << row;
                    EXPECT_TRUE((cx << shiftX) >= 5 && (cx << shiftX) <= 10) << cx;
                }
        EXPECT_EQ(changed, columns * rows);
        EXPECT_EQ(u, v);
    }
}

// The hole covers bitmap columns 5..10 and rows 2..5. That is picture columns 7..12 and rows
// 32..35. Chroma (4, 17) takes its alpha from luma (8, 34), inside the hole.
TEST(SubpictureOverlay, TransparentSamplesAreLeftAlone) {
    UnitSpec spec = Block(20, 10, 2, 30, 0x0F00);
    spec.bitmap.fill(5, 2, 6, 4, 0);  // a transparent hole
    SubpictureDecoder decoder = TestDecoder(32, 64);
    ASSERT_EQ(Feed(decoder, BuildUnit(spec)).decoded, 1);
    GuardedPicture picture(32, 64, 77, 99, 111);
    decoder.overlay_subpicture(picture.view());
    for (int row = 32; row < 36; ++row)
        for (int x = 7; x < 13; ++x) EXPECT_EQ(picture.y(x, row), 77);
    EXPECT_EQ(picture.u(4, 17), 99);
    EXPECT_NE(picture.y(2, 30), 77);
}

// Chroma row 100 takes luma row 200, the block's first row. Chroma column 175 takes luma column
// 350, near the right edge. v is checked at chroma row 114, which is luma row 228.
TEST(SubpictureOverlay, WideSubpictureOverNarrowVideoIsClipped) {
    // A 720-wide unit over 352 x 288 video: the columns past 351 are neither
    // drawn nor blended.
    SubpictureDecoder decoder = TestDecoder(352, 288);
    ASSERT_EQ(Feed(decoder, BuildUnit(Block(720, 30, 0, 200))).decoded, 1);
    GuardedPicture picture(352, 288, 16, 60, 60);
    decoder.overlay_subpicture(picture.view());
    EXPECT_TRUE(picture.guards_intact());
    for (int x = 0; x < 352; ++x) EXPECT_NE(picture.y(x, 215), 16) << x;
    EXPECT_NE(picture.u(175, 100), 60);
    EXPECT_NE(picture.v(175, 114), 60);
    EXPECT_EQ(picture.y(351, 199), 16);
}

// The canvas is 720 x 576 but the picture is 352 x 288. The guards show that nothing is written
// past the smaller picture. Column 10 is changed and column 9 is not, and the bottom-right sample
// is reached.
TEST(SubpictureOverlay, PictureSmallerThanTheCanvasIsClipped) {
    SubpictureDecoder decoder = TestDecoder(720, 576);
    ASSERT_EQ(Feed(decoder, BuildUnit(Block(700, 500, 10, 60))).decoded, 1);
    GuardedPicture picture(352, 288, 16, 128, 128);
    decoder.overlay_subpicture(picture.view());
    EXPECT_TRUE(picture.guards_intact());
    EXPECT_EQ(picture.y(9, 100), 16);
    EXPECT_NE(picture.y(10, 100), 16);
    EXPECT_NE(picture.y(351, 287), 16);
}

// The overlay runs once before any unit and once after release. Neither run may change a single
// luma row.
TEST(SubpictureOverlay, PlainPlanesOfAnEmptyOrReleasedCanvasAreUntouched) {
    SubpictureDecoder decoder = TestDecoder(32, 64);
    GuardedPicture picture(32, 64, 16, 128, 128);
    decoder.overlay_subpicture(picture.view());  // no unit yet
    ASSERT_EQ(Feed(decoder, BuildUnit(Block(8, 4, 4, 20))).decoded, 1);
    decoder.release();
    EXPECT_FALSE(decoder.has_canvas());
    decoder.overlay_subpicture(picture.view());
    EXPECT_EQ(picture.changed_rows(16).second, -1);
}

// The 10.0 s base time adds to both delays. The unit starts at 10.5 s and, with the extra 0.3 s,
// ends at 12.3 s: 12.2999 still shows and 12.31 does not. Setting track -1 turns showing off even
// inside that span.
TEST(SubpictureOverlay, ShownFromItsStartToItsEndTimeOnAChosenTrack) {
    SubpictureDecoder decoder = TestDecoder(32, 64);
    EXPECT_FALSE(decoder.shows_at(0.0));
    UnitSpec spec = Block(8, 4, 4, 20);
    spec.startDelay = 44;  // 0.5 s
    spec.stopDelay = 176;  // 2.0 s, held 0.3 s longer
    ASSERT_EQ(Feed(decoder, BuildUnit(spec), 10.0).decoded, 1);
    EXPECT_FALSE(decoder.shows_at(10.49));
    EXPECT_TRUE(decoder.shows_at(10.5));
    EXPECT_TRUE(decoder.shows_at(12.29));
    EXPECT_TRUE(decoder.shows_at(12.2999));
    EXPECT_FALSE(decoder.shows_at(12.31));
    SubpictureSettings none = decoder.settings();
    none.track = -1;
    decoder.configure(none);
    EXPECT_FALSE(decoder.shows_at(11.0));
}

}  // namespace
}  // namespace spufix
