// The decoder against libavcodec's decoding of the same streams: every frame,
// every macroblock and every sample.
#include <gtest/gtest.h>

#include <functional>

#include "VideoFixtures.h"

namespace {

using videofixtures::EsSpec;

struct MatchCase {
    const char* name;
    EsSpec spec;
};

// Starts from a default EsSpec and lets the lambda change only the fields a case needs, so each
// entry of kCases reads as its difference from the default stream. An empty lambda, as in
// "Mpeg2Progressive", keeps the defaults unchanged.
EsSpec Spec(std::function<void(EsSpec&)> f) {
    EsSpec s;
    f(s);
    return s;
}

const MatchCase kCases[] = {
    {"Mpeg1", Spec([](EsSpec& s) { s.codec = "mpeg1video"; })},
    {"Mpeg1OpenGop", Spec([](EsSpec& s) {
         s.codec = "mpeg1video";
         s.gopSize = 6;
         s.closedGop = false;
     })},
    {"Mpeg2Progressive", Spec([](EsSpec&) {})},
    {"Mpeg2NoBFrames", Spec([](EsSpec& s) { s.bFrames = 0; })},
    {"Mpeg2OpenGop", Spec([](EsSpec& s) {
         s.gopSize = 6;
         s.closedGop = false;
     })},
    {"Mpeg2AltScanIntraVlc", Spec([](EsSpec& s) {
         s.alternateScan = true;
         s.intraVlc = true;
     })},
    {"Mpeg2NonLinearQuant", Spec([](EsSpec& s) { s.nonLinearQuant = true; })},
    {"Mpeg2NonLinearQuantRate", Spec([](EsSpec& s) {
         s.nonLinearQuant = true;
         s.bitRate = 1500000;
     })},
    {"Mpeg2Interlaced", Spec([](EsSpec& s) {
         s.interlaced = true;
         s.width = 720;
         s.height = 576;
     })},
    {"Mpeg2InterlacedAltScan", Spec([](EsSpec& s) {
         s.interlaced = true;
         s.alternateScan = true;
         s.gopSize = 6;
         s.closedGop = false;
     })},
    {"Mpeg2Wide720x576", Spec([](EsSpec& s) {
         s.width = 720;
         s.height = 576;
         s.displayAspect = {16, 9};
     })},
};

// Each element of kCases is passed to the test body as a parameter, and GetParam() returns it
// there.
class DecoderMatch : public ::testing::TestWithParam<MatchCase> {};

// Encodes the case's stream once, then decodes it with the reference decoder and with ours. Frame
// counts must match, both the spec's count and each other, before Compare runs. After that it
// bounds the worst frame luma PSNR, the worst macroblock luma PSNR and the largest sample
// difference.
TEST_P(DecoderMatch, EveryFrameMacroblockAndSample) {
    const EsSpec& spec = GetParam().spec;
    const auto& stream = videofixtures::Encode(spec);
    const auto ref = videofixtures::ReferenceDecode(stream);
    const auto ours = videofixtures::DecodeWithOurs(stream.es);
    ASSERT_EQ(ref.size(), size_t(spec.frames));
    ASSERT_EQ(ours.size(), ref.size());
    const auto c = videofixtures::Compare(ours, ref);
    EXPECT_GE(c.minFramePsnrY, 50.0) << c.Describe();
    EXPECT_GE(c.minMacroblockPsnrY, 40.0) << c.Describe();
    EXPECT_LE(c.maxAbsDiff, 8) << c.Describe();
    // Prints the comparison summary, labelled with the case name, even when every expectation
    // holds.
    std::printf("[ %s ] %s\n", GetParam().name, c.Describe().c_str());
}

// The name generator turns each case's name into the test's suffix, so names must be unique and
// usable as test identifiers.
INSTANTIATE_TEST_SUITE_P(Streams, DecoderMatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
