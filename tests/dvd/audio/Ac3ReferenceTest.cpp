// The AC-3 decoder against libavcodec's ac3 decoder on streams encoded by
// libavcodec's ac3 encoder with channel coupling on.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Ac3Fixture.h"
#include "audio/ac3/Ac3Decoder.h"
#include "audio/ac3/Ac3Tables.h"

namespace {

using ac3test::EncodeSpec;

// Our stereo output as two channels of full-scale doubles.
std::vector<std::vector<double>> DecodeOurs(const std::vector<uint8_t>& bytes, double gain = 1.0) {
    ac3::AC3Decoder decoder;
    decoder.SetGain(gain);
    decoder.SetSurroundFilter(false);
    std::vector<int16_t> pcm;
    // Payload-sized pieces, as the stream input layer hands them over.
    for (size_t at = 0; at < bytes.size(); at += 2013) {
        const size_t n = std::min<size_t>(2013, bytes.size() - at);
        decoder.ac3_decode(bytes.data() + at, n, nullptr, pcm);
    }
    std::vector<std::vector<double>> out(2);
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        out[0].push_back(pcm[i] / (32767.0 * gain));
        out[1].push_back(pcm[i + 1] / (32767.0 * gain));
    }
    return out;
}

std::vector<double> ToDouble(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

struct StereoCase {
    const char* name;
    int64_t bitRate;
    int cplStartBand;
    double minSnr;       // dB
    double bandLimitHz;  // 0: full band
};

class Ac3StereoReference : public ::testing::TestWithParam<StereoCase> {};

TEST_P(Ac3StereoReference, MatchesWithinSnr) {
    const StereoCase& c = GetParam();
    EncodeSpec spec;
    spec.channels = 2;
    spec.bitRate = c.bitRate;
    spec.cplStartBand = c.cplStartBand;
    const auto& stream = ac3test::Encode(spec);
    const auto ref = ac3test::ReferenceDecode(stream.frames);
    ASSERT_EQ(ref.size(), 2u);
    const auto ours = DecodeOurs(stream.bytes);
    ASSERT_EQ(ours[0].size(), ref[0].size());
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<double> r = ToDouble(ref[size_t(ch)]), o = ours[size_t(ch)];
        if (c.bandLimitHz > 0) {
            r = ac3test::LowPass(r, c.bandLimitHz, 48000);
            o = ac3test::LowPass(o, c.bandLimitHz, 48000);
        }
        const double snr = ac3test::SnrDb(r, o, 1536, r.size() - 1536);
        EXPECT_GE(snr, c.minSnr) << c.name << " channel " << ch;
        std::printf("%s channel %d: %.1f dB\n", c.name, ch, snr);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Ac3StereoReference,
                         ::testing::Values(StereoCase{"448k", 448000, -1, 60.0, 0.0},
                                           StereoCase{"448kEarlyCoupling", 448000, 1, 60.0, 0.0},
                                           StereoCase{"192k", 192000, -1, 45.0, 4000.0},
                                           StereoCase{"128k", 128000, 3, 45.0, 4000.0},
                                           StereoCase{"96k", 96000, -1, 45.0, 4000.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ac3SurroundReference, FiveOneDownmixMatchesMatrixOfReferenceChannels) {
    EncodeSpec spec;
    spec.channels = 6;
    spec.bitRate = 640000;
    spec.cplStartBand = 5;
    const auto& stream = ac3test::Encode(spec);
    const auto ref = ac3test::ReferenceDecode(stream.frames);
    ASSERT_EQ(ref.size(), 6u);  // FL FR FC LFE SL SR

    ac3::AC3Decoder probe;
    std::vector<int16_t> scratch;
    probe.ac3_decode(stream.frames[0].data(), stream.frames[0].size(), nullptr, scratch);
    const ac3::Bsi bsi = probe.LastBsi();
    ASSERT_EQ(bsi.acmod, 7);
    ASSERT_EQ(bsi.lfeon, 1);
    const double cmix = ac3::kCentreMix[bsi.cmixlev], smix = ac3::kSurroundMix[bsi.surmixlev];

    const auto ours = DecodeOurs(stream.bytes);
    ASSERT_EQ(ours[0].size(), ref[0].size());
    std::vector<double> left(ref[0].size()), right(ref[0].size());
    for (size_t i = 0; i < left.size(); ++i) {
        const double c = ref[2][i] + ref[3][i];
        left[i] = 0.4143 * ref[0][i] + cmix * c + smix * ref[4][i];
        right[i] = 0.4143 * ref[1][i] + cmix * c + smix * ref[5][i];
    }
    const double snrL = ac3test::SnrDb(left, ours[0], 1536, left.size() - 1536);
    const double snrR = ac3test::SnrDb(right, ours[1], 1536, right.size() - 1536);
    std::printf("5.1 downmix: %.1f dB, %.1f dB\n", snrL, snrR);
    EXPECT_GE(snrL, 50.0);
    EXPECT_GE(snrR, 50.0);
}

}  // namespace
