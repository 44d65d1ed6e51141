// Layer II at every sampling rate and layer I through the test encoder,
// against libavcodec's float decoders as a black box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Layer1Encoder.h"
#include "Layer2Encoder.h"
#include "MpaReference.h"

namespace {

// bitRate is in bits per second, as set on the encoder's bit_rate.
struct Layer2Case {
    int rate;
    int channels;
    int bitRate;
};

class MpaLayer2Reference : public ::testing::TestWithParam<Layer2Case> {};

// One second of libavcodec's mp2 output goes to both decoders. Ours is fed in 2048-byte pieces and
// must give as many values as mp2float once a mono reference is doubled to stereo.
TEST_P(MpaLayer2Reference, MatchesMp2FloatAbove80dB) {
    const Layer2Case c = GetParam();
    const std::vector<uint8_t> stream = mpatest::EncodeMp2(c.rate, c.channels, c.bitRate, 1.0);
    const mpatest::ReferenceAudio ref = mpatest::DecodeReference(stream, "mp2float");
    ASSERT_EQ(ref.sampleRate, c.rate);
    ASSERT_EQ(ref.channels, c.channels);
    int rate = 0;
    const std::vector<int16_t> ours = mpatest::DecodeOurs(stream, 2048, &rate);
    EXPECT_EQ(rate, c.rate);
    ASSERT_EQ(ours.size(), ref.samples.size() * 2 / c.channels);
    size_t compared = 0;
    const double snr = mpatest::SnrDb(ours, ref, &compared);
    // compared counts interleaved values, so c.rate of them is half a second of stereo output.
    EXPECT_GE(compared, static_cast<size_t>(c.rate));
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, 80.0) << c.rate << " Hz, " << c.channels << " channels";
    // The tones themselves come through (left channel's pattern tone).
    EXPECT_NEAR(fixtures::DominantFrequency(ours.data() + 2 * 2304, c.rate / 2, 2, c.rate),
                fixtures::ToneFrequency(0), 3.0);
}

// Builds readable names such as 44100Stereo256k. bitRate / 1000 gives the kbit/s figure.
std::string Layer2Name(const ::testing::TestParamInfo<Layer2Case>& info) {
    return std::to_string(info.param.rate) + (info.param.channels == 1 ? "Mono" : "Stereo") +
           std::to_string(info.param.bitRate / 1000) + "k";
}

// Covers the three MPEG-1 rates and the three LSF rates, each in mono and in stereo.
INSTANTIATE_TEST_SUITE_P(
    AllRates, MpaLayer2Reference,
    ::testing::Values(Layer2Case{32000, 1, 96000}, Layer2Case{32000, 2, 192000},
                      Layer2Case{44100, 1, 128000}, Layer2Case{44100, 2, 256000},
                      Layer2Case{48000, 1, 64000}, Layer2Case{48000, 2, 384000},
                      Layer2Case{16000, 1, 32000}, Layer2Case{16000, 2, 64000},
                      Layer2Case{22050, 1, 48000}, Layer2Case{22050, 2, 96000},
                      Layer2Case{24000, 1, 64000}, Layer2Case{24000, 2, 160000},
                      // Bit rates the standard does not allow with the mode,
                      // which real files carry all the same.
                      Layer2Case{48000, 1, 384000}, Layer2Case{44100, 1, 256000},
                      Layer2Case{48000, 2, 32000}, Layer2Case{32000, 2, 80000}),
    Layer2Name);

// name becomes the test's suffix through the lambda in the instantiation.
struct Layer1Case {
    const char* name;
    mpatest::Layer1Options options;
};

class MpaLayer1Reference : public ::testing::TestWithParam<Layer1Case> {};

TEST_P(MpaLayer1Reference, MatchesMp1FloatAndTheSource) {
    const mpatest::Layer1Options o = GetParam().options;
    // frames counts samples per channel: half a second at the case's rate.
    const int frames = o.sampleRate / 2;
    const std::vector<int16_t> pcm = mpatest::TonePattern(o.sampleRate, o.channels, frames);
    const std::vector<uint8_t> stream = mpatest::EncodeLayer1(pcm, o);
    const mpatest::ReferenceAudio ref = mpatest::DecodeReference(stream, "mp1float");
    ASSERT_EQ(ref.sampleRate, o.sampleRate);
    ASSERT_EQ(ref.channels, o.channels);
    int rate = 0;
    // 700-byte pieces split frames at points other than the 2048 used for layer II.
    const std::vector<int16_t> ours = mpatest::DecodeOurs(stream, 700, &rate);
    EXPECT_EQ(rate, o.sampleRate);
    ASSERT_EQ(ours.size(), ref.samples.size() * 2 / o.channels);
    EXPECT_EQ(ours.size() % 768, 0u);
    const double snr = mpatest::SnrDb(ours, ref);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, 80.0);

    // Against the source: the filterbank pair delays by 481 samples. Below the
    // joint-stereo bound each channel keeps its own tone.
    const int delay = 481;
    // The first and last 384 samples are left out, and count keeps n + delay inside the output. At
    // 48000 Hz, frames is 24000 and count is 24000 − 481 − 384 = 23135.
    double sig = 0.0, err = 0.0;
    const int count = frames - delay - 384;
    for (int n = 384; n < count; ++n) {
        // Only the source's first channel is compared, against the left channel of our stereo
        // output (index × 2).
        const double s = pcm[static_cast<size_t>(n) * o.channels];
        const double d = ours[static_cast<size_t>(n + delay) * 2] - s;
        sig += s * s;
        err += d * d;
    }
    const double sourceSnr = 10.0 * std::log10(sig / err);
    RecordProperty("source_snr_db", std::to_string(sourceSnr));
    EXPECT_GE(sourceSnr, 70.0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MpaLayer1Reference,
    ::testing::Values(Layer1Case{"Stereo48k", {48000, 2, 12, 0, false}},
                      Layer1Case{"Mono44k", {44100, 1, 12, 0, false}},
                      Layer1Case{"JointStereo32kCrc", {32000, 2, 12, 8, true}},
                      Layer1Case{"JointStereoBound4", {48000, 2, 10, 4, false}},
                      Layer1Case{"Lsf22kStereoCrc", {22050, 2, 12, 0, true}},
                      Layer1Case{"Lsf16kMono", {16000, 1, 8, 0, false}}),
    [](const ::testing::TestParamInfo<Layer1Case>& info) { return std::string(info.param.name); });

// Joint stereo, every scale factor selection and CRC in layer II, through the
// test encoder (libavcodec's encoder writes none of them).
struct Layer2EncoderCase {
    // name becomes the test's suffix through the lambda in the instantiation.
    const char* name;
    mpatest::Layer2Options options;
};

class MpaLayer2Modes : public ::testing::TestWithParam<Layer2EncoderCase> {};

// Same checks as the layer II test, with the stream built by EncodeLayer2 from half a second of
// the pattern and fed in 900-byte pieces.
TEST_P(MpaLayer2Modes, MatchesMp2Float) {
    const mpatest::Layer2Options o = GetParam().options;
    const std::vector<int16_t> pcm =
        mpatest::TonePattern(o.sampleRate, o.channels, o.sampleRate / 2);
    const std::vector<uint8_t> stream = mpatest::EncodeLayer2(pcm, o);
    const mpatest::ReferenceAudio ref = mpatest::DecodeReference(stream, "mp2float");
    ASSERT_EQ(ref.sampleRate, o.sampleRate);
    ASSERT_EQ(ref.channels, o.channels);
    const std::vector<int16_t> ours = mpatest::DecodeOurs(stream, 900);
    ASSERT_EQ(ours.size(), ref.samples.size() * 2 / o.channels);
    const double snr = mpatest::SnrDb(ours, ref);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, 80.0);
    // The window is a quarter second because the source lasts half a second. At 48000 Hz, 2304
    // skipped pairs plus 12000 fit within 24000.
    EXPECT_NEAR(
        fixtures::DominantFrequency(ours.data() + 2 * 2304, o.sampleRate / 4, 2, o.sampleRate),
        fixtures::ToneFrequency(0), 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MpaLayer2Modes,
    ::testing::Values(Layer2EncoderCase{"JointBound8Crc48k", {48000, 2, 10, 8, true, false}},
                      Layer2EncoderCase{"JointBound4CycledScfsi44k",
                                        {44100, 2, 12, 4, false, true}},
                      Layer2EncoderCase{"JointBound16Lsf24kCrc", {24000, 2, 8, 16, true, true}},
                      Layer2EncoderCase{"StereoCycledScfsi32k", {32000, 2, 8, 0, false, true}},
                      Layer2EncoderCase{"MonoCrcLowRate48k", {48000, 1, 2, 0, true, true}}),
    [](const ::testing::TestParamInfo<Layer2EncoderCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
