// The global-state transcoder in process: refusal before the library is up,
// the stream mapping block, the progress line, repeated runs, stop, quiet
// mode, the log level and the network registration.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ConverterTestSupport.h"
#include "GlobalTestSupport.h"
#include "MediaLibrary.h"
#include "Transcoder.h"

// The library must leave FFmpeg's network layer to the library's own
// initialisation: every de-initialisation is counted here.
extern "C" int __real_avformat_network_deinit();
// Atomic because the stop test runs a second thread while the library works.
std::atomic<int> g_networkDeinits{0};
// Under the linker's --wrap option, calls to avformat_network_deinit land here. Each call is
// counted and then passed on to the real function.
extern "C" int __wrap_avformat_network_deinit() {
    g_networkDeinits++;
    return __real_avformat_network_deinit();
}

namespace {

using convtest::Args;
using convtest::LogCapture;
using globaltest::OutPath;

struct RunOutcome {
    int ret = 0;
    SConvertResult result{};
    std::vector<convtest::LogLine> lines;
};

// Initialises the library first, so a test may follow one that left it down. The log capture lives
// only for this call, so the lines come from this run alone.
RunOutcome Transcode(const std::vector<std::string>& words) {
    InitMediaLibrary();
    LogCapture log;
    Args args(words);
    RunOutcome r;
    r.ret = transcoder_main(args.argc(), args.argv());
    transcoder_last_result(&r.result);
    r.lines = log.Lines();
    return r;
}

// The lines after "Stream mapping:\n" that belong to it.
std::vector<std::string> MappingBlock(const std::vector<convtest::LogLine>& lines) {
    // Each "Stream mapping:" header restarts the block, so only the last block is returned. The
    // block ends at the first line not indented by two spaces. With no header, the result is
    // empty.
    std::vector<std::string> block;
    bool in = false;
    for (const auto& l : lines) {
        if (l.text == "Stream mapping:\n") {
            EXPECT_EQ(l.level, AV_LOG_INFO);
            in = true;
            block.clear();
            continue;
        }
        if (!in) continue;
        // rfind at position 0 is a starts-with test.
        if (l.text.rfind("  ", 0) != 0) break;
        EXPECT_EQ(l.level, AV_LOG_INFO);
        block.push_back(l.text);
    }
    return block;
}

bool HasText(const std::vector<convtest::LogLine>& lines, const std::string& text, int level) {
    for (const auto& l : lines)
        if (l.text == text && l.level == level) return true;
    return false;
}

// The input is fetched and any old output removed while the library is up. The library is then
// taken down, and the run must refuse without touching anything.
TEST(TranscoderMain, RefusesBeforeTheLibraryIsUpAndPrintsNothing) {
    InitMediaLibrary();
    const std::string input = globaltest::SmallMkv();
    const std::string out = OutPath("refused.mkv");
    std::remove(out.c_str());
    UninitMediaLibrary();

    const std::string capture = OutPath("refused.txt");
    // Flushing before the redirect keeps earlier buffered output out of the capture file. Flushing
    // again after the run pushes the run's own output into it.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    int ret = 0;
    std::vector<convtest::LogLine> lines;
    {
        LogCapture log;
        Args args({"-i", input.c_str(), "-c", "copy", out.c_str()});
        ret = transcoder_main(args.argc(), args.argv());
        lines = log.Lines();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    close(fd);
    // Brought back up so the tests after this one find the library ready.
    InitMediaLibrary();

    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(lines.empty());
    std::ifstream f(capture);
    const std::string printed((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "");
    // A nonzero access result means the output file was never created.
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

struct MappingCase {
    const char* name;
    std::vector<std::string> options;  // between the inputs and the output
    bool twoInputs;
    std::vector<std::string> expected;
};

class StreamMapping : public ::testing::TestWithParam<MappingCase> {};

// The words are built as the first input, then the optional second input, then the case's options,
// then the output name.
TEST_P(StreamMapping, FollowsTheOutputDescriptions) {
    const MappingCase& c = GetParam();
    std::vector<std::string> words = {"-y", "-i", globaltest::SmallMkv()};
    if (c.twoInputs) words.insert(words.end(), {"-i", globaltest::SmallTs()});
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back(OutPath(std::string("mapping-") + c.name + ".mkv"));
    const RunOutcome r = Transcode(words);
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(MappingBlock(r.lines), c.expected);
    // The output's description comes before the block.
    bool outputDescribed = false;
    // Only lines before the first mapping header count. The output description must appear there.
    for (const auto& l : r.lines) {
        if (l.text.find("Output #0, matroska, to '") != std::string::npos) outputDescribed = true;
        if (l.text == "Stream mapping:\n") break;
    }
    EXPECT_TRUE(outputDescribed);
}

// In "sync", "1:0,0:0" takes the second input's first stream and syncs it to the first input's
// stream 0. In "encode", -an drops the sound, so the block has one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamMapping,
    ::testing::Values(
        MappingCase{"copy",
                    {"-c", "copy"},
                    false,
                    {"  Stream #0:0 -> #0:0 (copy)\n", "  Stream #0:1 -> #0:1 (copy)\n"}},
        MappingCase{"maps",
                    {"-map", "0:1", "-map", "0:0", "-c", "copy"},
                    false,
                    {"  Stream #0:1 -> #0:0 (copy)\n", "  Stream #0:0 -> #0:1 (copy)\n"}},
        MappingCase{
            "sync",
            {"-map", "1:0,0:0", "-map", "0:1", "-c", "copy"},
            true,
            {"  Stream #1:0 -> #0:0 [sync #0:0] (copy)\n", "  Stream #0:1 -> #0:1 (copy)\n"}},
        MappingCase{"encode",
                    {"-an", "-c:v", "mjpeg"},
                    false,
                    {"  Stream #0:0 -> #0:0 (mpeg4 -> mjpeg)\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranscoderMain, ProgressLineAndKeyHelp) {
    const std::string out = OutPath("progress.mkv");
    const RunOutcome r = Transcode({"-y", "-i", globaltest::SmallMkv(), "-c", "copy", out});
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    EXPECT_TRUE(HasText(r.lines, "Press [q] to stop, [?] for help\n", AV_LOG_INFO));
    // The last progress line reports 50 frames and the final size ("Lsize"), and it ends with a
    // carriage return. Its time may be in second 1 or second 2.
    const std::regex last(
        R"(frame=   50 fps=\s*\d+ q=-1\.0 Lsize=\s+\d+kB time=00:00:0[12]\.\d\d bitrate=\s*[\d.]+kbits/s    \r)");
    bool found = false;
    for (const auto& l : r.lines)
        if (l.level == AV_LOG_INFO && std::regex_match(l.text, last)) found = true;
    EXPECT_TRUE(found);
    // Whole seconds of the output time reached (the audio ends just before 2 s).
    EXPECT_GE(transcoder_current_time(), 1.0);
    EXPECT_LE(transcoder_current_time(), 2.0);
    // The total time is the input's full length, 2 s, while the current time only reached whole
    // seconds up to the end of the written streams.
    EXPECT_EQ(transcoder_total_time(), 2.0);
}

TEST(TranscoderMain, NoKeyHelpWhenReadingStandardInput) {
    const std::string input = globaltest::SmallTs();
    const std::string out = OutPath("stdin.mkv");
    // The standard input is saved, replaced by the TS file, and restored after the run. The fd
    // copy is closed once it has been duplicated onto 0.
    const int saved = dup(0);
    const int fd = open(input.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
    const RunOutcome r = Transcode({"-y", "-f", "mpegts", "-i", "-", "-c", "copy", out});
    // Checked before the descriptor is restored, so the flags seen are the ones the run left on
    // descriptor 0.
    EXPECT_EQ(fcntl(0, F_GETFL) & O_NONBLOCK, 0);  // the caller's descriptor keeps its flags
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    for (const auto& l : r.lines) EXPECT_EQ(l.text.find("Press [q]"), std::string::npos);
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streams.at(0).packets, 50);
}

// The middle run changes the duration and the stream set. The third run must match the first in
// streams, packets and mapping, so nothing from the middle run carries over.
TEST(TranscoderMain, SecondRunStartsFromTheSameValues) {
    const std::string input = globaltest::SmallMkv();
    const std::string a = OutPath("again-a.mkv"), b = OutPath("again-b.mkv"),
                      c = OutPath("again-c.mkv");
    const RunOutcome first = Transcode({"-y", "-i", input, "-c", "copy", a});
    const RunOutcome limited = Transcode({"-y", "-i", input, "-c", "copy", "-t", "1", "-an", b});
    const RunOutcome again = Transcode({"-y", "-i", input, "-c", "copy", c});
    EXPECT_EQ(first.result.eOutcome, CONVERT_DONE);
    EXPECT_EQ(limited.result.eOutcome, CONVERT_DONE);
    EXPECT_EQ(again.result.eOutcome, CONVERT_DONE);
    const convprobe::Probe pa = convprobe::ProbeFile(a), pb = convprobe::ProbeFile(b),
                           pc = convprobe::ProbeFile(c);
    ASSERT_TRUE(pa.ok && pb.ok && pc.ok);
    EXPECT_EQ(pb.streams.size(), 1u);
    EXPECT_EQ(pa.Types(), pc.Types());
    EXPECT_EQ(pa.packets, pc.packets);
    EXPECT_EQ(pa.streams.at(0).packets, 50);
    EXPECT_EQ(MappingBlock(first.lines), MappingBlock(again.lines));
}

TEST(TranscoderMain, StopBeforeTheRunHasNoEffect) {
    // A stop asked for while no run is going on must not cut the next run short.
    transcoder_stop();
    const std::string out = OutPath("stop-before.mkv");
    const RunOutcome r = Transcode({"-y", "-i", globaltest::SmallMkv(), "-c", "copy", out});
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE);
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streams.at(0).packets, 50);
}

TEST(TranscoderMain, StopFromAnotherThreadFinishesTheOutput) {
    InitMediaLibrary();
    const std::string input =
        fixtures::WriteMedia(globaltest::SmallSpec("matroska", "mkv", 150), "global-long");
    const std::string out = OutPath("stop-during.mkv");
    std::atomic<bool> done{false};
    // Waits until this run is under way, which it knows by the 6 s total time, and has passed 1 s,
    // then asks it to stop. The done flag lets the thread leave if the run ends first.
    std::thread stopper([&] {
        // This run's input is the only one of six seconds.
        while (!done.load() && (transcoder_total_time() != 6.0 || transcoder_current_time() < 1.0))
            usleep(5000);
        transcoder_stop();
    });
    // -re reads at the input's own rate, so the 6 s run lasts long enough to be stopped partway.
    const RunOutcome r = Transcode({"-y", "-re", "-i", input, "-c", "copy", out});
    done = true;
    stopper.join();
    EXPECT_EQ(r.result.eOutcome, CONVERT_STOPPED);
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    EXPECT_GT(p.streams.at(0).packets, 0);
    // Some but not all of the 150 packets, in a file that still probes, shows the stop ended the
    // run and the output was finished.
    EXPECT_LT(p.streams.at(0).packets, 150);
    // The total time stays at the input's length after a stop.
    EXPECT_EQ(transcoder_total_time(), 6.0);
}

TEST(TranscoderMain, QuietRunPrintsNothingAndGivesTheLogBack) {
    InitMediaLibrary();
    const std::string input = globaltest::SmallMkv();
    av_log_set_level(AV_LOG_INFO);
    LogCapture log;
    // -d makes the run quiet even with -loglevel debug. Afterwards the level must be INFO again,
    // and a later message must still reach the capture.
    Args args({"-d", "-loglevel", "debug", "-y", "-i", input.c_str(), "-c", "copy",
               OutPath("quiet.mkv").c_str()});
    EXPECT_EQ(transcoder_main(args.argc(), args.argv()), 0);
    EXPECT_TRUE(log.Lines().empty()) << log.All();
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
    av_log(nullptr, AV_LOG_INFO, "after the quiet run\n");
    EXPECT_TRUE(log.Has("after the quiet run\n"));
    SConvertResult result{};
    transcoder_last_result(&result);
    EXPECT_EQ(result.eOutcome, CONVERT_DONE);
}

TEST(TranscoderMain, LogLevelIsPutBackAfterTheRun) {
    av_log_set_level(AV_LOG_WARNING);
    // -loglevel applies to the run only, and the caller's WARNING level is checked after it.
    const RunOutcome r = Transcode({"-loglevel", "debug", "-y", "-i", globaltest::SmallMkv(), "-c",
                                    "copy", OutPath("level.mkv")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE);
    EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
    av_log_set_level(AV_LOG_INFO);
}

// One normal run and one quiet run must leave the register count unchanged and call no network
// de-initialisation.
TEST(TranscoderMain, NetworkRegistrationStaysWithTheLibrary) {
    InitMediaLibrary();
    const int refs = g_nRegisterRefCount.load();
    const int deinits = g_networkDeinits.load();
    Transcode({"-y", "-i", globaltest::SmallMkv(), "-c", "copy", OutPath("network-a.mkv")});
    Transcode({"-d", "-y", "-i", globaltest::SmallMkv(), "-c", "copy", OutPath("network-b.mkv")});
    EXPECT_EQ(g_networkDeinits.load(), deinits);
    EXPECT_EQ(g_nRegisterRefCount.load(), refs);
}

struct FailureCase {
    const char* name;
    std::vector<std::string> words;
    // The name of the step that failed, as expected in the result's szStep.
    const char* step;
};

class FailedRun : public ::testing::TestWithParam<FailureCase> {};

// Failures end the run, never the process, and the result says why.
TEST_P(FailedRun, ReturnsZeroAndReportsTheFailure) {
    std::vector<std::string> words;
    for (const std::string& w : GetParam().words)
        words.push_back(w == "@in" ? globaltest::SmallMkv() : w);
    const RunOutcome r = Transcode(words);
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_STREQ(r.result.szStep, GetParam().step);
}

// An empty command line fails at the outputs step, like one with an input but no output.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRun,
    ::testing::Values(
        FailureCase{"missing_input", {"-i", "/nonexistent/in.mkv", "out.mkv"}, "inputs"},
        FailureCase{"bad_option", {"-nosuchoption", "-i", "@in", "out.mkv"}, "options"},
        FailureCase{"no_output", {"-i", "@in"}, "outputs"}, FailureCase{"nothing", {}, "outputs"},
        FailureCase{"filters",
                    {"-y", "-i", "@in", "-vf", "nosuchfilter", "-an", "-c:v", "mjpeg",
                     "/tmp/qbconvert-global-filters.mkv"},
                    "transcode"}),
    [](const auto& info) { return std::string(info.param.name); });

// -h alone returns 0 and reports the run as done.
TEST(TranscoderMain, HelpAloneIsNoFailure) {
    const RunOutcome r = Transcode({"-h"});
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE);
}

// Two 2 s transport streams are made, the second starting at 40 s, and their bytes are joined into
// one file, so the times jump partway through.
TEST(TranscoderMain, DiscontinuityIsLoggedAndAbsorbed) {
    InitMediaLibrary();
    const std::string first =
        fixtures::WriteMedia(globaltest::SmallSpec("mpegts", "ts", 50, 0.0), "global-jump-a");
    const std::string second =
        fixtures::WriteMedia(globaltest::SmallSpec("mpegts", "ts", 50, 40.0), "global-jump-b");
    const std::string joined = OutPath("jump.ts");
    {
        std::ofstream out(joined, std::ios::binary);
        std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
        out << a.rdbuf() << b.rdbuf();
    }
    const std::string out = OutPath("jump.mkv");
    const RunOutcome r = Transcode({"-loglevel", "debug", "-y", "-i", joined, "-c", "copy", out});
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const std::regex line(R"(timestamp discontinuity \d+, new offset= -\d+\n)");
    int found = 0;
    for (const auto& l : r.lines)
        if (l.level == AV_LOG_DEBUG && std::regex_match(l.text, line)) found++;
    EXPECT_GE(found, 1);
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streams.at(0).packets, 100);
    // All 100 packets are kept, and the last time stays under 10 s, so the 40 s jump was taken out
    // of the output.
    EXPECT_LT(p.lastPtsSeconds, 10.0);
}

}  // namespace
