// The group-of-pictures length in the media description: measured from the
// file, 12 only when the file shows no second key frame.
#include "DecoderTestUtil.h"

using namespace dectest;

namespace {

struct GopCase {
    const char* name;
    std::string container, extension, codec;
    int gop;
    int frames;
    int expected;
};

void PrintTo(const GopCase& c, std::ostream* os) { *os << c.name; }

fixtures::MediaSpec Spec(const GopCase& c) {
    fixtures::MediaSpec s = fixtures::VideoSpec(c.container, c.extension, c.codec, c.frames);
    s.width = 160;
    s.height = 120;
    s.gopSize = c.gop;
    return s;
}

class KeyFrameDistance : public ::testing::TestWithParam<GopCase> {};

TEST_P(KeyFrameDistance, IsTheGopOfTheDescription) {
    const GopCase& c = GetParam();
    if (!fixtures::HasEncoder(c.codec.c_str())) GTEST_SKIP() << "no encoder " << c.codec;
    auto dec = OpenDecoder(fixtures::WriteMedia(Spec(c), std::string("gop_") + c.name));
    ASSERT_TRUE(dec);
    SMediaFileInfo info;
    ASSERT_EQ(dec->GetMediaFileInfo(&info), 0);
    EXPECT_EQ(info.iGop, c.expected);
}

// MP4 and Matroska carry an index (every frame, or the key frames alone); an
// MPEG program stream and a transport stream have none and are read.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyFrameDistance,
    ::testing::Values(GopCase{"Mp4Gop12", "mp4", "mp4", "libx264", 12, 50, 12},
                      GopCase{"Mp4Gop30", "mp4", "mp4", "libx264", 30, 75, 30},
                      GopCase{"Mp4Gop250", "mp4", "mp4", "libx264", 250, 300, 250},
                      GopCase{"Mp4AllIntra", "mp4", "mp4", "libx264", 1, 25, 1},
                      GopCase{"MkvGop30", "matroska", "mkv", "libx264", 30, 75, 30},
                      GopCase{"MkvAllIntra", "matroska", "mkv", "mpeg4", 1, 25, 1},
                      GopCase{"MpegPsGop30", "vob", "mpg", "mpeg2video", 30, 75, 30},
                      GopCase{"MpegTsGop250", "mpegts", "ts", "libx264", 250, 300, 250},
                      GopCase{"OneKeyFrameOnly", "mp4", "mp4", "libx264", 250, 50, 12}),
    [](const ::testing::TestParamInfo<GopCase>& i) { return std::string(i.param.name); });

TEST(KeyFrameDistance, AllIntraFixture) {
    auto dec = OpenDecoder(fixtures::AllIntraMp4());
    ASSERT_TRUE(dec);
    SMediaFileInfo info;
    ASSERT_EQ(dec->GetMediaFileInfo(&info), 0);
    EXPECT_EQ(info.iGop, 1);
}

}  // namespace
