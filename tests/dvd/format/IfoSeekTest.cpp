// Seeks of a DVD title through CFileDecoder: the next picture read is the one
// on show at the target, in any cell and VOB of the title, back and forth.
#include <gtest/gtest.h>

#include <cmath>

#include "DvdFixtures.h"
#include "IfoTestSupport.h"

namespace {

using ifotest::NextPicture;
using ifotest::Picture;

// The bar code on show at t in title 0 (frames 0..49, cells 0-0.88 s and
// 0.88-2 s) or title 2 (the same, then VOB id 3 with codes 200..229 from 2 s).
int ShownAt(int title, double t) {
    const int frame = int(std::floor(std::max(t, 0.0) * 25.0 + 1e-6));
    if (title == 2 && frame >= 50) return 200 + std::min(frame - 50, 29);
    return std::min(frame, 49);
}

struct SeekCase {
    int title;
    std::vector<double> targets;  // sought one after another in one decoder
};

class IfoSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(IfoSeek, NextPictureIsTheOneShownAtTheTarget) {
    const SeekCase& c = GetParam();
    IFOInfo options;
    options.iTitle = c.title;
    options.iFrameRateCode = 2;
    ifotest::Decoder dec = ifotest::OpenTitle(dvdfix::AuthoredSet().ifo, &options);
    ASSERT_TRUE(dec);
    Picture picture;
    for (double target : c.targets) {
        ASSERT_GE(dec->Seek(target), 0) << target;
        const double time = NextPicture(dec.get(), picture);
        ASSERT_GE(time, 0.0) << target;
        const int expected = ShownAt(c.title, target);
        EXPECT_EQ(picture.Index(), expected) << "seek to " << target;
        EXPECT_NEAR(time, std::floor(std::max(target, 0.0) * 25.0 + 1e-6) / 25.0, 0.002) << target;
        // The picture after it follows; after the last one the title ends
        // (and the next seek still works).
        const bool last = expected == (c.title == 2 ? 229 : 49);
        const double nextTime = NextPicture(dec.get(), picture);
        if (last) {
            EXPECT_LT(nextTime, 0.0) << target;
        } else {
            ASSERT_GE(nextTime, 0.0) << target;
            EXPECT_EQ(picture.Index(), expected == 49 ? 200 : expected + 1) << "after " << target;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, IfoSeek,
    testing::Values(
        SeekCase{0, {0.3, 1.5, 0.0, 1.98, 0.9, 0.86, 0.5}},  // both cells, back and forth
        SeekCase{0, {-3.0, 1.0, -0.5}},                      // negative times: the start
        SeekCase{2, {2.5, 1.0, 3.19, 2.02, 0.1, 1.97}}),     // into and out of the second VOB
    [](const testing::TestParamInfo<SeekCase>& info) {
        return "Title" + std::to_string(info.param.title) + "Run" + std::to_string(info.index);
    });

TEST(IfoSeekPlain, PlainOpenSeeksWithTheDefaultOptions) {
    ifotest::Decoder dec = ifotest::OpenTitle(dvdfix::AuthoredSet().ifo, nullptr);
    ASSERT_TRUE(dec);
    Picture picture;
    ASSERT_GE(dec->Seek(1.3), 0);
    ASSERT_GE(NextPicture(dec.get(), picture), 0.0);
    EXPECT_EQ(picture.Index(), 32);
}

}  // namespace
