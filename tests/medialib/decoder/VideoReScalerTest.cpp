// The rescaler's geometry, its plain-copy path and its bounds.
#include <cstring>
#include <functional>
#include <memory>

#include "DecoderTestUtil.h"
#include "VideoReScalerImpl.h"

extern "C" {
#include <libswscale/swscale.h>
}

using namespace dectest;

namespace {

std::unique_ptr<CVideoReScalerImpl> NewScaler() {
    EnsureLibrary();
    return std::unique_ptr<CVideoReScalerImpl>(
        static_cast<CVideoReScalerImpl*>(CreateVideoReScaler()));
}

SVideoFormat Format(int w, int h, int cf, double aspect = 0) {
    SVideoFormat f{};
    f.iWidth = w;
    f.iHeight = h;
    f.enumColorFormat = cf;
    f.dbAspect = aspect;
    GetColorFormatLineSizes(cf, w, f.iLineSize);
    return f;
}

// A guarded buffer: the picture with canary bytes after it.
struct Guarded {
    explicit Guarded(const SVideoFormat& f, uint8_t fill = 0x77) : fmt(f) {
        size = static_cast<size_t>(GetPictureBufferSize(f.iHeight, f.iLineSize));
        data.assign(size + 4096, 0xEE);
        std::memset(data.data(), fill, size);
    }
    uint8_t* planes[4] = {};
    uint8_t* const* Planes() {
        uint8_t* p = data.data();
        for (int i = 0; i < 4; ++i) {
            planes[i] = fmt.iLineSize[i] ? p : nullptr;
            p += static_cast<size_t>(fmt.iHeight) * fmt.iLineSize[i];
        }
        return planes;
    }
    bool CanaryIntact() const {
        for (size_t i = size; i < data.size(); ++i)
            if (data[i] != 0xEE) return false;
        return true;
    }
    SVideoFormat fmt;
    size_t size;
    std::vector<uint8_t> data;
};

// Scales a tightly packed RGB24 picture `width` pixels wide into out.
void ScaleRGB24(CVideoReScalerImpl& s, const std::vector<uint8_t>& in, int width, Guarded& out) {
    const uint8_t* sp[4] = {in.data(), nullptr, nullptr, nullptr};
    int sls[4] = {width * 3, 0, 0, 0};
    s.Scale(sp, sls, out.Planes(), out.fmt.iLineSize);
}

// What a bilinear sws_scale makes of the sw x sh RGB24 picture at src (rows
// `stride` bytes apart) at dw x dh, tightly packed.
std::vector<uint8_t> SwsRGB24(const uint8_t* src, int stride, int sw, int sh, int dw, int dh) {
    const qbav::SwsPtr swsOwner(sws_getContext(sw, sh, AV_PIX_FMT_RGB24, dw, dh, AV_PIX_FMT_RGB24,
                                               SWS_BILINEAR, nullptr, nullptr, nullptr));
    SwsContext* sws = swsOwner.get();
    std::vector<uint8_t> want(static_cast<size_t>(dw) * dh * 3);
    const uint8_t* sp[4] = {src, nullptr, nullptr, nullptr};
    int sls[4] = {stride, 0, 0, 0};
    uint8_t* wp[4] = {want.data(), nullptr, nullptr, nullptr};
    int wls[4] = {dw * 3, 0, 0, 0};
    sws_scale(sws, sp, sls, 0, sh, wp, wls);
    return want;
}

// Mid grey (Y 200, chroma 128) through a 64x64 YUV 4:2:0 to RGB24 scaler
// that init set up: the red value of the centre pixel.
int CentreOfGrey(
    const std::function<void(CVideoReScalerImpl&, SVideoFormat*, SVideoFormat*)>& init) {
    auto s = NewScaler();
    SVideoFormat src = Format(64, 64, CF_YUV420P);
    SVideoFormat dst = Format(64, 64, CF_RGB24);
    init(*s, &src, &dst);
    std::vector<uint8_t> y(64 * 64, 200), u(32 * 32, 128), v(32 * 32, 128);
    const uint8_t* sp[4] = {y.data(), u.data(), v.data(), nullptr};
    int sls[4] = {64, 32, 32, 0};
    Guarded out(dst);
    s->Scale(sp, sls, out.Planes(), dst.iLineSize);
    return out.data[32 * 192 + 96];
}

TEST(VideoReScalerFactory, RefusesWhileLibraryIsDown) {
    UninitMediaLibrary();
    EXPECT_EQ(CreateVideoReScaler(), nullptr);
    InitMediaLibrary();
    std::unique_ptr<CVideoReScaler> s(CreateVideoReScaler());
    EXPECT_NE(s, nullptr);
}

struct GeometryCase {
    int sw, sh;
    double sa;
    int dw, dh;
    double da;
    int mode;
    int wantMode, rectW, rectH, picW, picH;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, SizesAndEffectiveMode) {
    const GeometryCase& c = GetParam();
    auto s = NewScaler();
    SVideoFormat src = Format(c.sw, c.sh, CF_YUV420P, c.sa);
    SVideoFormat dst = Format(c.dw, c.dh, CF_RGB24, c.da);
    ASSERT_EQ(s->Init(&src, &dst, c.mode), 0);
    EXPECT_EQ(s->EffectiveMode(), c.wantMode);
    int rw, rh, pw, ph;
    s->GetGeometry(&rw, &rh, &pw, &ph);
    EXPECT_EQ(rw, c.rectW);
    EXPECT_EQ(rh, c.rectH);
    EXPECT_EQ(pw, c.picW);
    EXPECT_EQ(ph, c.picH);
    // Zero aspects are replaced in the caller's records.
    if (c.sa == 0) {
        EXPECT_DOUBLE_EQ(src.dbAspect, static_cast<double>(c.sw) / c.sh);
    }
    if (c.da == 0) {
        EXPECT_DOUBLE_EQ(dst.dbAspect, static_cast<double>(c.dw) / c.dh);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(
        GeometryCase{640, 480, 0, 400, 300, 0, AM_FIT, AM_STRETCH, 640, 480, 400, 300},
        GeometryCase{640, 360, 0, 400, 300, 0, AM_FIT, AM_FIT, 640, 360, 400, 225},
        GeometryCase{640, 360, 0, 400, 300, 0, AM_FILL, AM_FILL, 480, 360, 400, 300},
        // 1.34 against 1.33: a difference of 0.01 is not below 0.01
        GeometryCase{640, 480, 1.34, 400, 300, 1.33, AM_FIT, AM_FIT, 640, 480, 400, 297},
        GeometryCase{640, 480, 1.335, 400, 300, 1.33, AM_FIT, AM_STRETCH, 640, 480, 400, 300},
        GeometryCase{720, 576, 4.0 / 3, 400, 300, 0, AM_FIT, AM_STRETCH, 720, 576, 400, 300},
        GeometryCase{320, 240, 0, 300, 300, 0, AM_FILL, AM_FILL, 240, 240, 300, 300}),
    [](const ::testing::TestParamInfo<GeometryCase>& i) {
        return "case" + std::to_string(i.index);
    });

// 640x360 into 400x300 RGB24, fit: 400x225 placed 40 rows down, black above
// and below; the picture itself is what sws_scale gives.
TEST(VideoReScaler, FitPlacesThePictureBetweenBlackBars) {
    auto s = NewScaler();
    SVideoFormat src = Format(640, 360, CF_RGB24);
    SVideoFormat dst = Format(400, 300, CF_RGB24);
    s->Init(&src, &dst, AM_FIT);
    std::vector<uint8_t> in = fixtures::PaintFrame(7, 640, 360);
    Guarded out(dst);
    ScaleRGB24(*s, in, 640, out);
    for (int y = 0; y < 300; ++y) {
        bool bBar = y < 40 || y >= 265;
        const uint8_t* row = out.data.data() + y * 1200;
        if (bBar) {
            for (int x = 0; x < 1200; ++x) ASSERT_EQ(row[x], 0) << y;
        }
    }
    EXPECT_EQ(fixtures::ReadFrameIndexInRegion(out.data.data(), 1200, 0, 40, 400, 225), 7);
    const std::vector<uint8_t> want = SwsRGB24(in.data(), 640 * 3, 640, 360, 400, 225);
    EXPECT_EQ(std::memcmp(out.data.data() + 40 * 1200, want.data(), want.size()), 0);
    EXPECT_TRUE(out.CanaryIntact());
}

TEST(VideoReScaler, FillCropsTheCentre) {
    auto s = NewScaler();
    SVideoFormat src = Format(640, 360, CF_RGB24);
    SVideoFormat dst = Format(400, 300, CF_RGB24);
    s->Init(&src, &dst, AM_FILL);
    std::vector<uint8_t> in = fixtures::PaintFrame(9, 640, 360);
    Guarded out(dst);
    ScaleRGB24(*s, in, 640, out);
    // The middle 480 columns, 80 in from the left.
    const std::vector<uint8_t> want = SwsRGB24(in.data() + 80 * 3, 640 * 3, 480, 360, 400, 300);
    EXPECT_EQ(std::memcmp(out.data.data(), want.data(), want.size()), 0);
    EXPECT_EQ(fixtures::ReadFrameIndex(out.data.data(), 1200, 400, 300), 9);
    EXPECT_TRUE(out.CanaryIntact());
}

// Same size and format: rows are copied, each plane its own number of rows.
TEST(VideoReScaler, PlainCopyOfPlanarPicture) {
    auto s = NewScaler();
    SVideoFormat src = Format(320, 240, CF_YUV420P);
    SVideoFormat dst = Format(320, 240, CF_YUV420P);
    s->Init(&src, &dst, AM_STRETCH);
    EXPECT_FALSE(s->HasContext());
    // Source rows wider than the destination's.
    std::vector<uint8_t> y(400 * 240), u(200 * 120), v(200 * 120);
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = static_cast<uint8_t>(i * 3), v[i] = static_cast<uint8_t>(i * 5);
    const uint8_t* sp[4] = {y.data(), u.data(), v.data(), nullptr};
    int sls[4] = {400, 200, 200, 0};
    Guarded out(dst, 0x11);
    s->Scale(sp, sls, out.Planes(), dst.iLineSize);
    for (int r = 0; r < 240; ++r)
        ASSERT_EQ(std::memcmp(out.planes[0] + r * 320, y.data() + r * 400, 320), 0);
    for (int r = 0; r < 120; ++r) {
        ASSERT_EQ(std::memcmp(out.planes[1] + r * 160, u.data() + r * 200, 160), 0);
        ASSERT_EQ(std::memcmp(out.planes[2] + r * 160, v.data() + r * 200, 160), 0);
    }
    // The chroma planes' unused lower rows stay as they were.
    EXPECT_EQ(out.planes[1][120 * 160], 0x11);
    EXPECT_TRUE(out.CanaryIntact());
}

// A fit whose picture needs no scaling is copied into place between the bars,
// row by row inside the destination.
TEST(VideoReScaler, PlainCopyWithBarsStaysInside) {
    auto s = NewScaler();
    SVideoFormat src = Format(400, 225, CF_RGB24);
    SVideoFormat dst = Format(400, 300, CF_RGB24);
    s->Init(&src, &dst, AM_FIT);
    EXPECT_FALSE(s->HasContext());
    std::vector<uint8_t> in = fixtures::PaintFrame(5, 400, 225);
    Guarded out(dst);
    ScaleRGB24(*s, in, 400, out);
    EXPECT_EQ(std::memcmp(out.data.data() + 40 * 1200, in.data(), in.size()), 0);
    EXPECT_EQ(out.data[39 * 1200], 0);
    EXPECT_EQ(out.data[265 * 1200], 0);
    EXPECT_TRUE(out.CanaryIntact());
}

// Differences of 2 or 3 rows would centre 4 rows in: the picture would run
// past the far edge. It stays inside.
TEST(VideoReScaler, CentringNeverRunsPastTheEdge) {
    for (int dh : {302, 303, 226, 227}) {
        SCOPED_TRACE(dh);
        auto s = NewScaler();
        SVideoFormat src = Format(400, dh == 302 || dh == 303 ? 300 : 225, CF_RGB24);
        SVideoFormat dst = Format(400, dh, CF_RGB24);
        s->Init(&src, &dst, AM_FIT);
        std::vector<uint8_t> in(static_cast<size_t>(src.iLineSize[0]) * src.iHeight, 0xC8);
        Guarded out(dst, 0x33);
        const uint8_t* sp[4] = {in.data(), nullptr, nullptr, nullptr};
        s->Scale(sp, src.iLineSize, out.Planes(), dst.iLineSize);
        EXPECT_TRUE(out.CanaryIntact());
        // The last row is either bar or picture, never beyond.
        const uint8_t last = out.data[static_cast<size_t>(dh - 1) * 1200];
        EXPECT_TRUE(last == 0 || last == 0xC8) << int(last);
    }
    // Crop by 2 columns: never reads past the source row.
    auto s = NewScaler();
    SVideoFormat src = Format(402, 300, CF_RGB24);
    SVideoFormat dst = Format(400, 300, CF_RGB24);
    s->Init(&src, &dst, AM_FILL);
    std::vector<uint8_t> in(402 * 3 * 300, 0x40);
    Guarded out(dst);
    const uint8_t* sp[4] = {in.data(), nullptr, nullptr, nullptr};
    s->Scale(sp, src.iLineSize, out.Planes(), dst.iLineSize);
    EXPECT_TRUE(out.CanaryIntact());
}

// Formats FFmpeg cannot convert leave no context: nothing is written, and
// pictures of different sizes are never plain-copied.
TEST(VideoReScaler, NoContextWritesNothing) {
    auto s = NewScaler();
    SVideoFormat src = Format(640, 480, CF_RGB24);
    src.enumColorFormat = 99;
    SVideoFormat dst = Format(320, 240, CF_RGB24);
    s->Init(&src, &dst, AM_STRETCH);
    EXPECT_FALSE(s->HasContext());
    std::vector<uint8_t> in(640 * 480 * 3, 0x99);
    Guarded out(dst, 0x22);
    const uint8_t* sp[4] = {in.data(), nullptr, nullptr, nullptr};
    int sls[4] = {1920, 0, 0, 0};
    s->Scale(sp, sls, out.Planes(), dst.iLineSize);
    for (size_t i = 0; i < out.size; ++i) ASSERT_EQ(out.data[i], 0x22);
    // Uninit drops a context; a later Scale of different sizes writes nothing.
    auto t = NewScaler();
    SVideoFormat a = Format(640, 480, CF_RGB24), b = Format(320, 240, CF_RGB24);
    t->Init(&a, &b, AM_STRETCH);
    EXPECT_TRUE(t->HasContext());
    t->Uninit();
    t->Scale(sp, sls, out.Planes(), dst.iLineSize);
    for (size_t i = 0; i < out.size; ++i) ASSERT_EQ(out.data[i], 0x22);
    // A second Init replaces the first.
    t->Init(&a, &b, AM_STRETCH);
    EXPECT_TRUE(t->HasContext());
    t->Init(&b, &b, AM_STRETCH);
    EXPECT_FALSE(t->HasContext());
}

// Full-range sources keep their levels: mid grey Y 200 is RGB 200, not 214.
TEST(VideoReScaler, FullRangeSource) {
    for (int fmt : {static_cast<int>(AV_PIX_FMT_YUVJ420P), static_cast<int>(AV_PIX_FMT_YUV420P)}) {
        const bool bFlag = fmt == AV_PIX_FMT_YUV420P;  // plain format with the range given
        EXPECT_NEAR(CentreOfGrey([&](CVideoReScalerImpl& s, SVideoFormat* src, SVideoFormat* dst) {
                        s.InitWithPixelFormat(src, fmt, bFlag, dst, AM_STRETCH);
                    }),
                    200, 2)
            << fmt;
    }
    // Limited range for comparison.
    EXPECT_NEAR(CentreOfGrey([](CVideoReScalerImpl& s, SVideoFormat* src, SVideoFormat* dst) {
                    s.Init(src, dst, AM_STRETCH);
                }),
                214, 2);
}

}  // namespace
