// The table-driven parser on a small tool table: value kinds, the three
// slot forms, switches written with "no", handlers, "--", and the
// then-exit hook a global-state tool uses.
#include <gtest/gtest.h>

#include <cstddef>

#include "ConverterTestSupport.h"
#include "options/NumberParse.h"
#include "options/OptionParser.h"

using namespace convtest;
using namespace qbopt;

namespace {

// Fields reached through the OPT_INSTANCE_OFFSET rows via ctx.instance; their starting values are
// what MalformedNumbersLeaveTheValue checks to show that a rejected argument writes nothing.
struct ToolSettings {
    int32_t width = 0;
    int32_t fullscreen = 0;
    int64_t start = 0;
    float speed = 1.0f;
    double scale = 1.0;
    std::string title;
};

// Reached through ctx.tool. Handlers append "opt=arg" to calls, bare words go to files, and
// thenExit counts calls of the then-exit hook.
struct ToolState {
    std::vector<std::string> calls;
    std::vector<std::string> files;
    int thenExit = 0;
};

// Stores "-" in place of a null argument, so a row that got no word is still recorded.
int RecordCall(ParseContext& ctx, const char* opt, const char* arg) {
    static_cast<ToolState*>(ctx.tool)->calls.push_back(std::string(opt) + "=" + (arg ? arg : "-"));
    return 0;
}

// Returns whatever LogFail returns; the tests expect AVERROR(EINVAL) and a failure message of "bad
// bad", from the format "bad %s" with opt "bad".
int FailCall(ParseContext& ctx, const char* opt, const char*) {
    return LogFail(&ctx, AV_LOG_FATAL, AVERROR(EINVAL), opt, "bad %s\n", opt);
}

int RecordFile(ParseContext& ctx, const char* name) {
    static_cast<ToolState*>(ctx.tool)->files.push_back(name);
    return 0;
}

// Global target of the "abs" address row. Nothing resets it between tests, so a value stays for
// the rest of the process.
int32_t g_absoluteValue = 0;

const OptionRow kRows[] = {
    QBOPT_FIELD_ROW("x", OPT_TAKES_ARG | OPT_INT32 | OPT_INSTANCE_OFFSET, ToolSettings, width,
                    "width", "w"),
    QBOPT_FIELD_ROW("fs", OPT_SWITCH | OPT_INSTANCE_OFFSET, ToolSettings, fullscreen,
                    "full screen"),
    QBOPT_FIELD_ROW("ss", OPT_TAKES_ARG | OPT_DURATION | OPT_INSTANCE_OFFSET, ToolSettings, start,
                    "start"),
    QBOPT_FIELD_ROW("speed", OPT_TAKES_ARG | OPT_FLOAT32 | OPT_INSTANCE_OFFSET, ToolSettings, speed,
                    "speed"),
    QBOPT_FIELD_ROW("scale", OPT_TAKES_ARG | OPT_FLOAT64 | OPT_INSTANCE_OFFSET, ToolSettings, scale,
                    "scale"),
    QBOPT_FIELD_ROW("title", OPT_TAKES_ARG | OPT_TEXT | OPT_INSTANCE_OFFSET, ToolSettings, title,
                    "title"),
    OptionRow::Address("abs", OPT_TAKES_ARG | OPT_INT32, &g_absoluteValue, "absolute"),
    QBOPT_FIELD_ROW("frames", OPT_TAKES_ARG | OPT_INT64 | OPT_PER_STREAM, FileOptions, max_frames,
                    "frames"),
    OptionRow::Handler("codec", OPT_TAKES_ARG | OPT_CONTEXT_HANDLER, RecordCall, "decoder"),
    OptionRow::Handler("list", OPT_THEN_EXIT, RecordCall, "list"),
    OptionRow::Handler("bad", 0, FailCall, "fails"),
};

// Runs the whole parse in its constructor. log is declared before ret, so the capture is already
// installed when ParseArguments runs.
struct Parse {
    ToolSettings settings;
    ToolState state;
    FileOptions fo;
    ParseContext ctx;
    LogCapture log;
    int ret = 0;
    Parse(std::vector<std::string> args, bool withThenExit = false) {
        ctx.table = kRows;
        ctx.instance = &settings;
        ctx.tool = &state;
        ctx.fileOptions = &fo;
        ctx.onFileName = RecordFile;
        // The hook is set only on request; without it a then-exit row only runs its handler.
        if (withThenExit)
            ctx.onThenExit = [](ParseContext& c) { static_cast<ToolState*>(c.tool)->thenExit++; };
        // a is destroyed when the constructor ends, so results are read from settings, state, fo
        // and g_absoluteValue, not from argv.
        Args a(args);
        ret = ParseArguments(ctx, a.argc(), a.argv());
    }
};

// "1:30" as a duration is 90 s, stored as 90000000 microseconds; "-frames:v" 12 becomes one entry
// with specifier "v" and value 12.
TEST(OptionParser, StoresEveryValueKind) {
    Parse p({"-x", "640", "-fs", "-ss", "1:30", "-speed", "0.5", "-scale", "2.25", "-title", "clip",
             "-abs", "7", "-frames:v", "12", "movie.mkv"});
    ASSERT_EQ(p.ret, 0) << p.log.All();
    EXPECT_EQ(p.settings.width, 640);
    EXPECT_EQ(p.settings.fullscreen, 1);
    EXPECT_EQ(p.settings.start, 90000000);
    EXPECT_FLOAT_EQ(p.settings.speed, 0.5f);
    EXPECT_DOUBLE_EQ(p.settings.scale, 2.25);
    EXPECT_EQ(p.settings.title, "clip");
    EXPECT_EQ(g_absoluteValue, 7);
    ASSERT_EQ(p.fo.max_frames.Count(), 1);
    EXPECT_EQ(p.fo.max_frames.entries[0].specifier, "v");
    EXPECT_EQ(p.fo.max_frames.entries[0].number.i64, 12);
    EXPECT_EQ(p.state.files, std::vector<std::string>{"movie.mkv"});
}

// A later "-nofs" clears the switch an earlier "-fs" set. The "no" form is not tried on the value
// row x, so "nox" is unknown and is named in ctx.failure.
TEST(OptionParser, NoPrefixOnlyForSwitches) {
    Parse on({"-fs", "-nofs"});
    EXPECT_EQ(on.ret, 0);
    EXPECT_EQ(on.settings.fullscreen, 0);
    Parse bad({"-nox", "3"});
    EXPECT_EQ(bad.ret, AVERROR(EINVAL));
    EXPECT_EQ(bad.log.LevelOf("Unrecognized option 'nox'\n"), AV_LOG_ERROR);
    EXPECT_EQ(bad.ctx.failure.option, "nox");
}

// The parse stops at the first error, so "a.mkv" never reaches RecordFile.
TEST(OptionParser, UnknownWithoutDefaultRowIsAnError) {
    Parse p({"-what", "a.mkv"});
    EXPECT_EQ(p.ret, AVERROR(EINVAL));
    EXPECT_TRUE(p.log.Has("Unrecognized option 'what'\n"));
    EXPECT_TRUE(p.state.files.empty()) << "the parse ends at the error";
}

// The handler sees "codec:v" with its specifier.
TEST(OptionParser, HandlersGetTheWordAsWritten) {
    Parse p({"-codec:v", "h264", "-list", "file"}, true);
    ASSERT_EQ(p.ret, 0);
    // A row without an argument still sees the next word; it is not consumed.
    EXPECT_EQ(p.state.calls, (std::vector<std::string>{"codec:v=h264", "list=file"}));
    EXPECT_EQ(p.state.thenExit, 1) << "then-exit rows call the hook";
    EXPECT_EQ(p.state.files, std::vector<std::string>{"file"});
}

// FailCall ends the parse before "-x 5" is read, so width stays 0; the log names the next word,
// "-x", as the value.
TEST(OptionParser, FailingHandlerEndsTheParse) {
    Parse p({"-bad", "-x", "5"});
    EXPECT_EQ(p.ret, AVERROR(EINVAL));
    EXPECT_EQ(p.settings.width, 0);
    EXPECT_EQ(p.ctx.failure.message, "bad bad");
    EXPECT_TRUE(p.log.Has("Failed to set value '-x' for option 'bad'\n"));
}

TEST(OptionParser, MalformedNumbersLeaveTheValue) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-x", "3.5"}, "Expected int64 for x but found 3.5\n"},
        {{"-x", "abc"}, "Expected number for x but found: abc\n"},
        {{"-x", "3000000000"},
         "The value for x was 3000000000 which is not within -2147483648.000000 - "
         "2147483647.000000\n"},
        {{"-ss", "soon"}, "Invalid duration specification for ss: soon\n"},
        {{"-speed", "fast"}, "Expected number for speed but found: fast\n"},
        {{"-frames", "1.5"}, "Expected int64 for frames but found 1.5\n"},
    };
    // Each case gets a fresh Parse and LogCapture, so lines from one case never satisfy another.
    for (const Case& c : cases) {
        Parse p(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(p.ret, AVERROR(EINVAL));
        EXPECT_EQ(p.log.LevelOf(c.message), AV_LOG_FATAL) << p.log.All();
        // 3000000000 is above 2147483647, the int32 bound of x, so it is refused rather than
        // wrapped.
        EXPECT_EQ(p.settings.width, 0) << "never 0 by accident, never INT64_MIN";
        EXPECT_EQ(p.settings.start, 0);
        EXPECT_FLOAT_EQ(p.settings.speed, 1.0f);
    }
}

TEST(OptionParser, NumbersWithUnitsAndBounds) {
    double d = 0;
    // "k" multiplies by 1000 and "Ki" by 1024.
    EXPECT_EQ(ParseNumber(nullptr, "b", "1k", OPT_INT64, 0, 1e9, &d), 0);
    EXPECT_EQ(d, 1000);
    EXPECT_EQ(ParseNumber(nullptr, "b", "1Ki", OPT_INT64, 0, 1e9, &d), 0);
    EXPECT_EQ(d, 1024);
    // 2^63 is one past INT64_MAX, so it is refused even though it equals the upper bound given.
    EXPECT_EQ(ParseNumber(nullptr, "n", "9223372036854775808", OPT_INT64, -9223372036854775808.0,
                          9223372036854775808.0, &d),
              AVERROR(EINVAL))
        << "2^63 is no int64";
    int64_t us = 0;
    // "2.5" seconds is stored as 2500000 microseconds.
    EXPECT_EQ(ParseTime(nullptr, "t", "2.5", true, &us), 0);
    EXPECT_EQ(us, 2500000);
}

TEST(OptionParser, MissingArgumentAndEndOfOptions) {
    // Words before "--" that do not start with '-' are already file names; after "--" even "-x" is
    // one, and "-" is taken as a name in either place.
    Parse p({"a", "--", "-x", "-", "b"});
    ASSERT_EQ(p.ret, 0);
    EXPECT_EQ(p.state.files, (std::vector<std::string>{"a", "-x", "-", "b"}));
    // A value row as the last word has no argument to take.
    Parse m({"-x"});
    EXPECT_EQ(m.ret, AVERROR(EINVAL));
    EXPECT_TRUE(m.log.Has("Missing argument for option 'x'\n"));
}

TEST(OptionParser, RowsWithoutTheirBaseAreRefused) {
    ParseContext ctx;
    ctx.table = kRows;
    LogCapture log;
    // With no ctx.instance or ctx.fileOptions, the offset rows have no base to write into and
    // ParseOption returns a negative code.
    EXPECT_LT(ParseOption(ctx, "x", "3"), 0) << "no instance block given";
    EXPECT_LT(ParseOption(ctx, "frames", "3"), 0) << "no FileOptions given";
}

}  // namespace
