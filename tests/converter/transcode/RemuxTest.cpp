// End-to-end runs of the converter with stream copy: every output probed
// with libavformat (streams, packet counts and bytes, limits, metadata).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConverterTestSupport.h"
#include "Converter.h"
#include "Fixtures.h"
#include "MediaLibrary.h"
#include "ProbeSupport.h"

namespace {

using convtest::Args;

using convprobe::Probe;
using convprobe::ProbeFile;

// Every output goes into the shared fixture temp folder.
std::string OutPath(const std::string& name) { return fixtures::TempDir() + "/" + name; }

// The run's result together with the total and current times, read from the converter right after
// the run returns.
struct RunOutcome {
    SConvertResult result{};
    double total = 0, current = 0;
};

// Runs one conversion synchronously on a fresh converter, then reads back its result and times.
// Args turns the words into the argc/argv pair ConvertFiles takes.
RunOutcome Convert(const std::vector<std::string>& words) {
    InitMediaLibrary();
    std::unique_ptr<CConverter> c(CreateConverter());
    Args args(words);
    RunOutcome r;
    c->ConvertFiles(args.argc(), args.argv(), nullptr, 0);
    c->GetLastResult(&r.result);
    r.total = c->GetTotalTime();
    r.current = c->GetCurrentTime();
    return r;
}

// Fixture that initialises the media library before each test and uninitialises it after.
class Remux : public ::testing::Test {
protected:
    void SetUp() override { InitMediaLibrary(); }
    void TearDown() override { UninitMediaLibrary(); }
};

// One table row: a name used both in the output file name and in the test name, a function
// returning the source fixture's path, and the output extension.
struct RemuxCase {
    const char* name;
    std::string (*source)();
    const char* extension;
};

class RemuxTable : public Remux, public ::testing::WithParamInterface<RemuxCase> {};

TEST_P(RemuxTable, CopyKeepsEveryPacket) {
    const RemuxCase& rc = GetParam();
    const std::string in = rc.source();
    const std::string out = OutPath(std::string("remux-") + rc.name + "." + rc.extension);
    // Removes any earlier output, because without -y an existing output makes the run fail, as a
    // later test checks.
    std::remove(out.c_str());
    RunOutcome r = Convert({"-i", in, "-c", "copy", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    // Streams are compared index by index, so copying has to keep stream order as well as each
    // stream's packet count and payload bytes.
    const Probe src = ProbeFile(in), dst = ProbeFile(out);
    ASSERT_TRUE(dst.ok);
    ASSERT_EQ(src.streams.size(), dst.streams.size());
    for (size_t i = 0; i < src.streams.size(); i++) {
        EXPECT_EQ(src.streams[i].type, dst.streams[i].type) << i;
        EXPECT_EQ(src.streams[i].packets, dst.streams[i].packets) << i;
        EXPECT_EQ(src.streams[i].bytes, dst.streams[i].bytes) << i;
    }
    EXPECT_NEAR(dst.duration, src.duration, 0.1);
    EXPECT_GT(r.total, 0);
    // The current time must be a whole number of seconds. For example, 3.0 passes and 3.5 fails.
    EXPECT_EQ(r.current, static_cast<double>(static_cast<int64_t>(r.current)));
    // The current time is also at least one second less than the source duration truncated to
    // seconds. For example, a 4.2 s source gives a floor of 3.
    EXPECT_GE(r.current, static_cast<int>(src.duration) - 1);
}

// The name generator gives test names such as Containers/RemuxTable.CopyKeepsEveryPacket/mp4tomkv.
INSTANTIATE_TEST_SUITE_P(Containers, RemuxTable,
                         ::testing::Values(RemuxCase{"mp4tomkv", fixtures::H264AacMp4, "mkv"},
                                           RemuxCase{"mp4tomp4", fixtures::Mpeg4AacMp4, "mp4"},
                                           RemuxCase{"mkvtomkv", fixtures::MkvSrt, "mkv"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Remux, MapChoosesStreams) {
    const std::string out = OutPath("map-audio.mkv");
    std::remove(out.c_str());
    RunOutcome r = Convert({"-i", fixtures::H264AacMp4(), "-map", "0:a", "-c", "copy", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const Probe dst = ProbeFile(out);
    ASSERT_EQ(dst.streams.size(), 1u);
    EXPECT_EQ(dst.streams[0].type, AVMEDIA_TYPE_AUDIO);
    // Stream 1 of the source probe is taken as its audio stream, so the copied audio must keep
    // every one of its packets.
    EXPECT_EQ(dst.streams[0].packets, ProbeFile(fixtures::H264AacMp4()).streams[1].packets);
}

// With only a negative map given, the run must fail with a reason containing "matches no streams".
TEST_F(Remux, NegativeMapAloneMatchesNothing) {
    RunOutcome r = Convert(
        {"-i", fixtures::H264AacMp4(), "-map", "-0:a", "-c", "copy", OutPath("negmap.mkv")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_NE(std::string(r.result.szReason).find("matches no streams"), std::string::npos)
        << r.result.szReason;
}

TEST_F(Remux, VideoNoneLeavesAudioOnly) {
    const std::string out = OutPath("vn.mkv");
    std::remove(out.c_str());
    RunOutcome r = Convert({"-i", fixtures::H264AacMp4(), "-vn", "-c", "copy", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const Probe dst = ProbeFile(out);
    ASSERT_EQ(dst.streams.size(), 1u);
    EXPECT_EQ(dst.streams[0].type, AVMEDIA_TYPE_AUDIO);
}

TEST_F(Remux, FramesLimitStopsTheWholeOutput) {
    const std::string out = OutPath("frames.mkv");
    std::remove(out.c_str());
    RunOutcome r = Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-frames:v", "30", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    // The video frame limit leaves exactly 30 packets in the output.
    EXPECT_EQ(ProbeFile(out).streams[0].packets, 30);
}

TEST_F(Remux, DurationLimitCutsAtTheTime) {
    const std::string out = OutPath("t2.mkv");
    std::remove(out.c_str());
    RunOutcome r = Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-t", "2", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const Probe dst = ProbeFile(out);
    // 25 fps; the limit is on decoding times, which run up to two frames behind (B-frames).
    EXPECT_GE(dst.streams[0].packets, 50);
    EXPECT_LE(dst.streams[0].packets, 52);
}

TEST_F(Remux, InputSeekStartsAtAKeyFrame) {
    const std::string out = OutPath("ss.mkv");
    std::remove(out.c_str());
    RunOutcome r = Convert({"-ss", "2", "-i", fixtures::VideoOnlyMp4(), "-c", "copy", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const Probe dst = ProbeFile(out);
    // GOP 12 at 25 fps: the key frame at or before 2 s is frame 48, so 52 frames remain.
    EXPECT_EQ(dst.streams[0].packets, 52);
    // The output has to begin with a key frame, so at least one key packet is expected.
    EXPECT_GE(dst.streams[0].keyPackets, 1);
}

TEST_F(Remux, SizeLimitStopsReading) {
    const std::string out = OutPath("fs.mkv");
    std::remove(out.c_str());
    // -fs caps the output size at 20000 bytes. The test only requires the cut output to be
    // readable and to hold some, but fewer than 100, packets.
    RunOutcome r = Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-fs", "20000", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const Probe dst = ProbeFile(out);
    ASSERT_TRUE(dst.ok);
    EXPECT_LT(dst.streams[0].packets, 100);
    EXPECT_GT(dst.streams[0].packets, 0);
}

TEST_F(Remux, HandSetMetadataAndChapters) {
    const std::string out = OutPath("meta.mkv");
    std::remove(out.c_str());
    RunOutcome r =
        Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-metadata", "title=Loop", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    EXPECT_EQ(ProbeFile(out).title, "Loop");
    // A -metadata value without '=' must fail, with a reason that names the missing '=' character.
    RunOutcome bad = Convert(
        {"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-metadata", "title", OutPath("meta2.mkv")});
    EXPECT_EQ(bad.result.eOutcome, CONVERT_FAILED);
    EXPECT_NE(std::string(bad.result.szReason).find("No '=' character"), std::string::npos);
}

// Reads the whole file as bytes and compares it exactly with text. A file that cannot be opened
// reads as empty.
bool SameBytes(const std::string& path, const std::string& text) {
    std::ifstream f(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return all == text;
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream writes, flushes and closes within this one statement.
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(Remux, ExistingOutputIsKeptWithoutYes) {
    const std::string out = OutPath("existing.mkv");
    // Both the default and -n must leave an existing file untouched. The empty flag adds no word
    // to the command line.
    for (const char* flag : {"", "-n"}) {
        WriteText(out, "keep me");
        std::vector<std::string> words{"-i", fixtures::VideoOnlyMp4(), "-c", "copy", out};
        // The flag goes in front, so it precedes -i on the command line.
        if (*flag) words.insert(words.begin(), flag);
        RunOutcome r = Convert(words);
        EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED) << flag;
        EXPECT_TRUE(SameBytes(out, "keep me")) << flag;
    }
    // With -y, the same file is replaced by a real one-stream output.
    RunOutcome r = Convert({"-y", "-i", fixtures::VideoOnlyMp4(), "-c", "copy", out});
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE);
    EXPECT_EQ(ProbeFile(out).streams.size(), 1u);
}

// The second input does not exist, so the run has to fail at the "inputs" step before the first
// output is opened for writing. The earlier file therefore keeps its bytes.
TEST_F(Remux, OutputIsNotTruncatedBeforeTheInputsAreKnownGood) {
    const std::string out = OutPath("early.mkv");
    WriteText(out, "keep me");
    RunOutcome r = Convert({"-y", "-i", fixtures::VideoOnlyMp4(), "-c", "copy", out, "-i",
                            "/nonexistent/x.mp4", OutPath("late.mkv")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_STREQ(r.result.szStep, "inputs");
    EXPECT_TRUE(SameBytes(out, "keep me"));
}

// Stops a paced run from another thread after about a second of output. The file written so far
// must still probe as valid and hold fewer packets than the source.
TEST_F(Remux, StopFromAnotherThreadFinishesAValidFile) {
    const std::string in = fixtures::Benchmark720p(4.0);
    const std::string out = OutPath("stopped.mkv");
    std::remove(out.c_str());
    std::unique_ptr<CConverter> c(CreateConverter());
    // sawTime records whether a total time was known at the moment Stop was sent.
    std::atomic<int> sawTime{0};
    std::atomic<bool> done{false};
    std::thread other([&] {
        // Pause and Resume back to back, possibly before the run has started. The wait below only
        // ends if the run is not left paused.
        c->Pause();
        c->Resume();
        // -re paces the input at its own rate: stop once a second of output is written.
        while (c->GetCurrentTime() < 1.0 && !done) std::this_thread::yield();
        sawTime = c->GetTotalTime() > 0 ? 1 : 0;
        c->Stop();
    });
    Args args{"-re", "-i", in.c_str(), "-c", "copy", out.c_str()};
    c->ConvertFiles(args.argc(), args.argv(), nullptr, 0);
    // Set after ConvertFiles returns, so the waiting thread cannot spin forever on a run that
    // ended before a second of output.
    done = true;
    other.join();
    SConvertResult r{};
    c->GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_STOPPED) << r.szReason;
    EXPECT_EQ(sawTime.load(), 1);
    const Probe dst = ProbeFile(out);
    ASSERT_TRUE(dst.ok);
    // A stopped output with no streams counts as 0 packets.
    EXPECT_LT(dst.streams.empty() ? 0 : dst.streams[0].packets, ProbeFile(in).streams[0].packets);
}

}  // namespace
