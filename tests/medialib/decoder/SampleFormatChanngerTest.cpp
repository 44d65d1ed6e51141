// The mono 44.1 kHz sample-format converter.
#include <cmath>
#include <memory>

#include "AudioSampleFormatChannger.h"
#include "DecoderTestUtil.h"

using namespace dectest;

namespace {

// Each 16-bit sample is divided by 32768, so -32768 becomes exactly -1.0 and 32767 lands just
// below 1.0.
TEST(AudioSampleFormatChannger, S16ToFloat) {
    EnsureLibrary();
    std::unique_ptr<CAudioSampleFormatChannger> c(
        CreateAudioSampleFormatChannger(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT));
    ASSERT_TRUE(c);
    std::vector<int16_t> in(1024);
    for (int i = 0; i < 1024; ++i) in[i] = fixtures::ExpectedSample(i, 0, 44100);
    // The 16 extra floats start at 1234.0f and act as a canary, so a write past the 1024 converted
    // samples shows up in out[1024].
    std::vector<float> out(1024 + 16, 1234.0f);
    EXPECT_EQ(c->Convert(in.data(), out.data(), 1024), 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_FLOAT_EQ(out[i], in[i] / 32768.0f) << i;
    EXPECT_EQ(out[1024], 1234.0f);  // 4,096 bytes written, no more
}

TEST(AudioSampleFormatChannger, RoundTripToPlanarAndBack) {
    EnsureLibrary();
    std::unique_ptr<CAudioSampleFormatChannger> to(
        CreateAudioSampleFormatChannger(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32P));
    std::unique_ptr<CAudioSampleFormatChannger> back(
        CreateAudioSampleFormatChannger(AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S16));
    ASSERT_TRUE(to && back);
    std::vector<int16_t> in(500), again(500);
    // Values run from -15000 up to 15439 (499 * 61 - 15000), all inside int16, so none wrap before
    // the round trip.
    for (int i = 0; i < 500; ++i) in[i] = static_cast<int16_t>(i * 61 - 15000);
    std::vector<int32_t> mid(500);
    ASSERT_EQ(to->Convert(in.data(), mid.data(), 500), 500);
    ASSERT_EQ(back->Convert(mid.data(), again.data(), 500), 500);
    EXPECT_EQ(in, again);
}

TEST(AudioSampleFormatChannger, RefusedFormatsAndLibraryDown) {
    EnsureLibrary();
    EXPECT_EQ(CreateAudioSampleFormatChannger(AV_SAMPLE_FMT_S16, 11), nullptr);
    EXPECT_EQ(CreateAudioSampleFormatChannger(-5, AV_SAMPLE_FMT_S16), nullptr);
    std::unique_ptr<CAudioSampleFormatChannger> c(
        CreateAudioSampleFormatChannger(AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16));
    ASSERT_TRUE(c);
    // With null buffers, Convert returns a negative count.
    EXPECT_LT(c->Convert(nullptr, nullptr, 10), 0);
    // Once the library is down, the factory returns null; InitMediaLibrary brings it back so later
    // tests find it running.
    UninitMediaLibrary();
    EXPECT_EQ(CreateAudioSampleFormatChannger(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT), nullptr);
    InitMediaLibrary();
}

}  // namespace
