// The converter object through ConvertFiles: usage and missing files,
// option errors, the result query, quiet runs, titles, pause and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ConverterTestSupport.h"
#include "MediaLibrary.h"
#include "core/ConverterImpl.h"

using namespace convtest;
using qbconv::CConverterImpl;

namespace {

// Bundles a converter with the recording stage it owns, so tests can run it and still read what
// the stage recorded. Members are initialised in declaration order, so stage takes s.get() before
// conv takes s by move; swapping the two fields would leave stage null.
struct Harness {
    RecordingStage* stage;
    CConverterImpl conv;
    Harness() : Harness(std::make_unique<RecordingStage>()) {}
    explicit Harness(std::unique_ptr<RecordingStage> s) : stage(s.get()), conv(std::move(s)) {}
    // A run that fails still returns 0 from ConvertFiles, as the failing-run tests below show. The
    // outcome is read back only through GetLastResult. titles and count default to no title
    // records.
    SConvertResult Run(Args args, IFOInfo* titles = nullptr, int count = 0) {
        EXPECT_EQ(conv.ConvertFiles(args.argc(), args.argv(), titles, count), 0);
        SConvertResult r{};
        EXPECT_EQ(conv.GetLastResult(&r), 0);
        return r;
    }
};

// Without InitMediaLibrary the factory gives null. The ASSERT ends the test early if an earlier
// test left the library up. Before any run, GetLastResult fills the record with CONVERT_NOT_RUN,
// and a null record pointer gets QB_E_POINTER.
TEST(ConverterFactory, NullBeforeTheLibraryIsUp) {
    ASSERT_EQ(g_bMediaLibraryInitialized.load(), 0);
    EXPECT_EQ(CreateConverter(), nullptr);
    InitMediaLibrary();
    CConverter* c = CreateConverter();
    ASSERT_NE(c, nullptr);
    SConvertResult r{};
    EXPECT_EQ(c->GetLastResult(&r), 0);
    EXPECT_EQ(r.eOutcome, CONVERT_NOT_RUN);
    EXPECT_EQ(c->GetLastResult(nullptr), QB_E_POINTER);
    delete c;
    UninitMediaLibrary();
}

// The factory's own stage really opens its inputs. A path that cannot exist fails the run at the
// "inputs" step, and the reason names the path.
TEST(ConverterFactory, DefaultStageOpensTheInputsItIsGiven) {
    InitMediaLibrary();
    std::unique_ptr<CConverter> c(CreateConverter());
    LogCapture log;
    Args args{"-i", "/nonexistent/in.mkv", "out.gif"};
    EXPECT_EQ(c->ConvertFiles(args.argc(), args.argv(), nullptr, 0), 0);
    SConvertResult r{};
    c->GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_FAILED);
    EXPECT_STREQ(r.szStep, "inputs");
    EXPECT_NE(std::string(r.szReason).find("/nonexistent/in.mkv"), std::string::npos) << r.szReason;
    UninitMediaLibrary();
}

// An empty argument list logs the banner and usage at INFO and the hint at WARNING. It then fails
// at "outputs", so outputs are checked before inputs. Transcode is never reached.
TEST(ConvertFiles, NoArgumentsLogsUsageAndHint) {
    Harness h;
    LogCapture log;
    SConvertResult r = h.Run({});
    EXPECT_EQ(log.LevelOf("Quillbox media converter\n"), AV_LOG_INFO);
    EXPECT_EQ(log.LevelOf("usage: qbconvert [options] [[infile options] -i infile]... {[outfile "
                          "options] outfile}...\n"),
              AV_LOG_INFO);
    EXPECT_EQ(log.LevelOf("Use -h to get full help or, even better, run 'man qbconvert'\n"),
              AV_LOG_WARNING);
    EXPECT_EQ(r.eOutcome, CONVERT_FAILED);
    EXPECT_STREQ(r.szStep, "outputs");
    EXPECT_EQ(h.stage->transcodeCalls, 0);
}

// Each missing side is fatal, and the step names which side is missing. The result's reason is the
// logged message without its trailing newline. Release runs exactly once even on this early
// failure.
TEST(ConvertFiles, MissingFilesAreFatal) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
        const char* step;
    } cases[] = {
        {{"-i", "in.mkv"}, "At least one output file must be specified\n", "outputs"},
        {{"out.gif"}, "At least one input file must be specified\n", "inputs"},
    };
    for (const Case& c : cases) {
        Harness h;
        LogCapture log;
        SConvertResult r = h.Run(Args(c.args));
        EXPECT_EQ(log.LevelOf(c.message), AV_LOG_FATAL) << c.message;
        EXPECT_EQ(r.eOutcome, CONVERT_FAILED);
        EXPECT_STREQ(r.szStep, c.step);
        EXPECT_EQ(r.szReason, std::string(c.message, std::strlen(c.message) - 1));
        EXPECT_EQ(h.stage->transcodeCalls, 0);
        EXPECT_EQ(h.stage->releaseCalls, 1) << "released once";
    }
}

// A finished run has error 0 and an empty step string.
TEST(ConvertFiles, CompleteRunIsDone) {
    Harness h;
    SConvertResult r = h.Run({"-i", "in.mkv", "out.gif"});
    EXPECT_EQ(r.eOutcome, CONVERT_DONE);
    EXPECT_EQ(r.iError, 0);
    EXPECT_STREQ(r.szStep, "");
    EXPECT_EQ(h.stage->transcodeCalls, 1);
}

// The stage's transcode is swapped for a lambda that reports a fatal error. Its code and its
// reason (minus the newline) come back in the result.
TEST(ConvertFiles, TranscodeFailureIsReported) {
    Harness h;
    h.stage->transcode = [](qbconv::ConverterState& c) {
        return c.FatalError(qbconv::kStepTranscode, AVERROR(EIO), "",
                            "Error while opening encoder\n");
    };
    SConvertResult r = h.Run({"-i", "in.mkv", "out.gif"});
    EXPECT_EQ(r.eOutcome, CONVERT_FAILED);
    EXPECT_EQ(r.iError, AVERROR(EIO));
    EXPECT_STREQ(r.szReason, "Error while opening encoder");
}

// A fatal option error ends the run: nothing after it is opened, nothing transcoded.
TEST(ConvertFiles, OptionErrorsStopTheRun) {
    // One case per rejected option: its arguments, the logged line, that line's level, and the
    // option name the result must carry.
    struct Case {
        std::vector<std::string> args;
        const char* message;  // logged
        int level;
        const char* option;  // failing option in the result
    } cases[] = {
        {{"-i", "a", "-vol", "3.5", "out"},
         "Expected int64 for vol but found 3.5\n",
         AV_LOG_FATAL,
         "vol"},
        {{"-t", "abc", "-i", "a", "out"},
         "Invalid duration specification for t: abc\n",
         AV_LOG_FATAL,
         "t"},
        {{"-i", "a", "-pass", "4", "out"},
         "The value for pass was 4 which is not within 1.000000 - 3.000000\n",
         AV_LOG_FATAL,
         "pass"},
        {{"-i", "a", "-pass", "1.5", "out"},
         "Expected int for pass but found 1.5\n",
         AV_LOG_FATAL,
         "pass"},
        {{"-i", "a", "-ar", "12x", "out"},
         "Expected number for ar but found: 12x\n",
         AV_LOG_FATAL,
         "ar"},
        {{"-i", "a", "-fs", "1.5", "out"},
         "Expected int64 for fs but found 1.5\n",
         AV_LOG_FATAL,
         "fs"},
        {{"-i", "a", "-adrift_threshold", "x", "out"},
         "Expected number for adrift_threshold but found: x\n",
         AV_LOG_FATAL,
         "adrift_threshold"},
        {{"-i", "a", "-frobnicate", "1", "out"},
         "Unrecognized option 'frobnicate'\n",
         AV_LOG_ERROR,
         "frobnicate"},
        {{"-i", "a", "-nof", "mp4", "out"}, "Unrecognized option 'nof'\n", AV_LOG_ERROR, "nof"},
        {{"-i", "a", "-f"}, "Missing argument for option 'f'\n", AV_LOG_ERROR, "f"},
        {{"-i", "a", "-croptop", "10", "out"},
         "Option 'croptop' has been removed, use the crop filter instead\n",
         AV_LOG_FATAL,
         "croptop"},
        {{"-i", "a", "-padcolor", "red", "out"},
         "Option 'padcolor' has been removed, use the pad filter instead\n",
         AV_LOG_FATAL,
         "padcolor"},
        {{"-i", "a", "-streamid", "5", "out"},
         "Invalid value '5' for option 'streamid', required syntax is 'index:value'\n",
         AV_LOG_FATAL,
         "streamid"},
        {{"-i", "a", "-streamid", "1024:1", "out"},
         "The value for streamid was 1024 which is not within 0.000000 - 1023.000000\n",
         AV_LOG_FATAL,
         "streamid"},
        {{"-i", "a", "-vsync", "often", "out"},
         "Expected number for vsync but found: often\n",
         AV_LOG_FATAL,
         "vsync"},
        {{"-i", "a", "-timestamp", "yesterday", "out"},
         "Invalid date specification for timestamp: yesterday\n",
         AV_LOG_FATAL,
         "timestamp"},
        {{"-i", "a", "-loglevel", "loud", "out"},
         "Invalid loglevel \"loud\". Possible levels are numbers or:\n",
         AV_LOG_FATAL,
         "loglevel"},
        {{"-i", "a", "-timelimit", "10", "out"},
         "Option 'timelimit' limits the whole process and is not available inside a host program\n",
         AV_LOG_ERROR,
         "timelimit"},
        {{"-i", "a", "-max_alloc", "1000", "out"},
         "Option 'max_alloc' limits the whole process and is not available inside a host program\n",
         AV_LOG_ERROR,
         "max_alloc"},
    };
    // Each case gets a fresh converter, so no state carries over between cases. Handler-style
    // errors (unknown option, missing argument, process-wide limits) log at ERROR; value errors
    // log at FATAL.
    for (const Case& c : cases) {
        Harness h;
        LogCapture log;
        SConvertResult r = h.Run(Args(c.args));
        SCOPED_TRACE(c.message);
        EXPECT_EQ(log.LevelOf(c.message), c.level) << log.All();
        EXPECT_EQ(r.eOutcome, CONVERT_FAILED);
        EXPECT_STREQ(r.szStep, "options");
        EXPECT_STREQ(r.szOption, c.option);
        EXPECT_LT(r.iError, 0);
        EXPECT_TRUE(h.stage->outputs.empty()) << "nothing opened after the error";
        EXPECT_EQ(h.stage->transcodeCalls, 0);
    }
    // The loglevel case can change the process-wide log level, so it is set back to INFO for the
    // tests that follow.
    av_log_set_level(AV_LOG_INFO);
}

// When a handler rejects an option, a second line naming the value and the option follows the
// handler's own message.
TEST(ConvertFiles, HandlerFailureAlsoLogsFailedToSetValue) {
    Harness h;
    LogCapture log;
    h.Run({"-i", "a", "-frobnicate", "1", "out"});
    EXPECT_EQ(log.LevelOf("Failed to set value '1' for option 'frobnicate'\n"), AV_LOG_ERROR);
}

// A leading -d makes the run quiet: a message logged during transcode is dropped, and the state
// reports quiet as 1. Afterwards the earlier log callback is back, so later messages reach the
// capture. The -d is not taken as an input name; the only input is "a".
TEST(ConvertFiles, QuietRunSilencesOnlyItselfAndRestoresTheCallback) {
    Harness h;
    LogCapture log;
    h.stage->transcode = [](qbconv::ConverterState& c) {
        av_log(nullptr, AV_LOG_ERROR, "during the quiet run\n");
        EXPECT_EQ(c.quiet, 1);
        return 0;
    };
    SConvertResult r = h.Run({"-d", "-i", "a", "out"});
    EXPECT_EQ(r.eOutcome, CONVERT_DONE);
    EXPECT_FALSE(log.Has("during the quiet run\n")) << log.All();
    av_log(nullptr, AV_LOG_ERROR, "after the run\n");
    EXPECT_TRUE(log.Has("after the run\n")) << "callback given back";
    ASSERT_EQ(h.stage->inputs.size(), 1u);
    EXPECT_EQ(h.stage->inputs[0].name, "a");
}

// Here -d is not the first argument, so it is parsed as an option. Quiet stays 0, the log is not
// silenced, and the pair ends up in the output's format dictionary as "d=1;".
TEST(ConvertFiles, DashDElsewhereIsAnOption) {
    Harness h;
    LogCapture log;
    int quiet = -1;
    h.stage->transcode = [&quiet](qbconv::ConverterState& c) {
        quiet = c.quiet;
        av_log(nullptr, AV_LOG_INFO, "not silenced\n");
        return 0;
    };
    // "d" is a generic (format) option word here and takes "1" as its value.
    SConvertResult r = h.Run({"-i", "a", "-d", "1", "out"});
    EXPECT_EQ(r.eOutcome, CONVERT_DONE) << r.szReason;
    EXPECT_EQ(quiet, 0);
    EXPECT_TRUE(log.Has("not silenced\n"));
    ASSERT_EQ(h.stage->outputs.size(), 1u);
    EXPECT_EQ(h.stage->outputs[0].formatDict, "d=1;");
}

// -h prints help to stdout and the run still completes. The converter's help leaves out codec
// class options, which the transcoder table's help includes. The log callback is restored after
// help as well.
TEST(ConvertFiles, HelpPrintsAndTheRunGoesOn) {
    Harness h;
    LogCapture log;
    testing::internal::CaptureStdout();
    SConvertResult r = h.Run({"-h", "-i", "a", "out"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("usage: qbconvert"), std::string::npos);
    EXPECT_NE(out.find("\nVideo options:\n"), std::string::npos);
    EXPECT_EQ(out.find("AVCodecContext"), std::string::npos)
        << "no class options in the converter's help";
    EXPECT_EQ(r.eOutcome, CONVERT_DONE);
    av_log(nullptr, AV_LOG_ERROR, "after help\n");
    EXPECT_TRUE(log.Has("after help\n")) << "log callback given back after -h";
}

// -benchmark writes a line "bench: utime=...s maxrss=...kB" to stderr and nothing to stdout. The
// second run, without the flag, prints no bench line, so the flag does not outlast its run.
TEST(ConvertFiles, BenchmarkLinePrintedAfterTheTranscode) {
    Harness h;
    // On the standard error: the standard output may be the converted media.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    h.Run({"-benchmark", "-i", "a", "out"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const size_t at = err.find("bench: utime=");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.find("s maxrss=", at), std::string::npos);
    EXPECT_EQ(err.substr(err.size() - 3), "kB\n");
    testing::internal::CaptureStderr();
    h.Run({"-i", "a", "out"});
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("bench:"), std::string::npos);
}

// A null argument vector with a nonzero count is treated as an empty run: the banner is logged and
// the run fails.
TEST(ConvertFiles, NullVectorIsAnEmptyRun) {
    Harness h;
    LogCapture log;
    EXPECT_EQ(h.conv.ConvertFiles(3, nullptr, nullptr, 0), 0);
    SConvertResult r{};
    h.conv.GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_FAILED);
    EXPECT_TRUE(log.Has("Quillbox media converter\n"));
}

// The run fails for lack of an output before transcode. Quiet mode still holds while the failure
// is handled, so the fatal line is not logged, but the result carries the reason.
TEST(ConvertFiles, QuietRunStaysQuietThroughTheRelease) {
    Harness h;
    LogCapture log;
    h.stage->transcode = [](qbconv::ConverterState&) { return 0; };
    SConvertResult r = h.Run({"-d", "-i", "a"});
    EXPECT_EQ(r.eOutcome, CONVERT_FAILED);
    EXPECT_FALSE(log.Has("At least one output file must be specified\n")) << "quiet";
    EXPECT_STREQ(r.szReason, "At least one output file must be specified")
        << "the result still tells";
}

// The i-th -i takes titles[i] while i is below count; later inputs get a default IFOInfo. The
// stage keeps recording inputs across runs, hence the indices 3 and 4 later on. Setting titles[0]
// to 99 and then running without records shows the array is not kept after its run.
TEST(ConvertFiles, TitleRecordsAreTakenInTurnThenDefaults) {
    IFOInfo titles[2];
    titles[0].iTitle = 4;
    titles[1].iTitle = 7;
    Harness h;
    SConvertResult r = h.Run({"-i", "a.ifo", "-i", "b.ifo", "-i", "c.ifo", "out"}, titles, 2);
    EXPECT_EQ(r.eOutcome, CONVERT_DONE);
    ASSERT_EQ(h.stage->inputs.size(), 3u);
    EXPECT_EQ(h.stage->inputs[0].title.iTitle, 4);
    EXPECT_EQ(h.stage->inputs[1].title.iTitle, 7);
    EXPECT_EQ(h.stage->inputs[2].title.iTitle, IFOInfo().iTitle) << "beyond the count: defaults";
    titles[0].iTitle = 99;
    h.Run({"-i", "a.ifo", "out"});
    EXPECT_EQ(h.stage->inputs[3].title.iTitle, IFOInfo().iTitle)
        << "records do not outlive their run";
    h.Run({"-i", "a.ifo", "out"}, titles, 0);
    EXPECT_EQ(h.stage->inputs[4].title.iTitle, IFOInfo().iTitle) << "a count of 0 gives no records";
}

// A Stop issued before ConvertFiles makes the first ShouldContinue return false: 0 packets and a
// STOPPED outcome. The stop is then spent, so the next run copies all 5 packets and is DONE.
TEST(ConvertFiles, StopBeforeTheRunIsNotLost) {
    Harness h;
    int packets = 0;
    h.stage->transcode = [&packets](qbconv::ConverterState& c) {
        while (packets < 5 && c.ShouldContinue()) packets++;
        return 0;
    };
    h.conv.Stop();
    SConvertResult r = h.Run({"-i", "a", "out"});
    EXPECT_EQ(r.eOutcome, CONVERT_STOPPED);
    EXPECT_EQ(packets, 0);
    packets = 0;
    r = h.Run({"-i", "a", "out"});
    EXPECT_EQ(r.eOutcome, CONVERT_DONE) << "a stop is used up by its run";
    EXPECT_EQ(packets, 5);
}

// Pause before the run holds ShouldContinue. The event signals that transcode was entered, and the
// packet count is still 0 at that point. Resume lets the loop finish its 3 packets.
TEST(ConvertFiles, PauseBeforeTheRunHoldsItUntilResume) {
    Harness h;
    std::atomic<int> packets{0};
    CXEvent entered(TRUE);
    h.stage->transcode = [&](qbconv::ConverterState& c) {
        entered.SetEvent();
        while (packets < 3 && c.ShouldContinue()) packets++;
        return 0;
    };
    h.conv.Pause();
    std::thread runner([&] { h.Run({"-i", "a", "out"}); });
    entered.Lock(-1);
    EXPECT_EQ(packets.load(), 0) << "paused before the run began";
    h.conv.Resume();
    runner.join();
    EXPECT_EQ(packets.load(), 3);
    SConvertResult r{};
    h.conv.GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_DONE);
}

// Transcode pauses the converter itself at packet 2 and signals. The main thread then calls Stop,
// which ends the paused wait with ShouldContinue false, so the loop ends after at most one more
// packet and the outcome is STOPPED.
TEST(ConvertFiles, StopWhilePausedEndsTheRun) {
    Harness h;
    std::atomic<int> packets{0};
    CXEvent paused(TRUE);
    h.stage->transcode = [&](qbconv::ConverterState& c) {
        while (c.ShouldContinue()) {
            if (++packets == 2) {
                h.conv.Pause();
                paused.SetEvent();
            }
        }
        return 0;
    };
    std::thread runner([&] { h.Run({"-i", "a", "out"}); });
    paused.Lock(-1);
    h.conv.Stop();
    runner.join();
    EXPECT_LE(packets.load(), 3) << "at most one more packet after the stop";
    SConvertResult r{};
    h.conv.GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_STOPPED);
}

// Total and current time stay readable after a run (12 and 7 here) and are reset to 0 when the
// next run starts, as the second transcode checks.
TEST(ConvertFiles, TimesKeepTheLastRunUntilTheNextStarts) {
    Harness h;
    h.stage->transcode = [](qbconv::ConverterState& c) {
        c.total_time = 12.0;
        c.current_time = 7.0;
        return 0;
    };
    h.Run({"-i", "a", "out"});
    EXPECT_EQ(h.conv.GetTotalTime(), 12.0);
    EXPECT_EQ(h.conv.GetCurrentTime(), 7.0);
    h.stage->transcode = [](qbconv::ConverterState& c) {
        EXPECT_EQ(c.total_time.load(), 0.0);
        EXPECT_EQ(c.current_time.load(), 0.0);
        return 0;
    };
    h.Run({"-i", "a", "out"});
}

// The state's interrupt callback returns 0 while termination_count is 0 and returns 1 once it is
// 2.
TEST(ConvertFiles, InterruptCallbackAnswersTheTerminationCount) {
    Harness h;
    qbconv::ConverterState& s = h.conv.State();
    ASSERT_EQ(s.interrupt_callback.callback, qbconv::ConverterInterruptCallback);
    EXPECT_EQ(s.interrupt_callback.callback(s.interrupt_callback.opaque), 0);
    s.termination_count = 2;
    EXPECT_EQ(s.interrupt_callback.callback(s.interrupt_callback.opaque), 1);
}

// The lambda counts arrivals and spins until both runs are in transcode, so the two parses
// overlap. Each converter's snapshot must still hold only its own -vol, -concat and codec entries.
TEST(ConvertFiles, TwoConvertersAtOnceKeepTheirOwnOptions) {
    Harness a, b;
    // Both runs wait inside the transcode step until the other one is there too.
    std::atomic<int> arrived{0};
    auto meet = [&arrived](qbconv::ConverterState&) {
        arrived++;
        while (arrived.load() < 2) std::this_thread::yield();
        return 0;
    };
    a.stage->transcode = meet;
    b.stage->transcode = meet;
    std::thread ta([&] { a.Run({"-vol", "100", "-concat", "-i", "x", "-c:v", "mpeg4", "out1"}); });
    std::thread tb([&] { b.Run({"-vol", "512", "-i", "y", "-c:a", "aac", "out2"}); });
    ta.join();
    tb.join();
    EXPECT_EQ(a.stage->blockAtTranscode.audio_volume, 100);
    EXPECT_EQ(a.stage->blockAtTranscode.concat, 1);
    EXPECT_EQ(b.stage->blockAtTranscode.audio_volume, 512);
    EXPECT_EQ(b.stage->blockAtTranscode.concat, 0);
    ASSERT_EQ(a.stage->outputs.size(), 1u);
    ASSERT_EQ(b.stage->outputs.size(), 1u);
    EXPECT_EQ(a.stage->outputs[0].options.codec_names.entries.at(0).text, "mpeg4");
    EXPECT_EQ(b.stage->outputs[0].options.codec_names.entries.at(0).specifier, "a");
}

// A run starts from fresh option block values: after a run with -vol, -nostats and -y, a plain run
// sees the defaults again (print_stats 1, overwrite 0, loop_output -1, intra_dc_precision 8).
TEST(ConvertFiles, OptionBlockStartsFromItsResetValuesEachRun) {
    Harness h;
    h.Run({"-vol", "100", "-nostats", "-y", "-i", "x", "out"});
    EXPECT_EQ(h.stage->blockAtTranscode.audio_volume, 100);
    EXPECT_EQ(h.stage->blockAtTranscode.print_stats, 0);
    h.Run({"-i", "x", "out"});
    const qbconv::ConverterOptionBlock fresh{};
    EXPECT_EQ(h.stage->blockAtTranscode.audio_volume, fresh.audio_volume);
    EXPECT_EQ(h.stage->blockAtTranscode.print_stats, 1);
    EXPECT_EQ(h.stage->blockAtTranscode.overwrite, 0);
    EXPECT_EQ(h.stage->blockAtTranscode.loop_output, -1);
    EXPECT_EQ(h.stage->blockAtTranscode.intra_dc_precision, 8);
}

}  // namespace

#include "core/ConverterAssert.h"

namespace {

// In the death-test child, a false CONVERTER_ASSERT logs the condition text with file and line
// through the installed default callback, then aborts. A true assertion, as at the end, does
// nothing.
TEST(ConverterAssertDeathTest, LogsTheConditionAndAborts) {
    int refcount = 0;
    EXPECT_DEATH(
        {
            qbcmd::InstallLogCallback(av_log_default_callback);
            CONVERTER_ASSERT(refcount > 0);
        },
        "Assertion refcount > 0 failed at .*ConvertFilesTest.cpp:[0-9]+");
    CONVERTER_ASSERT(refcount == 0);
}

}  // namespace
