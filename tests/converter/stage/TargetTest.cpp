// -target: the options each disc or tape format leaves for the output, the
// norm guess from the inputs, its failures, and a DVD program stream
// remuxed under -target pal-dvd.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "DvdFixtures.h"
#include "Fixtures.h"
#include "StageTestSupport.h"

namespace {

using stagetest::ConvertWithSnapshot;
using stagetest::DictValue;
using stagetest::LastText;

// Gives -1 for an empty list, which matches the -1 "not set" channel count in the target cases.
int32_t LastNumber(const qbopt::PerStreamList& list) {
    return list.entries.empty() ? -1 : list.entries.back().number.i32;
}

struct TargetCase {
    const char* target;
    const char* format;
    const char* video;
    const char* audio;
    const char* size;
    const char* rate;
    const char* pixFmt;
    int sampleRate;
    int channels;                                // -1: not set
    std::map<std::string, std::string> codec;    // codec option set
    std::map<std::string, std::string> format_;  // format option set
    float preload;
};

// A small video at `rate`, for the norm guess.
std::string VideoAt(AVRational rate) {
    // The frame rate is what the norm guess reads. The small 64x48 picture keeps the written file
    // small.
    fixtures::MediaSpec spec = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 5);
    spec.width = 64;
    spec.height = 48;
    spec.frameRate = rate;
    return fixtures::WriteMedia(spec, "target-rate");
}

// Lets gtest print only the target word when a case fails, instead of the whole struct.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.target; }

class Target : public ::testing::TestWithParam<TargetCase> {};

// The input is 30 fps, which decides no norm, so each word must carry its own pal-, ntsc- or film-
// prefix.
TEST_P(Target, LeavesTheFormatsOptions) {
    const TargetCase& tc = GetParam();
    const stagetest::SnapshotRun r =
        ConvertWithSnapshot({"-i", VideoAt({30, 1}), "-target", tc.target, "out.mpg"});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason << "\n" << r.log;
    ASSERT_EQ(r.outputs.size(), 1u);
    const stagetest::SeenOutput& o = r.outputs[0];
    EXPECT_EQ(o.options.format, tc.format);
    EXPECT_EQ(o.videoCodec, tc.video);
    EXPECT_EQ(o.audioCodec, tc.audio);
    // When a target sets a video codec, codec_names gets a v entry followed by an a entry.
    if (*tc.video) {
        ASSERT_GE(o.options.codec_names.Count(), 2);
        EXPECT_EQ(o.options.codec_names.entries[0].specifier, "v");
        EXPECT_EQ(o.options.codec_names.entries[0].text, tc.video);
        EXPECT_EQ(o.options.codec_names.entries[1].specifier, "a");
        EXPECT_EQ(o.options.codec_names.entries[1].text, tc.audio);
    } else {
        EXPECT_EQ(o.options.codec_names.Count(), 0);
    }
    EXPECT_EQ(LastText(o.options.frame_sizes), tc.size);
    EXPECT_EQ(LastText(o.options.frame_rates), tc.rate);
    EXPECT_EQ(LastText(o.options.frame_pix_fmts), tc.pixFmt);
    EXPECT_EQ(LastNumber(o.options.audio_sample_rate), tc.sampleRate);
    EXPECT_EQ(LastNumber(o.options.audio_channels), tc.channels);
    for (const auto& [key, value] : tc.codec) EXPECT_EQ(DictValue(o.codecDict, key), value) << key;
    for (const auto& [key, value] : tc.format_)
        EXPECT_EQ(DictValue(o.formatDict, key), value) << key;
    // Only pal-vcd expects a nonzero preload, 0.44.
    EXPECT_FLOAT_EQ(o.options.mux_preload, tc.preload);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Target,
    ::testing::Values(
        TargetCase{"pal-vcd",
                   "vcd",
                   "mpeg1video",
                   "mp2",
                   "352x288",
                   "25",
                   "<none>",
                   44100,
                   2,
                   {{"g", "15"},
                    {"b:v", "1150000"},
                    {"maxrate", "1150000"},
                    {"minrate", "1150000"},
                    {"bufsize", "327680"},
                    {"b:a", "224000"}},
                   {{"packetsize", "2324"}, {"muxrate", "1411200"}},
                   0.44f},
        TargetCase{"ntsc-svcd",
                   "svcd",
                   "mpeg2video",
                   "mp2",
                   "480x480",
                   "30000/1001",
                   "yuv420p",
                   44100,
                   -1,
                   {{"g", "18"},
                    {"b:v", "2040000"},
                    {"maxrate", "2516000"},
                    {"minrate", "0"},
                    {"bufsize", "1835008"},
                    {"scan_offset", "1"},
                    {"b:a", "224000"}},
                   {{"packetsize", "2324"}, {"muxrate", "<none>"}},
                   0.0f},
        TargetCase{"film-dvd",
                   "dvd",
                   "mpeg2video",
                   "ac3",
                   "720x480",
                   "24000/1001",
                   "yuv420p",
                   48000,
                   -1,
                   {{"g", "18"},
                    {"b:v", "6000000"},
                    {"maxrate", "9000000"},
                    {"bufsize", "1835008"},
                    {"b:a", "448000"}},
                   {{"packetsize", "2048"}, {"muxrate", "10080000"}},
                   0.0f},
        TargetCase{"pal-dv",
                   "dv",
                   "",
                   "",
                   "720x576",
                   "25",
                   "yuv420p",
                   48000,
                   2,
                   {{"g", "<none>"}},
                   {},
                   0.0f},
        TargetCase{
            "ntsc-dv50", "dv", "", "", "720x480", "30000/1001", "yuv422p", 48000, 2, {}, {}, 0.0f},
        TargetCase{
            "film-dv", "dv", "", "", "720x480", "24000/1001", "yuv411p", 48000, 2, {}, {}, 0.0f}),
    [](const auto& info) {
        // gtest test names cannot contain '-', so pal-vcd becomes pal_vcd.
        std::string n = info.param.target;
        for (char& c : n)
            if (c == '-') c = '_';
        return n;
    });

// 25 fps gives PAL with 720x576 at 25. Both 30000/1001 and 24000/1001 give NTSC with 720x480, and
// the plain "dvd" word then uses the 30000/1001 rate even for a film-rate input.
TEST(TargetNorm, GuessedFromTheInputsFrameRate) {
    struct Case {
        AVRational rate;
        const char* norm;
        const char* size;
        const char* frameRate;
    } cases[] = {{{25, 1}, "PAL", "720x576", "25"},
                 {{30000, 1001}, "NTSC", "720x480", "30000/1001"},
                 {{24000, 1001}, "NTSC", "720x480", "30000/1001"}};
    for (const Case& c : cases) {
        const stagetest::SnapshotRun r =
            ConvertWithSnapshot({"-i", VideoAt(c.rate), "-target", "dvd", "out.mpg"});
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
        // Starting at -100 means a missing line leaves the level unequal to AV_LOG_INFO, so the
        // check fails.
        int level = -100;
        for (const convtest::LogLine& l : r.lines)
            if (l.text == std::string("Assuming ") + c.norm + " for target.\n") level = l.level;
        EXPECT_EQ(level, AV_LOG_INFO) << c.norm << "\n" << r.log;
        ASSERT_EQ(r.outputs.size(), 1u);
        EXPECT_EQ(LastText(r.outputs[0].options.frame_sizes), c.size);
        EXPECT_EQ(LastText(r.outputs[0].options.frame_rates), c.frameRate);
    }
}

// A 30 fps input makes the norm guess fail with both message lines. A prefix followed by an
// unknown word fails with the word after the prefix, "laserdisc". Neither case opens an output.
TEST(TargetNorm, UndecidedNormAndUnknownWordsFail) {
    {
        // 30 fps decides nothing.
        const stagetest::SnapshotRun r =
            ConvertWithSnapshot({"-i", VideoAt({30, 1}), "-target", "vcd", "out.mpg"});
        EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
        EXPECT_NE(r.log.find("[8] Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n"),
                  std::string::npos)
            << r.log;
        EXPECT_NE(r.log.find("Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n"),
                  std::string::npos);
        EXPECT_TRUE(r.outputs.empty());
    }
    {
        // No input is given, since the unknown word fails before any norm guess needs one.
        const stagetest::SnapshotRun r =
            ConvertWithSnapshot({"-target", "pal-laserdisc", "out.mpg"});
        EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
        EXPECT_NE(r.log.find("[16] Unknown target: laserdisc\n"), std::string::npos) << r.log;
        EXPECT_TRUE(r.outputs.empty());
    }
}

// The mux rate of the first MPEG-2 pack header, bits per second.
int64_t FirstPackMuxRate(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    unsigned char h[14] = {};
    f.read(reinterpret_cast<char*>(h), sizeof(h));
    // A short read, or bytes that are not the 00 00 01 BA pack start code, give -1.
    if (!f || h[0] != 0 || h[1] != 0 || h[2] != 1 || h[3] != 0xBA) return -1;
    // The 22-bit mux rate spans bytes 10 to 12, with the two low marker bits of byte 12 dropped.
    // It counts units of 50 bytes a second, so 25200 units give 25200 * 50 * 8 = 10080000 bits a
    // second.
    const int64_t rate = (int64_t(h[10]) << 14) | (int64_t(h[11]) << 6) | (h[12] >> 2);
    return rate * 50 * 8;
}

// A program stream with MPEG-2 video and AC-3 only is copied under pal-dvd. The video bytes must
// be unchanged, and the target sets the pack mux rate and the 2048-byte pack size.
TEST(TargetNorm, DvdTargetRemuxesAProgramStream) {
    dvdfix::ProgramSpec spec;
    spec.mp2 = false;
    spec.lpcmChannels = 0;
    const std::string in = dvdfix::ProgramStream(spec);
    const std::string out = stagetest::FreshPath("target-dvd.vob");
    const stagetest::RunOutcome r =
        stagetest::Convert({"-i", in, "-target", "pal-dvd", "-c", "copy", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const stagetest::Probed p = stagetest::ProbeOutput(out);
    ASSERT_TRUE(p.ok);
    // The muxer's own navigation packets show up as a data stream.
    std::vector<std::string> codecs;
    int64_t videoBytes = 0, sourceVideoBytes = 0;
    for (const stagetest::ProbedStream& s : p.streams) {
        if (s.type != AVMEDIA_TYPE_DATA) codecs.push_back(s.codec);
        if (s.type == AVMEDIA_TYPE_VIDEO) videoBytes = s.bytes;
    }
    for (const stagetest::ProbedStream& s : stagetest::ProbeOutput(in).streams)
        if (s.type == AVMEDIA_TYPE_VIDEO) sourceVideoBytes = s.bytes;
    EXPECT_EQ(codecs, (std::vector<std::string>{"mpeg2video", "ac3"}));
    EXPECT_EQ(videoBytes, sourceVideoBytes);
    EXPECT_EQ(FirstPackMuxRate(out), 10080000);
    std::ifstream f(out, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<int64_t>(f.tellg()) % 2048, 0);  // 2048-byte packs
}

// The P-STD buffer bound the first system header of a program stream gives
// the video stream (0xB9: all video streams), in bytes; -1 when there is none.
int64_t VideoBufferBound(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t at = d.find(std::string("\0\0\1\xBB", 4));
    // No 00 00 01 BB system header, or too few bytes after it for the fixed fields, gives -1.
    if (at == std::string::npos || at + 12 > d.size()) return -1;
    // The header length counts the bytes after its own two bytes, which is why the entries end at
    // at + 6 + length. They start at at + 12, after the six fixed bytes.
    const size_t length = (uint8_t(d[at + 4]) << 8) | uint8_t(d[at + 5]);
    // Each stream entry is 3 bytes. The loop stops at the header's end or the file's end,
    // whichever comes first.
    for (size_t k = at + 12; k + 3 <= at + 6 + length && k + 3 <= d.size(); k += 3) {
        if (uint8_t(d[k]) != 0xB9) continue;
        const int scale = (uint8_t(d[k + 1]) >> 5) & 1;
        // The bound is 13 bits counted in 1024-byte units when the scale bit is set, otherwise
        // 128-byte units. For example, 230 with scale 1 is 235520 bytes.
        const int64_t bound = ((uint8_t(d[k + 1]) & 0x1F) << 8) | uint8_t(d[k + 2]);
        return bound * (scale ? 1024 : 128);
    }
    return -1;
}

// With the default 1835008 bits: 229376 + 6144 = 235520 bytes, exactly 230 KiB. With 1000000:
// 125000 + 6144 = 131144, cut to 128 KiB = 131072. With 500000: 62500 + 6144 = 68644, cut to 67
// KiB = 68608.
TEST(TargetNorm, DvdTargetGivesTheMuxerTheEncodersBufferSize) {
    // The muxer's bound is 6 KiB plus the VBV buffer (bits), in whole KiB.
    struct Case {
        std::vector<std::string> bufsize;
        int64_t vbvBits;
    } cases[] = {
        {{}, 1835008}, {{"-bufsize", "1000000"}, 1000000}, {{"-bufsize", "500000"}, 500000}};
    for (const Case& c : cases) {
        const std::string out = stagetest::FreshPath("target-dvd-encoded.mpg");
        std::vector<std::string> words = {"-i", VideoAt({25, 1}), "-target", "pal-dvd"};
        words.insert(words.end(), c.bufsize.begin(), c.bufsize.end());
        words.push_back(out);
        // A capture for each case, so each run's log is checked for the warning on its own.
        convtest::LogCapture log;
        const stagetest::RunOutcome r = stagetest::Convert(words);
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
        EXPECT_EQ(VideoBufferBound(out), (6 * 1024 + c.vbvBits / 8) / 1024 * 1024) << c.vbvBits;
        // A warning that the VBV buffer size was not set would mean the muxer did not receive the
        // encoder's size.
        for (const convtest::LogLine& line : log.Lines())
            EXPECT_EQ(line.text.find("VBV buffer size not set"), std::string::npos) << c.vbvBits;
    }
}

}  // namespace
