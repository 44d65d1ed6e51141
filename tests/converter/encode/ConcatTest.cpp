// Inputs joined one after another with -concat: one continuous output, for
// encoded and copied streams, two and three inputs.
#include <gtest/gtest.h>

#include <algorithm>

#include "EncodeSupport.h"
#include "ProbeSupport.h"
#include "Fixtures.h"

namespace {

using convprobe::ProbeFile;
using enctest::Convert;
using enctest::OutPath;

TEST(Concat, TwoInputsGiveOneContinuousOutput) {
    const std::string in = fixtures::H264AacMp4();  // 4 s, 100 frames, AAC 44.1 kHz stereo
    const std::string out = OutPath("concat.mkv");
    const enctest::Run r =
        Convert({"-concat", "-i", in, "-i", in, "-c:v", "mpeg4", "-c:a", "flac", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const convprobe::Probe p = ProbeFile(out);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), 2u);
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(static_cast<double>(v->packets), 200, 1);
    const double frame = 0.04;
    EXPECT_NEAR(p.duration, 8.0, frame + 0.03);
    // Presentation order: increasing times, the second input near 4 s.
    std::vector<int64_t> pts = v->pts;
    std::sort(pts.begin(), pts.end());
    for (size_t i = 1; i < pts.size(); i++) EXPECT_GT(pts[i], pts[i - 1]) << i;
    for (size_t i = 1; i < v->dts.size(); i++) EXPECT_GT(v->dts[i], v->dts[i - 1]) << i;
    const std::vector<fixtures::DecodedVideoFrame> frames = fixtures::DecodeVideo(out);
    int restarts = 0;
    for (size_t i = 1; i < frames.size(); i++)
        if (frames[i].index >= 0 && frames[i].index < frames[i - 1].index) {
            restarts++;
            EXPECT_NEAR(frames[i].time, 4.0, 2 * frame);
        }
    EXPECT_EQ(restarts, 1);
    // Audio (FLAC of the decoded AAC): the second input's samples follow the
    // first's with nothing lost or added at the joint.
    const fixtures::DecodedAudio src = fixtures::DecodeAudio(in);
    const fixtures::DecodedAudio a = fixtures::DecodeAudio(out);
    ASSERT_EQ(a.channels, 2);
    const size_t n = src.samples.size();
    ASSERT_EQ(a.samples.size(), 2 * n);
    for (size_t k = 0; k < 8820; k++) {
        ASSERT_NEAR(a.samples[k], src.samples[k], 1) << k;
        ASSERT_NEAR(a.samples[n + k], src.samples[k], 1) << k;
    }
}

TEST(Concat, ExplicitMapDoesNotSwitch) {
    const std::string in = fixtures::H264AacMp4();
    const std::string out = OutPath("concat-map.mkv");
    const enctest::Run r =
        Convert({"-concat", "-i", in, "-i", in, "-map", "0:v", "-c:v", "mpeg4", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const convprobe::Probe p = ProbeFile(out);
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->packets, 100);
}

// 2 s pieces.
std::string Piece() { return enctest::SmallH264Aac(); }

struct JoinCase {
    const char* name;
    int inputs;
    std::vector<std::string> codecs;
    bool copied;
};

class ConcatJoin : public ::testing::TestWithParam<JoinCase> {};

// Every input follows the one before without a gap or an overlap: timestamps
// keep increasing, the duration is the sum, and the pictures of input k start
// one frame after input k-1's last picture, at 2k s.
TEST_P(ConcatJoin, EachInputStartsWhereThePreviousEnded) {
    const JoinCase& jc = GetParam();
    const std::string in = Piece();
    const std::string out = OutPath(std::string("concat-") + jc.name + ".mkv");
    std::vector<std::string> words{"-concat"};
    for (int i = 0; i < jc.inputs; i++) words.insert(words.end(), {"-i", in});
    words.insert(words.end(), jc.codecs.begin(), jc.codecs.end());
    words.push_back(out);
    const enctest::Run r = Convert(words);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const convprobe::Probe src = ProbeFile(in), p = ProbeFile(out);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), 2u);
    const double frame = 0.04, seconds = 2.0 * jc.inputs;
    EXPECT_NEAR(p.duration, seconds, frame + 0.03);
    for (const convprobe::StreamProbe& s : p.streams) {
        SCOPED_TRACE(av_get_media_type_string(s.type));
        const convprobe::StreamProbe* piece = src.Of(s.type);
        ASSERT_NE(piece, nullptr);
        if (jc.copied) {
            EXPECT_EQ(s.packets, jc.inputs * piece->packets);
            EXPECT_EQ(s.bytes, jc.inputs * piece->bytes);
        }
        EXPECT_NEAR(s.duration, seconds, frame + 0.03);
        std::vector<int64_t> pts = s.pts;
        std::sort(pts.begin(), pts.end());
        for (size_t i = 1; i < pts.size(); i++) ASSERT_GT(pts[i], pts[i - 1]) << i;
        // Matroska gives no decoding times for reordered video.
        int64_t lastDts = AV_NOPTS_VALUE;
        for (size_t i = 0; i < s.dts.size(); i++) {
            if (s.dts[i] == AV_NOPTS_VALUE) continue;
            if (lastDts != AV_NOPTS_VALUE) {
                ASSERT_GT(s.dts[i], lastDts) << i;
            }
            lastDts = s.dts[i];
        }
    }
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    EXPECT_NEAR(static_cast<double>(v->packets), 50.0 * jc.inputs, jc.copied ? 0 : 1);
    const std::vector<fixtures::DecodedVideoFrame> frames = fixtures::DecodeVideo(out);
    ASSERT_FALSE(frames.empty());
    std::vector<size_t> starts;
    for (size_t i = 1; i < frames.size(); i++) {
        ASSERT_GE(frames[i].index, 0) << i;
        if (frames[i].index < frames[i - 1].index) starts.push_back(i);
    }
    ASSERT_EQ(starts.size(), static_cast<size_t>(jc.inputs - 1));
    for (size_t k = 0; k < starts.size(); k++) {
        const fixtures::DecodedVideoFrame &last = frames[starts[k] - 1], &first = frames[starts[k]];
        EXPECT_EQ(first.index, 0) << k;
        EXPECT_GE(last.index, 48) << k;
        EXPECT_NEAR(first.time - last.time, frame, 0.002) << k;
        EXPECT_NEAR(first.time - frames[0].time, 2.0 * (k + 1), frame) << k;
    }
    // Audio: each input's samples, one after the other, nothing lost or added
    // at a joint. Copied AAC keeps its priming packet, so one input is
    // measured through the same copy.
    std::string alone = in;
    if (jc.copied) {
        alone = OutPath(std::string("concat-alone-") + jc.name + ".mkv");
        ASSERT_EQ(Convert({"-i", in, "-c", "copy", alone}).result.eOutcome, CONVERT_DONE);
    }
    const fixtures::DecodedAudio a = fixtures::DecodeAudio(out), one = fixtures::DecodeAudio(alone);
    ASSERT_EQ(a.channels, 2);
    EXPECT_EQ(a.samples.size(), jc.inputs * one.samples.size());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConcatJoin,
    ::testing::Values(JoinCase{"copy2", 2, {"-c", "copy"}, true},
                      JoinCase{"copy3", 3, {"-c", "copy"}, true},
                      JoinCase{"encode3", 3, {"-c:v", "mpeg4", "-c:a", "flac"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
