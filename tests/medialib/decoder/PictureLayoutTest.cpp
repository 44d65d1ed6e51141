// Pictures read into buffers of exactly the size the layout helpers give, at
// odd and even sizes: nothing is written past them and the last column of
// every plane holds the picture.
#include <cstdlib>
#include <sstream>

#include "DecoderTestUtil.h"

using namespace dectest;

namespace {

constexpr int kGuardBytes = 64;
constexpr uint8_t kGuard = 0xA5;
// Largest difference from the quadrant colour a sample may show.
constexpr int kTolerance = 10;

struct Size {
    int w, h;
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

struct Yuv {
    int y, u, v;
};

// BT.601 limited range, as libswscale converts by default.
Yuv ToYuv(int r, int g, int b) {
    auto round = [](double d) { return static_cast<int>(d < 0 ? d - 0.5 : d + 0.5); };
    return {round(16 + 0.2568 * r + 0.5041 * g + 0.0979 * b),
            round(128 - 0.1482 * r - 0.2910 * g + 0.4392 * b),
            round(128 + 0.4392 * r - 0.3678 * g - 0.0714 * b)};
}

// The background at the right edge of the fixture's picture at row y of h:
// green above the centre line, yellow below.
void RightEdgeColour(int y, int h, int& r, int& g, int& b) {
    uint8_t rr, gg, bb;
    fixtures::QuadrantColour(y < h / 2 ? fixtures::TopRight : fixtures::BottomRight, rr, gg, bb);
    r = rr, g = gg, b = bb;
}

// Rows this close to the centre line mix both colours.
bool NearCentre(int y, int h) { return std::abs(2 * y + 1 - h) < h / 5; }

// What was wrong: the first few samples, then how many in all.
struct Errors {
    std::ostringstream text;
    int count = 0;
    std::string str() const {
        return count > 3 ? text.str() + std::to_string(count) + " samples in all" : text.str();
    }
};

// Checks one sample; the message names the plane, row and value.
void ExpectNear(int got, int want, const char* what, int row, Errors& errors) {
    if (std::abs(got - want) <= kTolerance) return;
    if (++errors.count <= 3)
        errors.text << what << " row " << row << ": " << got << " not " << want << "; ";
}

// Byte positions of R, G and B in a packed RGB pixel of this format.
void RgbOrder(int cf, int& r, int& g, int& b) {
    switch (cf) {
    case CF_ARGB:
        r = 1, g = 2, b = 3;
        return;
    case CF_RGBA:
        r = 0, g = 1, b = 2;
        return;
    case CF_ABGR:
        r = 3, g = 2, b = 1;
        return;
    case CF_BGRA:
        r = 2, g = 1, b = 0;
        return;
    case CF_BGR24:
        r = 2, g = 1, b = 0;
        return;
    default:
        r = 0, g = 1, b = 2;
        return;
    }
}

// Horizontal and vertical chroma subsampling of the planar formats.
void Subsampling(int cf, int& sx, int& sy) {
    switch (cf) {
    case CF_YUV410P:
        sx = 4, sy = 4;
        return;
    case CF_YUV411P:
        sx = 4, sy = 1;
        return;
    case CF_YUV420P:
        sx = 2, sy = 2;
        return;
    case CF_YUV422P:
        sx = 2, sy = 1;
        return;
    default:
        sx = 1, sy = 1;
        return;
    }
}

// The last column of every plane of a w x h picture in the library's layout.
std::string CheckLastColumns(const uint8_t* data, int cf, int w, int h, const int ls[4]) {
    Errors errors;
    int r, g, b;
    if (cf == CF_UYVY422 || cf == CF_YUYV422) {
        // The last pixel and the chroma of its pair.
        const int pair = 4 * ((w - 1) / 2);
        const int yPos = pair + (cf == CF_UYVY422 ? 1 : 0) + ((w - 1) % 2 ? 2 : 0);
        const int uPos = pair + (cf == CF_UYVY422 ? 0 : 1);
        const int vPos = pair + (cf == CF_UYVY422 ? 2 : 3);
        for (int y = 0; y < h; ++y) {
            if (NearCentre(y, h)) continue;
            RightEdgeColour(y, h, r, g, b);
            const Yuv want = ToYuv(r, g, b);
            const uint8_t* row = data + static_cast<int64_t>(y) * ls[0];
            ExpectNear(row[yPos], want.y, "Y", y, errors);
            ExpectNear(row[uPos], want.u, "U", y, errors);
            ExpectNear(row[vPos], want.v, "V", y, errors);
        }
    } else if (IsPackedColorFormat(cf)) {
        const int bpp = GetColorFormatBytesPerPixel(cf);
        int ri, gi, bi;
        RgbOrder(cf, ri, gi, bi);
        for (int y = 0; y < h; ++y) {
            if (NearCentre(y, h)) continue;
            RightEdgeColour(y, h, r, g, b);
            const uint8_t* px =
                data + static_cast<int64_t>(y) * ls[0] + static_cast<int64_t>(w - 1) * bpp;
            ExpectNear(px[ri], r, "R", y, errors);
            ExpectNear(px[gi], g, "G", y, errors);
            ExpectNear(px[bi], b, "B", y, errors);
        }
    } else {
        int sx, sy;
        Subsampling(cf, sx, sy);
        const uint8_t* planes[3] = {data, data + static_cast<int64_t>(h) * ls[0], nullptr};
        planes[2] = planes[1] + static_cast<int64_t>(h) * ls[1];
        for (int y = 0; y < h; ++y) {
            if (NearCentre(y, h)) continue;
            RightEdgeColour(y, h, r, g, b);
            ExpectNear(planes[0][static_cast<int64_t>(y) * ls[0] + w - 1], ToYuv(r, g, b).y, "Y", y,
                       errors);
        }
        const int cw = (w + sx - 1) / sx, ch = (h + sy - 1) / sy;
        for (int y = 0; y < ch; ++y) {
            if (NearCentre(y * sy, h) || NearCentre(std::min(y * sy + sy - 1, h - 1), h)) continue;
            RightEdgeColour(y * sy, h, r, g, b);
            const Yuv want = ToYuv(r, g, b);
            ExpectNear(planes[1][static_cast<int64_t>(y) * ls[1] + cw - 1], want.u, "U", y, errors);
            ExpectNear(planes[2][static_cast<int64_t>(y) * ls[2] + cw - 1], want.v, "V", y, errors);
        }
    }
    return errors.str();
}

class PictureLayout : public ::testing::TestWithParam<Size> {};

TEST_P(PictureLayout, EveryFormatFitsItsBufferAndKeepsTheLastColumn) {
    const Size s = GetParam();
    const std::string path = fixtures::VideoOnlyMp4();
    for (int cf = 0; cf < CF_COUNT; ++cf) {
        SCOPED_TRACE("format " + std::to_string(cf));
        auto dec = OpenDecoder(path);
        ASSERT_TRUE(dec);
        SVideoFormat fmt{};
        fmt.iWidth = s.w;
        fmt.iHeight = s.h;
        fmt.enumColorFormat = cf;
        GetColorFormatLineSizes(cf, s.w, fmt.iLineSize);
        ASSERT_EQ(dec->SetOutputFormat(&fmt, nullptr, AM_STRETCH), 0);
        const size_t bytes = static_cast<size_t>(GetPictureBufferSize(s.h, fmt.iLineSize));
        std::vector<uint8_t> buffer(bytes + kGuardBytes, kGuard);
        std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
        SFrameInfo info{};
        int r = -1;
        for (int i = 0; i < 1000; ++i) {
            info = SFrameInfo{};
            r = dec->ReadFrame(buffer.data(), nullptr, &info);
            if (r != 0 || info.iType == 1) break;
        }
        ASSERT_EQ(r, 0);
        ASSERT_EQ(info.iType, 1);
        int written = 0;
        for (int i = 0; i < kGuardBytes; ++i) written += buffer[bytes + i] != kGuard;
        EXPECT_EQ(written, 0) << "guard bytes overwritten past " << bytes << " bytes";
        EXPECT_EQ(CheckLastColumns(buffer.data(), cf, s.w, s.h, fmt.iLineSize), "");
    }
}

INSTANTIATE_TEST_SUITE_P(OddAndEvenSizes, PictureLayout,
                         ::testing::Values(Size{241, 181}, Size{318, 239}, Size{243, 122},
                                           Size{240, 180}, Size{320, 240}, Size{163, 97}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
