// The simple player's exit statuses and messages: the qbplay program (and
// the probe where a run has to be driven) on bad arguments, inputs it
// cannot play, filter chains that fail, SDL failing, signals, quitting and
// the end of the input.
#include <gtest/gtest.h>

#include <fstream>

#include "PlayerRunSupport.h"

namespace playerrun {
namespace {

// A one-cue SubRip file gives the player an input it can open but has no audio or video stream to
// play.
std::string NoStreamsFile() {
    // A SubRip file: one subtitle stream, nothing to hear or see.
    const std::string path = fixtures::TempDir() + "/qbplay_nostreams.srt";
    std::ofstream(path) << "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n";
    return path;
}

// args is a function, so fixture paths are made when the test runs rather than when the table is
// built. env goes to RunChild, where an empty value unsets the variable. stderrText only has to
// appear as a substring.
struct ExitCase {
    const char* name;
    std::vector<std::string> (*args)();
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    const char* stderrText;  // must appear on the standard error
};

// With this overload gtest names a failing case by its name instead of dumping its bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class PlayerExitTable : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PlayerExitTable, StatusAndMessage) {
    const ExitCase& c = GetParam();
    // A 20 s limit applies. The timeout is asserted first, so a hang is reported as a hang rather
    // than as a wrong status.
    PlayerRun run = RunQbplay(c.args(), c.env, 20000);
    ASSERT_FALSE(run.child.timedOut);
    EXPECT_EQ(run.child.status, c.status) << run.child.err;
    EXPECT_NE(run.child.err.find(c.stderrText), std::string::npos) << run.child.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlayerExitTable,
    ::testing::Values(
        ExitCase{"NoInput",
                 [] { return std::vector<std::string>{}; },
                 {},
                 1,
                 "An input file must be specified\nUse -h to get full help or, even better, run "
                 "'man qbplay'\n"},
        ExitCase{
            "SecondInput",
            [] {
                // A second positional argument is refused, because only one input is taken.
                return std::vector<std::string>{"a.mkv", "b.mkv"};
            },
            {},
            1,
            "Argument 'b.mkv' provided as input filename, but 'a.mkv' was already specified.\n"},
        ExitCase{"UnknownSync",
                 [] {
                     return std::vector<std::string>{"-sync", "wall", "a.mkv"};
                 },
                 {},
                 1,
                 "Unknown value for sync: wall\n"},
        ExitCase{"UnknownFormat",
                 [] {
                     return std::vector<std::string>{"-f", "nosuchformat", "a.mkv"};
                 },
                 {},
                 1,
                 "Unknown input format: nosuchformat\n"},
        ExitCase{
            "MissingFile",
            [] {
                // Only the file name and the system error text are matched, because the temporary
                // folder differs between runs.
                return std::vector<std::string>{"-nodisp", fixtures::TempDir() + "/missing.mkv"};
            },
            {},
            1,
            "missing.mkv: No such file or directory\n"},
        ExitCase{"EmptyStandardInput",
                 [] {
                     // "-" reads standard input, which RunChild connects to /dev/null, so the
                     // input is empty. Only the "pipe:: " prefix of the error is checked.
                     return std::vector<std::string>{"-nodisp", "-"};
                 },
                 {},
                 1,
                 "pipe:: "},
        ExitCase{"NothingToPlay",
                 [] {
                     // The subtitle-only file opens but leaves nothing to decode, ending with the
                     // codec error and status 1.
                     return std::vector<std::string>{"-nodisp", NoStreamsFile()};
                 },
                 {},
                 1,
                 ": could not open codecs\n"},
        ExitCase{"SdlCannotStart",
                 [] { return std::vector<std::string>{fixtures::Wav48k()}; },
                 {{"SDL_VIDEODRIVER", "nosuchdriver"}},
                 1,
                 "Could not initialize SDL - "},
        ExitCase{"AutoexitAtTheEnd",
                 [] {
                     // Plays half a second of the WAV and ends with 0 on its own. "Input #0, wav"
                     // on stderr shows the input was opened and described.
                     return std::vector<std::string>{"-nodisp", "-autoexit", "-t", "0.5",
                                                     fixtures::Wav48k()};
                 },
                 {},
                 0,
                 "Input #0, wav"},
        ExitCase{"UnknownFilter",
                 [] {
                     // An unknown video filter must end the run with status 1. The next case
                     // checks the same thing with -autoexit.
                     return std::vector<std::string>{"-t", "1", "-vf", "nosuchfilter", ShortAv()};
                 },
                 {},
                 1,
                 "No such filter: 'nosuchfilter'\n"},
        ExitCase{"UnknownFilterWithAutoexit",
                 [] {
                     return std::vector<std::string>{"-autoexit", "-t",           "1",
                                                     "-vf",       "nosuchfilter", ShortAv()};
                 },
                 {},
                 1,
                 "No such filter: 'nosuchfilter'\n"},
        ExitCase{"MalformedFilterChain",
                 [] {
                     // The trailing "[" opens a label that is never named, and the parser reports
                     // it as bad.
                     return std::vector<std::string>{"-t", "1", "-vf", "scale=160:120[", ShortAv()};
                 },
                 {},
                 1,
                 "Bad (empty?) label found"},
        ExitCase{"MalformedFilterChainWithAutoexit",
                 [] {
                     return std::vector<std::string>{"-autoexit",      "-t",     "1", "-vf",
                                                     "scale=160:120[", ShortAv()};
                 },
                 {},
                 1,
                 "Bad (empty?) label found"},
        ExitCase{"HelpThenPlays",
                 [] {
                     // "-h" before a usable input prints help and still plays, ending with 0.
                     // Compare the test below, where "-h" alone ends with 1.
                     return std::vector<std::string>{"-h", "-nodisp", "-autoexit",
                                                     "-t", "0.2",     fixtures::Wav48k()};
                 },
                 {},
                 0,
                 "Input #0, wav"}),
    [](const auto& info) { return std::string(info.param.name); });

// Help alone goes to stdout. With no input given, the missing-input error then goes to stderr and
// the status is 1.
TEST(PlayerExit, HelpGoesToTheStandardOutputWithTheKeys) {
    PlayerRun run = RunQbplay({"-h"});
    EXPECT_EQ(run.child.status, 1);
    EXPECT_NE(run.child.out.find("Simple media player\nusage: qbplay [options] input_file\n"),
              std::string::npos);
    EXPECT_NE(run.child.out.find("Main options:\n"), std::string::npos);
    EXPECT_NE(run.child.out.find("\nAdvanced options:\n"), std::string::npos);
    EXPECT_NE(run.child.out.find(
                  "-sync type          set audio-video sync. type (type=audio/video/ext)\n"),
              std::string::npos);
    EXPECT_NE(run.child.out.find("\nWhile playing:\nq, ESC              quit\n"),
              std::string::npos);
    EXPECT_NE(
        run.child.out.find(
            "mouse click         seek to percentage in file corresponding to fraction of width"),
        std::string::npos);
    EXPECT_NE(run.child.err.find("An input file must be specified\n"), std::string::npos);
}

TEST(PlayerExit, QuitKeyEndsWithZero) {
    // The probe sends q at the point given by 3. The run must end with 0 after exactly three
    // recorded pictures.
    PlayerRun run = RunProbe({"--at", "3:key:q"}, {"-an", LongVideo()});
    ASSERT_FALSE(run.child.timedOut);
    EXPECT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_EQ(run.pictures.size(), 3u);
}

TEST(PlayerExit, ExitOnKeyDownTakesAnyKey) {
    // With -exitonkeydown a key other than q, here the right arrow, also ends the run with 0 after
    // two pictures.
    PlayerRun run = RunProbe({"--at", "2:key:right"}, {"-an", "-exitonkeydown", LongVideo()});
    ASSERT_FALSE(run.child.timedOut);
    EXPECT_EQ(run.child.status, 0);
    EXPECT_EQ(run.pictures.size(), 2u);
}

TEST(PlayerExit, ExitOnMouseDown) {
    PlayerRun run = RunProbe({"--at", "2:click:0.5"}, {"-an", "-exitonmousedown", LongVideo()});
    ASSERT_FALSE(run.child.timedOut);
    EXPECT_EQ(run.child.status, 0);
    EXPECT_EQ(run.pictures.size(), 2u);
}

// 123 is below 129, the lowest value RunChild reports for a death by signal. The player must
// therefore exit by itself with that status rather than be killed.
TEST(PlayerExit, TerminationSignalEndsWith123) {
    PlayerRun run = RunProbe({"--signal-at", "2"}, {"-an", LongVideo()});
    ASSERT_FALSE(run.child.timedOut);
    EXPECT_EQ(run.child.status, 123);
}

// The video thread waiting for its texture is let go when none can be
// made: the run ends with the message and status 1 instead of hanging.
TEST(PlayerExit, PictureTooLargeForTheVideoSystemEndsWithOne) {
    // --fail-textures makes the probe refuse textures. The 20 s limit turns a stuck video thread
    // into a timeout.
    PlayerRun run = RunProbe({"--fail-textures"}, {"-an", ShortVideoOnly()}, {}, 20000);
    ASSERT_FALSE(run.child.timedOut) << "the player hung";
    EXPECT_EQ(run.child.status, 1);
    EXPECT_NE(
        run.child.err.find(
            "Error: the video system does not support an image\nsize of 320x240 pixels. Try using "
            "-lowres or -vf \"scale=w:h\"\nto reduce the image size.\n"),
        std::string::npos)
        << run.child.err;
    // The failure must come before any picture is recorded.
    EXPECT_TRUE(run.pictures.empty());
}

// An input without a byte stream (a filter graph source) plays to its end.
TEST(PlayerExit, InputWithoutByteStreamPlaysToTheEnd) {
    // A lavfi sine source has no byte stream. It must still play its 0.5 s and exit with 0.
    PlayerRun run =
        RunQbplay({"-nodisp", "-autoexit", "-f", "lavfi", "sine=frequency=1000:duration=0.5"},
                  {{"SDL_DISKAUDIODELAY", "0"}});
    ASSERT_FALSE(run.child.timedOut);
    EXPECT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_GE(FirstAudible(run.audio), 0);
    const long first = FirstAudible(run.audio);
    // The 4096 samples after the first audible one, read as one channel at 44100 Hz, must peak
    // within 5 Hz of the 1000 Hz tone.
    EXPECT_NEAR(fixtures::DominantFrequency(&run.audio[first], 4096, 1, 44100), 1000.0, 5.0);
}

TEST(PlayerExit, MouseSeekOnAnInputWithoutByteStreamOrDuration) {
    // The source has no duration and "-bytes 1" is given. The click and the right key must neither
    // hang nor end the run: exactly eight pictures are recorded before the scripted quit.
    PlayerRun run = RunProbe({"--at", "3:click:0.5", "--at", "6:key:right", "--at", "8:quit"},
                             {"-f", "lavfi", "testsrc=size=160x120:rate=25", "-bytes", "1"});
    ASSERT_FALSE(run.child.timedOut);
    EXPECT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_EQ(run.pictures.size(), 8u);
}

// A refused "-showmode" number is logged and the player starts in video
// mode: an audio file then shows no audio display.
TEST(PlayerExit, RefusedShowModeFallsBackToVideo) {
    // "-showmode 3" is refused. The log must mention showmode, and stdout must hold no "audio "
    // line, the probe's record of an audio display.
    PlayerRun run = RunProbe({}, {"-showmode", "3", "-autoexit", "-t", "0.5", fixtures::Wav48k()},
                             {{"SDL_DISKAUDIODELAY", "0"}});
    EXPECT_EQ(run.child.status, 0);
    EXPECT_NE(run.child.err.find("showmode"), std::string::npos) << run.child.err;
    EXPECT_TRUE(LinesStartingWith(run.child.out, "audio ").empty());
}

}  // namespace
}  // namespace playerrun
