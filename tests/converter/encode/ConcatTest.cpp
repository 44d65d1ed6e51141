// Inputs joined one after another with -concat: one continuous output.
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

}  // namespace
