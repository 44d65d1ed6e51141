// A DVD title as converter input: the title set's ".ifo" name with an
// IFOInfo record, stream-copied (raw pictures and PCM) and probed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DvdFixtures.h"
#include "IFOInfo.h"
#include "StageTestSupport.h"

namespace {

// Two titles of one authored title set are copied: title 0 gives one program of 50 pictures and
// title 2 gives two programs, 50 + 30 = 80 pictures. The nut and mkv outputs are both probed for
// the same raw video and PCM streams.
TEST(DvdTitleInput, TitleCopiesToRawVideoAndPcm) {
    // Title 0 plays one program of 50 pictures, title 2 two programs of 50 and 30.
    struct Case {
        const char* extension;
        int title;
        int pictures;
    } cases[] = {{"nut", 0, 50}, {"mkv", 2, 80}};
    for (const Case& c : cases) {
        std::vector<IFOInfo> titles(1);
        titles[0].iTitle = c.title;
        titles[0].iFieldMode = 0;
        titles[0].iFrameRateCode = 2;  // 25 fps, no conversion
        const std::string out = stagetest::FreshPath(std::string("dvd-title.") + c.extension);
        const stagetest::RunOutcome r =
            stagetest::Convert({"-i", dvdfix::AuthoredSet().ifo, "-c", "copy", out}, &titles);
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE)
            << c.extension << ": " << r.result.szStep << ": " << r.result.szReason;
        const stagetest::Probed p = stagetest::ProbeOutput(out);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.streams.size(), 2u) << c.extension;
        const stagetest::ProbedStream& v = p.streams[0];
        const stagetest::ProbedStream& a = p.streams[1];
        EXPECT_EQ(v.codec, "rawvideo");
        EXPECT_EQ(v.width, 352);
        EXPECT_EQ(v.height, 288);
        EXPECT_EQ(a.codec, "pcm_s16le");
        EXPECT_EQ(a.sampleRate, 44100);
        EXPECT_EQ(a.channels, 2);
        // Allows two pictures more or fewer than the program count, so 50 accepts 48 to 52.
        EXPECT_GE(v.packets, c.pictures - 2) << c.extension;
        EXPECT_LE(v.packets, c.pictures + 2) << c.extension;
        // Each raw 4:2:0 picture is one packet of 352 * 288 * 3 / 2 = 152064 bytes, so the video
        // byte total must equal that size times the packet count.
        EXPECT_EQ(v.bytes, v.packets * 352 * 288 * 3 / 2) << c.extension;
        // Stereo 16-bit PCM at 44100 Hz is 44100 * 4 = 176400 bytes a second. For example, 352800
        // audio bytes give 2.0 s, which must match the picture count at 25 per second.
        const double seconds = static_cast<double>(a.bytes) / (44100 * 4);
        EXPECT_NEAR(seconds, v.packets / 25.0, 0.1) << c.extension;
        EXPECT_NEAR(p.duration, c.pictures / 25.0, 0.1) << c.extension;
        // Integer division: 50 / 25 = 2 and 80 / 25 = 3, with the 0.2 s left over from 3.2 s
        // dropped.
        EXPECT_EQ(r.total, static_cast<int>(c.pictures / 25)) << c.extension;
    }
}

}  // namespace
