// A stream that ends inside an I or P picture: every picture completed
// before the cut comes out, each at its place in display order.
#include <gtest/gtest.h>

#include <vector>

#include "VideoFixtures.h"

namespace {

using videofixtures::EsSpec;

// Picture coding type (1 I, 2 P, 3 B) of an encoder packet, 0 when it holds
// no picture header.
int PictureType(const std::vector<uint8_t>& p) {
    for (size_t i = 0; i + 5 < p.size(); ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0)
            return (p[i + 5] >> 3) & 7;
    return 0;
}

struct CutCase {
    const char* name;
    EsSpec spec;
};

EsSpec Progressive() {
    EsSpec s;
    s.frames = 14;
    s.gopSize = 7;
    return s;
}

EsSpec Interlaced() {
    EsSpec s = Progressive();
    s.interlaced = true;
    return s;
}

EsSpec Mpeg1() {
    EsSpec s = Progressive();
    s.codec = "mpeg1video";
    return s;
}

class CutPicture : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPicture, EveryCompletePictureBeforeTheCutInPlace) {
    const auto& stream = videofixtures::Encode(GetParam().spec);
    const auto ref = videofixtures::ReferenceDecode(stream);
    ASSERT_EQ(ref.size(), size_t(GetParam().spec.frames));
    size_t start = 0;
    int cuts = 0;
    for (size_t k = 0; k < stream.packets.size(); ++k) {
        const size_t size = stream.packets[k].size();
        const int type = PictureType(stream.packets[k]);
        // Cut inside every reference picture but the first: the k pictures
        // coded before it are the first k in display order.
        if (k > 0 && (type == 1 || type == 2)) {
            for (int step = 1; step <= 9; ++step) {
                const size_t cut = start + size * step / 10;
                const std::vector<uint8_t> es(stream.es.begin(), stream.es.begin() + long(cut));
                const auto ours = videofixtures::DecodeWithOurs(es, 1000);
                SCOPED_TRACE("cut inside picture " + std::to_string(k) + " at " +
                             std::to_string(step * 10) + "%");
                // The cut picture itself may follow, as far as it was decoded.
                ASSERT_GE(ours.size(), k);
                ASSERT_LE(ours.size(), k + 1);
                const std::vector<videofixtures::Picture> whole(ours.begin(),
                                                                ours.begin() + long(k));
                const std::vector<videofixtures::Picture> expected(ref.begin(),
                                                                   ref.begin() + long(k));
                const auto c = videofixtures::Compare(whole, expected);
                EXPECT_GE(c.minFramePsnrY, 50.0) << c.Describe();
                ++cuts;
            }
        }
        start += size;
    }
    EXPECT_GE(cuts, 9 * 3);
}

INSTANTIATE_TEST_SUITE_P(Streams, CutPicture,
                         ::testing::Values(CutCase{"Mpeg2Progressive", Progressive()},
                                           CutCase{"Mpeg2Interlaced", Interlaced()},
                                           CutCase{"Mpeg1", Mpeg1()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
