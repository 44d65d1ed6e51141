// Pictures and sound of DVD titles through the engine against libavcodec's
// decode of the same VOB (a black box): every picture of a title by its bar
// code, AC-3 and MPEG audio at the engine's 48 kHz (no resampling), in step
// with the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Ac3Fixture.h"
#include "DvdFixtures.h"
#include "EngineTestSupport.h"

namespace {

using enginetest::Frame;
using enginetest::Psnr;

int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    return m;
}

class EngineVideoReference : public testing::TestWithParam<int> {};

TEST_P(EngineVideoReference, EveryPictureMatchesLibavcodec) {
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    static const enginetest::Reference ref = enginetest::DecodeReference(set.vobs[0], 0xE0);
    std::map<int, const Frame*> byIndex;
    for (const Frame& f : ref.frames)
        if (f.index >= 0 && !byIndex.count(f.index)) byIndex[f.index] = &f;

    auto t = enginetest::Open(set.ifo, enginetest::Neutral(GetParam()));
    ASSERT_EQ(t->result, 0);
    ASSERT_EQ(t->width, 352);
    ASSERT_EQ(t->height, 288);
    const enginetest::Output out = enginetest::ReadAll(*t);
    // Every picture of the title once, in order; where a VOB joins the next
    // one the last picture may stand a little longer while the first VOB's
    // sound plays out.
    const std::vector<int> codes[] = {{0, 50}, {100, 25}, {0, 50, 200, 30}};
    std::vector<int> expected, got;
    for (size_t i = 0; i < codes[GetParam()].size(); i += 2)
        for (int k = 0; k < codes[GetParam()][i + 1]; ++k)
            expected.push_back(codes[GetParam()][i] + k);
    int repeats = 0;
    for (const Frame& f : out.frames) {
        if (!got.empty() && got.back() == f.index)
            ++repeats;
        else
            got.push_back(f.index);
    }
    EXPECT_EQ(got, expected);
    EXPECT_LE(repeats, GetParam() == 2 ? 3 : 0);
    double worstFrame = 99, worstBlock = 99;
    int worstDiff = 0;
    for (const Frame& f : out.frames) {
        ASSERT_TRUE(byIndex.count(f.index)) << "bar code " << f.index;
        const Frame& r = *byIndex[f.index];
        ASSERT_EQ(f.y.size(), r.y.size());
        worstFrame = std::min(worstFrame, Psnr(f.y.data(), r.y.data(), 352, 288, 352));
        for (int my = 0; my < 288; my += 16)
            for (int mx = 0; mx < 352; mx += 16)
                worstBlock = std::min(worstBlock, Psnr(f.y.data() + my * 352 + mx,
                                                       r.y.data() + my * 352 + mx, 16, 16, 352));
        worstDiff = std::max({worstDiff, MaxDiff(f.y, r.y), MaxDiff(f.u, r.u), MaxDiff(f.v, r.v)});
    }
    EXPECT_GE(worstFrame, 50.0);
    EXPECT_GE(worstBlock, 40.0);
    EXPECT_LE(worstDiff, 8);
    RecordProperty("worst_frame_psnr_y", std::to_string(worstFrame));
}

INSTANTIATE_TEST_SUITE_P(Titles, EngineVideoReference, testing::Values(0, 1, 2));

struct AudioCase {
    const char* name;
    int coding;     // IFO coding of track 0
    int streamId;   // its stream in the VOB
    double scale;   // full scale of the engine's samples
    double bandHz;  // compared below this (0: the whole band)
    double minSnr;  // dB
};

class EngineAudioReference : public testing::TestWithParam<AudioCase> {};

// The engine's PCM of title 0 against libavcodec's decode of the track,
// placed by the two streams' first time stamps: the audio keeps its place
// against the pictures.
TEST_P(EngineAudioReference, MatchesLibavcodecInStepWithThePictures) {
    const AudioCase& c = GetParam();
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    const enginetest::Reference ref = enginetest::DecodeReference(set.vobs[0], c.streamId);
    ASSERT_EQ(ref.audio.size(), 2u);
    const int64_t videoPts = enginetest::FirstPts(set.vobs[0], 0xE0);
    dvdengine::EngineOptions options = enginetest::Neutral(0);
    options.audioCoding = c.coding;
    auto t = enginetest::Open(set.ifo, options);
    ASSERT_EQ(t->result, 0);
    ASSERT_EQ(t->engine.OutputRate(), 48000);
    const enginetest::Output out = enginetest::ReadAll(*t, 100000, false);
    ASSERT_EQ(out.frames.size(), 50u);
    // 1920 samples per picture at 25 pictures a second.
    ASSERT_EQ(out.pcm.size(), size_t(50 * 1920 * 2));

    // Engine sample k plays at the title's k / 48000 s; the reference's
    // sample 0 at its first time stamp.
    const int64_t shift = (videoPts - ref.firstPts) * 48000 / 90000;
    auto snrAt = [&](int64_t lag, size_t from, size_t to, double band) {
        double worst = 200;
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double> r, o;
            for (size_t k = from; k < to; ++k) {
                const int64_t j = int64_t(k) + lag;
                if (j < 0 || j >= int64_t(ref.audio[size_t(ch)].size())) continue;
                r.push_back(ref.audio[size_t(ch)][size_t(j)]);
                o.push_back(out.pcm[k * 2 + size_t(ch)] / c.scale);
            }
            if (band > 0) {
                r = ac3test::LowPass(r, band, 48000);
                o = ac3test::LowPass(o, band, 48000);
            }
            worst = std::min(worst, ac3test::SnrDb(r, o, 256, r.size() - 256));
        }
        return worst;
    };
    // The best placement near the expected one, found on a short stretch.
    int64_t best = shift;
    double bestSnr = -1e9;
    for (int64_t lag = shift - 960; lag <= shift + 960; ++lag) {
        const double s = snrAt(lag, 9600, 12000, 0);
        if (s > bestSnr) bestSnr = s, best = lag;
    }
    EXPECT_GT(bestSnr, 30.0);
    EXPECT_NEAR(double(best), double(shift), 48.0)
        << "placed " << (best - shift) / 48.0 << " ms off";
    const double snr = snrAt(best, 4800, out.pcm.size() / 2 - 4800, c.bandHz);
    EXPECT_GE(snr, c.minSnr);
    RecordProperty("snr_db", std::to_string(snr));
}

INSTANTIATE_TEST_SUITE_P(Codings, EngineAudioReference,
                         testing::Values(AudioCase{"Ac3At192k", 0, 0x80, 32767.0, 4000.0, 45.0},
                                         AudioCase{"Mp2", 2, 0xC0, 32768.0, 0.0, 80.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
