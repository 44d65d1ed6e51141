// The current frame and the position: frames follow the audio clock one by
// one, Seek makes the frame shown at the position current, and files or
// players without audio or video play on the clock they have.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "PlayerTestUtil.h"

using namespace playertest;

namespace {

struct Look {
    double dbWall;  // seconds since the watch began
    double dbClockBefore;
    double dbTime;
    double dbClockAfter;
    int iIndex;         // -1 when the frame did not change since the last look
    double dbRunQueue;  // seconds the process's threads had waited for a core
};

// The time the threads of this process (those alive when it is made) have
// spent runnable but waiting for a core: the machine's delays, which the
// player's own sleeps do not count in.
class RunQueueWait {
public:
    RunQueueWait() {
        DIR* dir = opendir("/proc/self/task");
        if (!dir) return;
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/schedstat";
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) m_fds.push_back(fd);
        }
        closedir(dir);
    }
    ~RunQueueWait() {
        for (int fd : m_fds) close(fd);
    }
    double Seconds() const {
        double total = 0;
        for (int fd : m_fds) {
            char text[128] = {};
            if (pread(fd, text, sizeof(text) - 1, 0) <= 0) continue;
            unsigned long long onCpu = 0, waiting = 0;
            if (std::sscanf(text, "%llu %llu", &onCpu, &waiting) == 2) total += waiting / 1e9;
        }
        return total;
    }

private:
    std::vector<int> m_fds;
};

// Locks the current frame every 2 ms until the end of the file or until the
// frame of dbUntil is on show.
std::vector<Look> WatchFrames(CFilePlayerImpl* player, EventLog& events, double dbUntil,
                              int iTimeoutMs) {
    std::vector<Look> looks;
    double dbLast = -1;
    const RunQueueWait runQueue;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(iTimeoutMs);
    while (Clock::now() < deadline) {
        if (events.Count(FILEPLAYER_EVENT_END_OF_STREAM) > 0 && player->IsBufferEmpty()) break;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double before = player->GetAudioClock();
        SVideoFormat f{};
        double t = -1;
        void* pixels = player->LockCurrentFrame(&f, &t);
        if (pixels) {
            Look look{wall, before, t, player->GetAudioClock(), -1, runQueue.Seconds()};
            if (t != dbLast) look.iIndex = FrameIndexOf(pixels, f);
            player->UnlockCurrentFrame();
            dbLast = t;
            looks.push_back(look);
            if (t >= dbUntil) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return looks;
}

}  // namespace

// In real time: the host sees the first 100 frames in turn, each one the
// frame due at the audio clock (never early, at most one frame late). Frames
// released in bursts would each be on show for a moment only, and the host,
// looking every few milliseconds, would miss them. Lateness, misses and
// bursts count only where the machine let every thread of the process run:
// in the two frame times before a look, its threads waited less than 10 ms
// for a core in all.
TEST_F(PlayerTest, TheHostSeesEveryFrameInTurnAtTheAudioClock) {
    SetAudioDelay(40);
    ASSERT_TRUE(OpenPlayer(AvFlac(), Param(320, 240)));
    ASSERT_EQ(m_player->Play(), 0);
    const std::vector<Look> looks = WatchFrames(m_player, m_events, 3.96, 20000);
    ASSERT_FALSE(looks.empty());

    int nLate = 0;
    int nMissed = 0;    // frames never seen
    int nFleeting = 0;  // of those, frames between two looks less than 20 ms apart
    int nDelayed = 0;   // looks after the machine held the threads up
    int iIndex = -1;
    double dbPreviousTime = -1, dbPreviousWall = 0;
    size_t iWindow = 0;  // the first look of the two frame times before this one
    for (const Look& l : looks) {
        while (looks[iWindow].dbWall < l.dbWall - 0.08) ++iWindow;
        const bool bDelayed = l.dbRunQueue - looks[iWindow].dbRunQueue >= 0.01;
        nDelayed += bDelayed;
        EXPECT_GE(l.dbTime, dbPreviousTime) << "the position went back";
        EXPECT_LE(l.dbTime, l.dbClockAfter + 1e-6) << "frame shown before it was due";
        // A busy machine may delay the hand-over a little.
        if (l.dbTime < l.dbClockBefore - 0.04 - 0.015 && !bDelayed) ++nLate;
        if (l.iIndex >= 0) {
            EXPECT_EQ(l.iIndex, static_cast<int>(std::lround(l.dbTime * 25)))
                << "pixels of another frame";
            EXPECT_GT(l.iIndex, iIndex);
            const int skipped = bDelayed ? 0 : std::max(0, l.iIndex - iIndex - 1);
            nMissed += skipped;
            if (iIndex >= 0 && l.dbWall - dbPreviousWall < 0.02) nFleeting += skipped;
            iIndex = l.iIndex;
        }
        dbPreviousTime = l.dbTime;
        dbPreviousWall = l.dbWall;
    }
    EXPECT_GE(iIndex, 99);
    const std::string held = " (" + std::to_string(nDelayed) + " of " +
                             std::to_string(looks.size()) + " looks after the machine held us up)";
    EXPECT_LE(nFleeting, 2) << "frames on show for less than half their time" << held;
    EXPECT_LE(nMissed, 10) << "frames the host never saw" << held;
    EXPECT_LE(nLate, static_cast<int>(looks.size() / 10)) << "late looks" << held;
}

TEST_F(PlayerTest, SeekMakesTheFrameShownAtThePositionCurrentInEveryState) {
    ASSERT_TRUE(OpenPlayer(AvFlac(), Param(320, 240)));
    EXPECT_EQ(m_player->LockCurrentFrame(nullptr, nullptr), nullptr);

    testing::internal::CaptureStdout();
    int r = m_player->Seek(2.02);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(r, 0);
    EXPECT_NE(out.find("FilePlay Seek. Pos:2.020000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("FilePlay After Seek. Pos:2.000000\n"), std::string::npos) << out;
    EXPECT_EQ(m_player->GetStatus(), 2);
    EXPECT_NEAR(m_player->GetPos(), 2.0, 1e-3);
    SVideoFormat f{};
    double t = -1;
    void* pixels = m_player->LockCurrentFrame(&f, &t);
    ASSERT_NE(pixels, nullptr);
    EXPECT_NEAR(t, 2.0, 1e-3);
    EXPECT_EQ(f.iWidth, 320);
    EXPECT_EQ(f.iHeight, 240);
    EXPECT_EQ(f.iLineSize[0], 960);
    EXPECT_EQ(f.enumColorFormat, CF_RGB24);
    EXPECT_EQ(FrameIndexOf(pixels, f), 50);
    m_player->UnlockCurrentFrame();

    // Paused: the player stays paused on the new frame and plays on from it.
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetPos() >= 2.2; }, 10000));
    ASSERT_EQ(m_player->Pause(), 0);
    ASSERT_GE(m_player->Seek(1.0), 0);
    EXPECT_EQ(m_player->GetStatus(), 1);
    EXPECT_NEAR(m_player->GetPos(), 1.0, 1e-3);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_NEAR(m_player->GetPos(), 1.0, 1e-3);
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetPos() >= 1.2; }, 10000));
    pixels = m_player->LockCurrentFrame(&f, &t);
    ASSERT_NE(pixels, nullptr);
    EXPECT_LT(t, 2.0);
    EXPECT_EQ(FrameIndexOf(pixels, f), static_cast<int>(std::lround(t * 25)));
    m_player->UnlockCurrentFrame();

    // Past the end: the last frame is the one on show.
    ASSERT_GE(m_player->Seek(10.0), 0);
    pixels = m_player->LockCurrentFrame(&f, &t);
    ASSERT_NE(pixels, nullptr);
    EXPECT_NEAR(t, 7.96, 1e-3);
    EXPECT_EQ(FrameIndexOf(pixels, f), 199);
    m_player->UnlockCurrentFrame();
}

TEST_F(PlayerTest, LockCurrentFrameWithoutAFrameTakesNoLock) {
    ASSERT_TRUE(OpenPlayer(AvFlac(), Param(320, 240)));
    ASSERT_EQ(m_player->LockCurrentFrame(nullptr, nullptr), nullptr);
    // A frame lock left taken would block the seek's frame hand-over.
    RunBounded("Seek on another thread", 10000, [&] {
        std::thread other([&] { m_player->Seek(0.5); });
        other.join();
    });
    EXPECT_NE(m_player->LockCurrentFrame(nullptr, nullptr), nullptr);
    m_player->UnlockCurrentFrame();
}

struct ClockCase {
    const char* name;
    std::string (*file)();
    bool bVideo, bAudio;
    bool bFrames;   // the host gets frames
    bool bAudible;  // the device plays sound
    double dbEnd;   // GetPos at the end
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class PlayerClockTest : public PlayerTest, public testing::WithParamInterface<ClockCase> {};

// Without audio the presenter's silent clock paces the frames; without video
// the position is the audio clock.
TEST_P(PlayerClockTest, PlaysToTheEndOnTheClockItHas) {
    const ClockCase& c = GetParam();
    ASSERT_TRUE(OpenPlayer(c.file(), Param(320, 240, CF_RGB24, c.bVideo, c.bAudio)));
    ASSERT_EQ(m_player->Play(), 0);
    double dbLast = 0;
    bool bFrames = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            double pos = m_player->GetPos();
            EXPECT_GE(pos, dbLast) << "the position went back";
            dbLast = pos;
            if (!c.bFrames) {
                EXPECT_NEAR(pos, m_player->GetAudioClock(), 0.04 + 1e-9);
            }
            SVideoFormat f{};
            double t = -1;
            void* pixels = m_player->LockCurrentFrame(&f, &t);
            if (pixels) {
                bFrames = true;
                EXPECT_EQ(FrameIndexOf(pixels, f), static_cast<int>(std::lround(t * 25)));
                m_player->UnlockCurrentFrame();
            }
            return m_events.Count(FILEPLAYER_EVENT_END_OF_STREAM) > 0 && m_player->IsBufferEmpty();
        },
        20000));
    EXPECT_EQ(bFrames, c.bFrames);
    EXPECT_NEAR(m_player->GetPos(), c.dbEnd, 0.05);
    EXPECT_EQ(m_events.Count(FILEPLAYER_EVENT_END_OF_STREAM), 1);
    EXPECT_EQ(AudibleChunks(Played(), 2).empty(), !c.bAudible);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PlayerClockTest,
    testing::Values(ClockCase{"FileWithoutAudio", &fixtures::VideoOnlyMp4, true, true, true, false,
                              3.96},
                    ClockCase{"AudioDisabled", &AvFlac, true, false, true, false, 7.96},
                    ClockCase{"FileWithoutVideo", &fixtures::Wav48k, true, true, false, true, 4.0},
                    ClockCase{"VideoDisabled", &AvFlac, false, true, false, true, 8.0}),
    [](const testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// Audio that ends after 0.5 s of a 5 s video: the clock has no block to
// follow, the surfaces fill up, and yet the frames go on to the end.
TEST_F(PlayerTest, VideoPlaysOnToTheEndAfterTheAudioHasEnded) {
    ASSERT_TRUE(OpenPlayer(ShortAudio(), Param(320, 240)));
    ASSERT_TRUE(PlayToEnd(30000));
    EXPECT_EQ(m_events.Count(FILEPLAYER_EVENT_END_OF_STREAM), 1);
    SVideoFormat f{};
    double t = -1;
    void* pixels = m_player->LockCurrentFrame(&f, &t);
    ASSERT_NE(pixels, nullptr);
    EXPECT_NEAR(t, 4.96, 1e-3);
    EXPECT_EQ(FrameIndexOf(pixels, f), 124);
    m_player->UnlockCurrentFrame();
}
