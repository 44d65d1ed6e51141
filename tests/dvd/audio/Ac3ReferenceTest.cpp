// The AC-3 decoder against libavcodec's ac3 decoder on streams encoded by
// libavcodec's ac3 encoder with channel coupling on.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "Ac3Fixture.h"
#include "audio/ac3/Ac3BitReader.h"
#include "audio/ac3/Ac3Bsi.h"
#include "audio/ac3/Ac3Crc.h"
#include "audio/ac3/Ac3Decoder.h"
#include "audio/ac3/Ac3Tables.h"

namespace {

using ac3test::EncodeSpec;
using Channels = std::vector<std::vector<double>>;

// Everything a test reads back from one run of our decoder. bsi and block hold the values the
// decoder kept after the last frame.
struct Decoded {
    Channels stereo;
    ac3::Bsi bsi;
    ac3::AudioBlock block;  // the last block's fields
};

// Our stereo output as two channels of full-scale doubles.
Decoded DecodeOurs(const std::vector<uint8_t>& bytes, double gain, bool filter) {
    ac3::AC3Decoder decoder;
    decoder.SetGain(gain);
    decoder.SetSurroundFilter(filter);
    std::vector<int16_t> pcm;
    // Payload-sized pieces, as the stream input layer hands them over.
    for (size_t at = 0; at < bytes.size(); at += 2013) {
        const size_t n = std::min<size_t>(2013, bytes.size() - at);
        decoder.ac3_decode(bytes.data() + at, n, nullptr, pcm);
    }
    Decoded d;
    d.stereo.resize(2);
    // The output is interleaved left/right int16. Dividing by 32767 * gain maps it back to full
    // scale, and a trailing odd sample, if any, is dropped.
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        d.stereo[0].push_back(pcm[i] / (32767.0 * gain));
        d.stereo[1].push_back(pcm[i + 1] / (32767.0 * gain));
    }
    d.bsi = decoder.LastBsi();
    d.block = decoder.LastAudioBlock();
    return d;
}

// Widens each float channel to double, keeping channel order.
Channels ToDouble(const std::vector<std::vector<float>>& v) {
    Channels out;
    for (const auto& c : v) out.emplace_back(c.begin(), c.end());
    return out;
}

// The engine's downmix of the reference's channels (in libavcodec's order).
using Matrix = std::function<void(const Channels& ref, size_t i, double cmix, double smix,
                                  ac3::SurroundFilter& filter, double& l, double& r)>;

// One parameterised layout run: the stream's layout, bit rate and coupling start band, whether our
// decoder's surround filter is on, the acmod our decoder must report, and the matrix giving the
// expected stereo from the reference channels.
struct LayoutCase {
    const char* name;
    const char* layout;
    int64_t bitRate;
    int cplStartBand;
    bool filter;
    int acmod;
    Matrix matrix;
};

const LayoutCase kLayoutCases[] = {
    {"Mono", "mono", 192000, -1, false, 1,
     [](const Channels& x, size_t i, double, double, ac3::SurroundFilter&, double& l, double& r) {
         l = r = 0.7071 * x[0][i];
     }},
    {"ThreeFront", "3.0", 448000, -1, false, 3,
     [](const Channels& x, size_t i, double cmix, double, ac3::SurroundFilter&, double& l,
        double& r) {
         l = 0.4143 * x[0][i] + cmix * x[2][i];
         r = 0.4143 * x[1][i] + cmix * x[2][i];
     }},
    {"TwoOne", "2.1", 384000, -1, false, 2,  // L R LFE: the LFE is not heard
     [](const Channels& x, size_t i, double, double, ac3::SurroundFilter&, double& l, double& r) {
         // Channel 2, the LFE, is left out of both sides.
         l = x[0][i];
         r = x[1][i];
     }},
    {"FrontSurround", "3.0(back)", 384000, -1, false, 4,
     [](const Channels& x, size_t i, double, double smix, ac3::SurroundFilter&, double& l,
        double& r) {
         l = 0.4143 * x[0][i] + smix * x[2][i];
         r = 0.4143 * x[1][i] + smix * x[2][i];
     }},
    {"FrontSurroundFiltered", "3.0(back)", 384000, -1, true, 4,
     [](const Channels& x, size_t i, double, double, ac3::SurroundFilter& f, double& l, double& r) {
         // The filter keeps state between calls, so Step must see the surround samples in order,
         // once each; the test loop does this with a single filter per case.
         const double s = f.Step(x[2][i]);
         l = 0.5857 * x[0][i] - 0.4143 * s;
         r = 0.5857 * x[1][i] + 0.4143 * s;
     }},
    {"FourZero", "4.0", 448000, -1, false, 5,
     [](const Channels& x, size_t i, double cmix, double smix, ac3::SurroundFilter&, double& l,
        double& r) {
         l = 0.4143 * x[0][i] + cmix * x[2][i] + smix * x[3][i];
         r = 0.4143 * x[1][i] + cmix * x[2][i] + smix * x[3][i];
     }},
    {"FourZeroFiltered", "4.0", 448000, -1, true, 5,
     [](const Channels& x, size_t i, double, double, ac3::SurroundFilter& f, double& l, double& r) {
         const double s = f.Step(x[3][i]);
         l = 0.4143 * x[0][i] + 0.2928 * (x[2][i] - s);
         r = 0.4143 * x[1][i] + 0.2928 * (x[2][i] + s);
     }},
    {"Quad", "quad", 448000, -1, false, 6,
     [](const Channels& x, size_t i, double, double smix, ac3::SurroundFilter&, double& l,
        double& r) {
         l = 0.4143 * x[0][i] + smix * x[2][i];
         r = 0.4143 * x[1][i] + smix * x[3][i];
     }},
    {"QuadFiltered", "quad", 448000, -1, true, 6,
     [](const Channels& x, size_t i, double, double, ac3::SurroundFilter& f, double& l, double& r) {
         const double s = f.Step(x[2][i] + x[3][i]);
         l = 0.4143 * x[0][i] - 0.2928 * s;
         r = 0.4143 * x[1][i] + 0.2928 * s;
     }},
    {"FiveZero", "5.0", 448000, 4, false, 7,
     [](const Channels& x, size_t i, double cmix, double smix, ac3::SurroundFilter&, double& l,
        double& r) {
         l = 0.4143 * x[0][i] + cmix * x[2][i] + smix * x[3][i];
         r = 0.4143 * x[1][i] + cmix * x[2][i] + smix * x[4][i];
     }},
    // 5.1: FL FR FC LFE SL SR.
    {"FiveOne", "5.1", 640000, 5, false, 7,
     [](const Channels& x, size_t i, double cmix, double smix, ac3::SurroundFilter&, double& l,
        double& r) {
         // In 5.1 order x[3] is the LFE, and it is summed with the centre before the centre mix
         // level is applied.
         const double c = x[2][i] + x[3][i];
         l = 0.4143 * x[0][i] + cmix * c + smix * x[4][i];
         r = 0.4143 * x[1][i] + cmix * c + smix * x[5][i];
     }},
    {"FiveOneLowRate", "5.1", 384000, 3, false, 7,
     [](const Channels& x, size_t i, double cmix, double smix, ac3::SurroundFilter&, double& l,
        double& r) {
         const double c = x[2][i] + x[3][i];
         l = 0.4143 * x[0][i] + cmix * c + smix * x[4][i];
         r = 0.4143 * x[1][i] + cmix * c + smix * x[5][i];
     }},
    {"FiveOneFiltered", "5.1", 640000, 5, true, 7,
     [](const Channels& x, size_t i, double, double, ac3::SurroundFilter& f, double& l, double& r) {
         const double c = x[2][i] + x[3][i];
         // Both surrounds are summed into one filtered signal, which enters left and right with
         // opposite signs.
         const double s = f.Step(x[4][i] + x[5][i]);
         l = 0.3204 * x[0][i] + 0.2265 * (c - s);
         r = 0.3204 * x[1][i] + 0.2265 * (c + s);
     }},
};

class Ac3LayoutReference : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Ac3LayoutReference, DownmixMatchesMatrixOfReferenceChannels) {
    const LayoutCase& c = GetParam();
    EncodeSpec spec;
    spec.layout = c.layout;
    spec.bitRate = c.bitRate;
    spec.cplStartBand = c.cplStartBand;
    spec.frames = 24;
    const auto& stream = ac3test::Encode(spec);
    const Channels ref = ToDouble(ac3test::ReferenceDecode(stream.frames));
    ASSERT_EQ(int(ref.size()), ac3test::LayoutChannels(c.layout));

    const Decoded ours = DecodeOurs(stream.bytes, 1.0, c.filter);
    ASSERT_EQ(ours.bsi.acmod, c.acmod);
    ASSERT_EQ(ours.stereo[0].size(), ref[0].size());
    // Only streams with more than one full-bandwidth channel are expected to use coupling.
    if (ours.bsi.nfchans > 1) {
        EXPECT_EQ(ours.block.cplinu, 1);
    }
    if (c.cplStartBand >= 0) {
        EXPECT_EQ(ours.block.cplbegf, c.cplStartBand);
    }

    // The mix levels come from the codes our decoder read from the stream, so the expected downmix
    // uses the same levels.
    const double cmix = ac3::kCentreMix[ours.bsi.cmixlev],
                 smix = ac3::kSurroundMix[ours.bsi.surmixlev];
    ac3::SurroundFilter filter;
    Channels expected(2, std::vector<double>(ref[0].size()));
    // Goes through i in increasing order with the one filter, as the filtered matrices require.
    for (size_t i = 0; i < ref[0].size(); ++i)
        c.matrix(ref, i, cmix, smix, filter, expected[0][i], expected[1][i]);
    for (int ch = 0; ch < 2; ++ch) {
        // The first and last 1536 samples, one frame's worth, are left out of the comparison.
        const double snr = ac3test::SnrDb(expected[size_t(ch)], ours.stereo[size_t(ch)], 1536,
                                          expected[size_t(ch)].size() - 1536);
        EXPECT_GE(snr, 50.0) << c.name << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Ac3LayoutReference, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StereoCase {
    const char* name;
    int64_t bitRate;
    int sampleRate;
    int cplStartBand;
    double minSnr;       // dB
    double bandLimitHz;  // 0: full band
};

class Ac3StereoReference : public ::testing::TestWithParam<StereoCase> {};

TEST_P(Ac3StereoReference, MatchesWithinSnr) {
    const StereoCase& c = GetParam();
    EncodeSpec spec;
    spec.bitRate = c.bitRate;
    spec.sampleRate = c.sampleRate;
    spec.cplStartBand = c.cplStartBand;
    const auto& stream = ac3test::Encode(spec);
    const Channels ref = ToDouble(ac3test::ReferenceDecode(stream.frames));
    ASSERT_EQ(ref.size(), 2u);
    const Decoded ours = DecodeOurs(stream.bytes, 1.0, false);
    ASSERT_EQ(ours.stereo[0].size(), ref[0].size());
    EXPECT_EQ(ours.block.cplinu, 1);
    if (c.cplStartBand >= 0) {
        EXPECT_EQ(ours.block.cplbegf, c.cplStartBand);
    }
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<double> r = ref[size_t(ch)], o = ours.stereo[size_t(ch)];
        // For cases with a band limit, both signals are low-passed at that frequency first, so
        // only the content below it is compared.
        if (c.bandLimitHz > 0) {
            r = ac3test::LowPass(r, c.bandLimitHz, c.sampleRate);
            o = ac3test::LowPass(o, c.bandLimitHz, c.sampleRate);
        }
        const double snr = ac3test::SnrDb(r, o, 1536, r.size() - 1536);
        EXPECT_GE(snr, c.minSnr) << c.name << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Ac3StereoReference,
    ::testing::Values(StereoCase{"At448k", 448000, 48000, -1, 60.0, 0.0},
                      StereoCase{"At448kEarlyCoupling", 448000, 48000, 1, 60.0, 0.0},
                      StereoCase{"At448kCouplingFromZero", 448000, 48000, 0, 60.0, 0.0},
                      StereoCase{"At192k", 192000, 48000, -1, 45.0, 4000.0},
                      StereoCase{"At128k", 128000, 48000, 3, 45.0, 4000.0},
                      StereoCase{"At64k", 64000, 48000, -1, 45.0, 4000.0},
                      StereoCase{"At192k44k1", 192000, 44100, -1, 45.0, 4000.0},
                      StereoCase{"At192k32k", 192000, 32000, -1, 45.0, 4000.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Marks block 0 of every frame as switched (two short transforms) for every
// full-bandwidth channel and mends crc2; the syntax does not depend on the flag.
std::vector<std::vector<uint8_t>> SwitchFirstBlocks(
    const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<std::vector<uint8_t>> out;
    // Each frame is taken by value, so the input frames stay unchanged.
    for (std::vector<uint8_t> f : frames) {
        // Four zero bytes of slack let the bit reader run past the frame's real end while parsing;
        // they are removed again before the CRC is taken.
        f.resize(f.size() + 4, 0);
        // Reading starts after the 16-bit sync word, and Skip(24) passes crc1 and the sample-rate
        // and frame-size codes, leaving the reader at the bit stream information.
        ac3::BitReader bits(f.data() + 2, f.size() - 6);
        bits.Skip(24);
        ac3::Bsi bsi;
        EXPECT_TRUE(ac3::ac3_parse_bsi(bits, bsi));
        // Position counts bits from byte 2, so 16 is added. The nfchans bits set next follow the
        // parsed BSI directly, one per full-bandwidth channel, most significant bit first.
        const size_t bit = 16 + bits.Position();  // from the frame start
        for (int ch = 0; ch < bsi.nfchans; ++ch) {
            const size_t b = bit + size_t(ch);
            f[b / 8] |= uint8_t(0x80 >> (b % 8));
        }
        f.resize(f.size() - 4);
        // The CRC covers everything after the sync word up to the last two bytes, and it is
        // written big-endian into those two bytes.
        const uint16_t crc = ac3::Crc16(f.data() + 2, f.size() - 4);
        f[f.size() - 2] = uint8_t(crc >> 8);
        f[f.size() - 1] = uint8_t(crc);
        out.push_back(std::move(f));
    }
    return out;
}

TEST(Ac3BlockSwitch, SwitchedBlocksMatchReference) {
    for (const char* layout : {"stereo", "5.1"}) {
        EncodeSpec spec;
        spec.layout = layout;
        spec.bitRate = 448000;
        spec.frames = 16;
        const auto frames = SwitchFirstBlocks(ac3test::Encode(spec).frames);
        std::vector<uint8_t> bytes;
        for (const auto& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
        // The reference decode runs with CRC checks off.
        const Channels ref = ToDouble(ac3test::ReferenceDecode(frames, false));
        const Decoded ours = DecodeOurs(bytes, 1.0, false);
        ASSERT_EQ(ours.stereo[0].size(), ref[0].size()) << layout;
        Channels expected = ref;
        // Six reference channels means the 5.1 stream, so its expected stereo is the same
        // unfiltered downmix as the FiveOne case. Stereo is compared directly.
        if (ref.size() == 6) {
            const double cmix = ac3::kCentreMix[ours.bsi.cmixlev],
                         smix = ac3::kSurroundMix[ours.bsi.surmixlev];
            for (size_t i = 0; i < ref[0].size(); ++i) {
                const double c = ref[2][i] + ref[3][i];
                expected[0][i] = 0.4143 * ref[0][i] + cmix * c + smix * ref[4][i];
                expected[1][i] = 0.4143 * ref[1][i] + cmix * c + smix * ref[5][i];
            }
        }
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_GE(ac3test::SnrDb(expected[size_t(ch)], ours.stereo[size_t(ch)], 1536,
                                     expected[0].size() - 1536),
                      50.0)
                << layout << " channel " << ch;
        }
    }
}

}  // namespace

namespace {

// Every frame of streams across layouts, rates, coupling starts and levels
// decodes (a wrong table entry desynchronises some frame of some stream).
TEST(Ac3Sweep, EveryFrameOfManyStreamsDecodes) {
    int streams = 0;
    for (const char* layout : {"stereo", "3.0", "quad", "4.0", "5.0", "5.1"}) {
        for (int64_t rate : {320000, 448000, 640000}) {
            for (int cpl : {-1, 2, 7}) {
                for (double level : {0.3, 0.05}) {
                    EncodeSpec spec;
                    spec.layout = layout;
                    spec.bitRate = rate;
                    spec.cplStartBand = cpl;
                    spec.level = level;
                    spec.frames = 24;
                    const auto& stream = ac3test::Encode(spec);
                    ac3::AC3Decoder decoder;
                    std::vector<int16_t> pcm;
                    // Here the whole stream goes in one call, unlike DecodeOurs' fixed-size
                    // pieces.
                    decoder.ac3_decode(stream.bytes.data(), stream.bytes.size(), nullptr, pcm);
                    // Each frame must yield 1536 stereo samples, which is 3072 int16 values.
                    EXPECT_EQ(pcm.size(), stream.frames.size() * 3072)
                        << layout << " " << rate << " cpl " << cpl << " level " << level;
                    ++streams;
                }
            }
        }
    }
    // 6 layouts × 3 rates × 3 coupling starts × 2 levels = 108.
    EXPECT_EQ(streams, 108);
}

}  // namespace
