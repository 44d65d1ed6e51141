// The simple player's pictures, headless on SDL's dummy video driver: all
// pictures in order, the picture at its display aspect between black bars,
// full screen and back, a size change in the middle of a stream, the play
// window and loops, seeks by keys and by the mouse, frame steps, pausing at
// the end, bitmap subtitles, the audio display and external-clock sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "PlayerRunSupport.h"

namespace playerrun {
namespace {

std::vector<int> Indices(const PlayerRun& run) { return IndicesAfter(run, 0); }

TEST(PlayerVideo, ShowsEveryPictureInOrder) {
    PlayerRun run = RunProbe({}, {"-autoexit", "-an", ShortVideoOnly()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    // The last pictures may still be queued when the reader finds the end.
    ASSERT_GE(run.pictures.size(), 40u);
    for (size_t i = 0; i < run.pictures.size(); ++i)
        EXPECT_EQ(run.pictures[i].index, static_cast<int>(i));
}

// 720x576 at SAR 16:15 is 4:3: 720x540 in the 720x576 window, 18 rows of
// black above and below.
TEST(PlayerVideo, PictureCentredAtItsDisplayAspect) {
    PlayerRun run = RunProbe({"--readback", "5", "--at", "5:quit"}, {Pal43()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const auto bounds = LinesStartingWith(run.child.out, "bounds ");
    ASSERT_EQ(bounds.size(), 1u) << run.child.out;
    EXPECT_EQ(bounds[0], "bounds 0 18 720 540 window 720 576");
}

TEST(PlayerVideo, ForcedWindowSizeKeepsTheAspect) {
    PlayerRun run = RunProbe({"--readback", "3", "--at", "3:quit"},
                             {"-an", "-x", "400", "-y", "200", ShortVideoOnly()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const auto bounds = LinesStartingWith(run.child.out, "bounds ");
    ASSERT_EQ(bounds.size(), 1u);
    // 4:3 in 400x200: 266 wide (even), centred.
    EXPECT_EQ(bounds[0], "bounds 67 0 266 200 window 400 200");
}

// A "-vf" chain runs between the source and the sink: the window takes the
// chain's output size.
TEST(PlayerVideo, FilterChainShapesThePictures) {
    PlayerRun run = RunProbe({"--at", "5:quit"}, {"-an", "-vf", "scale=160:120", ShortVideoOnly()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_EQ(run.pictures.size(), 5u);
    for (const PictureLine& p : run.pictures) {
        EXPECT_EQ(p.width, 160);
        EXPECT_EQ(p.height, 120);
        EXPECT_EQ(p.index, p.n - 1);
    }
    EXPECT_NE(run.child.out.find("window=160x120"), std::string::npos);
}

struct FullScreenCase {
    const char* name;
    std::vector<std::string> probe;  // before the two "f" keys
    std::vector<std::string> args;   // before the input
    int width, height;               // the window before and after full screen
};

void PrintTo(const FullScreenCase& c, std::ostream* os) { *os << c.name; }

class PlayerFullScreen : public ::testing::TestWithParam<FullScreenCase> {};

// "f" twice: full screen, then the window again at the size it had.
TEST_P(PlayerFullScreen, LeavingGivesTheWindowItsSizeBack) {
    const FullScreenCase& c = GetParam();
    std::vector<std::string> probe = c.probe;
    probe.insert(probe.end(), {"--at", "4:key:f", "--at", "8:key:f", "--at", "12:quit"});
    std::vector<std::string> args = {"-an"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(ShortVideoOnly());
    PlayerRun run = RunProbe(probe, args);
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_EQ(run.pictures.size(), 12u) << run.child.out;
    // The pictures right after a key may still be drawn before it is handled.
    const PictureLine& before = run.pictures[3];
    const PictureLine& full = run.pictures[6];
    EXPECT_EQ(before.windowWidth, c.width) << run.child.out;
    EXPECT_EQ(before.windowHeight, c.height);
    EXPECT_GT(full.windowWidth, c.width) << run.child.out;
    for (size_t i = 9; i < run.pictures.size(); ++i) {
        EXPECT_EQ(run.pictures[i].windowWidth, c.width) << run.child.out;
        EXPECT_EQ(run.pictures[i].windowHeight, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PlayerFullScreen,
    ::testing::Values(FullScreenCase{"PictureSize", {}, {}, 320, 240},
                      FullScreenCase{"ForcedSize", {}, {"-x", "400", "-y", "300"}, 400, 300},
                      FullScreenCase{
                          "ResizedByTheUser", {"--at", "2:resize:480x360"}, {}, 480, 360}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerVideo, SizeChangeInTheMiddleKeepsPlaying) {
    PlayerRun run = RunProbe({}, {"-autoexit", SizeChange()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_NE(run.child.err.find("Frame changed from size:320x240 to size:160x120\n"),
              std::string::npos)
        << run.child.err;
    bool sawSmall = false;
    int last = -1;
    for (const PictureLine& p : run.pictures) {
        EXPECT_GT(p.index, last);
        last = p.index;
        if (p.index < 25) {
            EXPECT_EQ(p.width, 320);
        } else {
            EXPECT_EQ(p.width, 160);
            sawSmall = true;
        }
    }
    EXPECT_TRUE(sawSmall);
    EXPECT_GE(last, 40);
    // The window follows the new size.
    EXPECT_NE(run.child.out.find("size=160x120 window=160x120"), std::string::npos);
}

TEST(PlayerVideo, StartPositionAndDuration) {
    PlayerRun run = RunProbe({}, {"-an", "-autoexit", "-ss", "20", "-t", "1", LongVideo()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const std::vector<int> idx = Indices(run);
    ASSERT_FALSE(idx.empty());
    EXPECT_EQ(idx.front(), 200);
    EXPECT_LE(idx.back(), 210);
    EXPECT_GE(idx.back(), 205);
}

TEST(PlayerVideo, LoopPlaysTheWindowAgain) {
    PlayerRun run = RunProbe({}, {"-an", "-autoexit", "-loop", "2", "-t", "0.5", LongVideo()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const std::vector<int> idx = Indices(run);
    const long zeros = std::count(idx.begin(), idx.end(), 0);
    EXPECT_EQ(zeros, 2);
    EXPECT_LE(*std::max_element(idx.begin(), idx.end()), 5);
}

struct SeekCase {
    const char* name;
    std::vector<std::string> probe;  // actions
    int after;                       // pictures after which to look
    int lo, hi;                      // a picture index in [lo, hi] shows up
    int notLo, notHi;                // and, 3 pictures on, none in [notLo, notHi]
};

class PlayerSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(PlayerSeek, JumpsThere) {
    const SeekCase& c = GetParam();
    std::vector<std::string> probe = c.probe;
    probe.insert(probe.end(), {"--at", "40:quit"});
    PlayerRun run = RunProbe(probe, {"-an", LongVideo()});
    ASSERT_FALSE(run.child.timedOut);
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const std::vector<int> idx = IndicesAfter(run, c.after);
    ASSERT_FALSE(idx.empty());
    EXPECT_TRUE(std::any_of(idx.begin(), idx.end(), [&](int i) { return i >= c.lo && i <= c.hi; }))
        << run.child.out;
    // The pictures queued before the seek took effect may still show.
    const std::vector<int> later = IndicesAfter(run, c.after + 3);
    EXPECT_FALSE(std::any_of(later.begin(), later.end(), [&](int i) {
        return i >= c.notLo && i <= c.notHi;
    })) << run.child.out;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PlayerSeek,
    ::testing::Values(
        SeekCase{"RightTenSeconds", {"--at", "3:key:right"}, 3, 100, 115, 20, 99},
        SeekCase{"UpOneMinute", {"--at", "3:key:up"}, 3, 600, 615, 20, 599},
        SeekCase{
            "LeftComesBack", {"--at", "3:key:up", "--at", "15:key:left"}, 15, 505, 520, 560, 800},
        SeekCase{
            "DownToTheStart", {"--at", "3:key:right", "--at", "15:key:down"}, 15, 0, 5, 100, 140},
        SeekCase{"MouseAtHalfWidth", {"--at", "3:click:0.5"}, 3, 400, 406, 20, 399}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerVideo, MouseSeekReportsWhereItGoes) {
    PlayerRun run = RunProbe({"--at", "3:click:0.25", "--at", "12:quit"}, {"-an", LongVideo()});
    ASSERT_EQ(run.child.status, 0);
    EXPECT_NE(run.child.err.find("Seek to 25% ( 0:00:20) of total duration ( 0:01:20)       \n"),
              std::string::npos)
        << run.child.err;
}

// "s" steps one picture and pauses; nothing more is shown after that.
TEST(PlayerVideo, FrameStepPausesAfterThePicture) {
    PlayerRun run = RunProbe({"--at", "5:key:s", "--quit-after-ms", "1500"}, {"-an", LongVideo()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_GE(run.pictures.size(), 6u);
    EXPECT_LE(run.pictures.size(), 9u);
}

TEST(PlayerVideo, PauseStopsThePictures) {
    PlayerRun run = RunProbe({"--at", "5:key:p", "--quit-after-ms", "1500"}, {"-an", LongVideo()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_LE(run.pictures.size(), 8u);
}

// Paused at the end of the input, the reader queues the end packet once.
TEST(PlayerVideo, EndOfInputWhilePausedDoesNotPileUpPackets) {
    PlayerRun run =
        RunProbe({"--at", "3:key:p", "--quit-after-ms", "1500"}, {"-an", "-t", "1", LongVideo()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const auto lines = LinesStartingWith(run.child.out, "exiting ");
    ASSERT_EQ(lines.size(), 1u);
    int videoq = -1;
    ASSERT_EQ(sscanf(lines[0].c_str(), "exiting status=%*d early=%*d late=%*d videoq=%d", &videoq),
              1);
    EXPECT_LE(videoq, 12) << lines[0];
}

// The program-stream subpicture (opaque near-white, 640x48 at y 512 of the
// 720x576 picture, from 0.5 s to 1.5 s) is blended into the picture.
TEST(PlayerVideo, BitmapSubtitleBlendedWhileItLasts) {
    // Window row 18 + 536 * 540 / 576 = 520 lies inside the rectangle.
    PlayerRun run =
        RunProbe({"--pixel", "5:360:520", "--pixel", "30:360:520", "--at", "30:quit"}, {Pal43()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const auto px = LinesStartingWith(run.child.out, "pixel ");
    ASSERT_EQ(px.size(), 2u);
    int r0, g0, b0, r1, g1, b1;
    ASSERT_EQ(sscanf(px[0].c_str(), "pixel %*d %*d %d %d %d", &r0, &g0, &b0), 3);
    ASSERT_EQ(sscanf(px[1].c_str(), "pixel %*d %*d %d %d %d", &r1, &g1, &b1), 3);
    EXPECT_LT(std::min({r0, g0, b0}), 100) << px[0];  // the quadrant colour before the cue
    EXPECT_GT(std::min({r1, g1, b1}), 200) << px[1];  // white during it
}

TEST(PlayerVideo, AudioWithoutVideoShowsTheSpectrum) {
    PlayerRun run = RunProbe({"--at-audio", "10:quit"}, {fixtures::Wav48k()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const auto lines = LinesStartingWith(run.child.out, "audio ");
    ASSERT_EQ(lines.size(), 10u);
    // The mode is chosen once the streams are open: a display before that
    // finds none (-1); from the first one that finds a mode on, it is the spectrum.
    size_t chosen = 0;
    while (chosen < lines.size() && lines[chosen].ends_with(" mode=-1")) ++chosen;
    ASSERT_LT(chosen, lines.size()) << "no mode chosen";
    for (size_t i = chosen; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(" mode=2")) << lines[i];
}

// "w" cycles spectrum -> video -> waves.
TEST(PlayerVideo, ShowModeKeyCycles) {
    PlayerRun run =
        RunProbe({"--at-audio", "3:key:w", "--at-audio", "3:key:w", "--at-audio", "8:quit"},
                 {fixtures::Wav48k()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const auto lines = LinesStartingWith(run.child.out, "audio ");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "audio 3 mode=2");
    EXPECT_EQ(lines[3], "audio 4 mode=1");
}

TEST(PlayerVideo, ExternalClockSyncPlaysPicturesAndSound) {
    PlayerRun run = RunProbe({}, {"-sync", "ext", "-autoexit", ShortAv()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_GE(run.pictures.size(), 30u);
    const long first = FirstAudible(run.audio);
    ASSERT_GE(first, 0);
    EXPECT_GE(run.audio.size() - first, static_cast<size_t>(1.5 * 48000 * 2));
}

}  // namespace
}  // namespace playerrun
