// Encoding options end to end: forced key frames, -aspect, two passes with
// their log file, the statistics file, the bound on inserted silence.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "EncodeSupport.h"
#include "ProbeSupport.h"
#include "Fixtures.h"

namespace {

using convprobe::ProbeFile;
using enctest::Convert;
using enctest::OutPath;

// The key flag of each decoded picture, in the order DecodeVideo yields them.
std::vector<bool> KeyFlags(const std::string& path) {
    std::vector<bool> keys;
    for (const fixtures::DecodedVideoFrame& f : fixtures::DecodeVideo(path)) keys.push_back(f.key);
    return keys;
}

// -g 1000 keeps the encoder from adding key frames of its own, so only picture 0 and the forced
// ones are keys. At 25 fps, 1 s is picture 25, and 2.5 s falls between picture 62 (2.48 s) and 63
// (2.52 s); the test expects 63.
TEST(EncodeOptions, ForcedKeyFramesFallOnTheirTimes) {
    const std::string out = OutPath("forced-keys.mkv");
    const enctest::Run r = Convert({"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-g",
                                    "1000", "-force_key_frames", "1,2.5", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const std::vector<bool> keys = KeyFlags(out);
    ASSERT_EQ(keys.size(), 100u);
    for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(keys[i], i == 0 || i == 25 || i == 63) << i;
}

// A 16:9 display over 720x576 pixels gives SAR (16*576):(9*720) = 9216:6480 = 64:45.
TEST(EncodeOptions, AspectSetsTheSampleAspectRatio) {
    const std::string out = OutPath("aspect.mkv");
    const enctest::Run r = Convert({"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-s",
                                    "720x576", "-aspect", "16:9", "-frames:v", "5", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const convprobe::Probe p = ProbeFile(out);
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sar.num, 64);
    EXPECT_EQ(v->sar.den, 45);
}

TEST(EncodeOptions, TwoPassesShareTheirLogFile) {
    const std::string prefix = fixtures::TempDir() + "/twopass";
    const std::string log = prefix + "-0.log";
    // Removes any log left from an earlier run, so the size check sees only this pass's output.
    std::remove(log.c_str());
    const std::string first = OutPath("pass1.avi"), second = OutPath("pass2.avi");
    enctest::Run r = Convert({"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-b:v",
                              "300000", "-pass", "1", "-passlogfile", prefix, first});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // More than 100 bytes shows the first pass actually wrote statistics into the shared log.
    EXPECT_GT(text.size(), 100u);
    r = Convert({"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-b:v", "300000", "-pass",
                 "2", "-passlogfile", prefix, second});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    EXPECT_EQ(ProbeFile(second).Of(AVMEDIA_TYPE_VIDEO)->packets, 100);
    // Without the log, pass 2 must fail with the read error rather than encode without statistics.
    std::remove(log.c_str());
    r = Convert({"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-pass", "2", "-passlogfile",
                 prefix, OutPath("pass2-nolog.avi")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_NE(std::string(r.result.szReason).find("Error reading log file"), std::string::npos)
        << r.result.szReason;
}

// -frames:v 20 means exactly 20 encoded pictures, hence 20 lines, each starting with frame= and
// holding a type= field.
TEST(EncodeOptions, StatisticsFileHasALinePerPacket) {
    const std::string stats = OutPath("vstats.log");
    const enctest::Run r =
        Convert({"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-vstats_file", stats,
                 "-frames:v", "20", OutPath("vstats.mkv")});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    std::ifstream in(stats);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        EXPECT_EQ(line.rfind("frame=", 0), 0u) << line;
        EXPECT_NE(line.find("type= "), std::string::npos) << line;
        lines++;
    }
    EXPECT_EQ(lines, 20);
}

TEST(EncodeOptions, SilenceBeyondTheBufferLimitIsRefused) {
    // 100000 s of silence in front: far beyond the 2 GiB sample buffer limit.
    const enctest::Run r = Convert({"-itsoffset", "100000", "-i", fixtures::Wav48k(), "-async", "1",
                                    "-c:a", "pcm_s16le", OutPath("silence-limit.wav")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_NE(std::string(r.result.szReason).find("Buffer sizes too large"), std::string::npos)
        << r.result.szReason;
}

TEST(EncodeOptions, BadOptionTextsAreRefused) {
    struct Case {
        const char* option;
        const char* value;
        const char* reason;
    } cases[] = {{"-r", "fast", "Invalid framerate value"},
                 {"-s", "huge", "Invalid frame size"},
                 {"-aspect", "0:9", "Incorrect aspect ratio"},
                 {"-pix_fmt", "nonesuch", "Unknown pixel format"},
                 {"-intra_matrix", "1,2,3", "Syntax error in matrix"},
                 {"-rc_override", "1,2", "error parsing rc_override"},
                 {"-sample_fmt", "nonesuch", "Invalid sample format"}};
    // Each malformed value must fail the whole run with its own message. OutPath removes the
    // previous attempt's file each time.
    for (const Case& c : cases) {
        const enctest::Run r =
            Convert({"-i", fixtures::H264AacMp4(), c.option, c.value, OutPath("bad-option.mkv")});
        EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED) << c.option;
        EXPECT_NE(std::string(r.result.szReason).find(c.reason), std::string::npos)
            << c.option << ": " << r.result.szReason;
    }
}

}  // namespace
