// Operations that must not hang or lose buffers, whatever the pools hold and
// whatever the decode thread is doing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "PlayerTestUtil.h"
#include "PoolCounts.h"

using namespace playertest;
using pooltest::FreeCount;

// Holds the current frame; lets go at the end of the scope at the latest (a
// failed check must not leave the presenter's video thread waiting for it).
class FrameHold {
public:
    explicit FrameHold(CFilePlayer* player) : m_player(player) {
        m_bHeld = m_player->LockCurrentFrame(nullptr, nullptr) != nullptr;
    }
    ~FrameHold() { Let(); }
    bool Held() const { return m_bHeld; }
    void Let() {
        if (m_bHeld) m_player->UnlockCurrentFrame();
        m_bHeld = false;
    }

private:
    CFilePlayer* m_player;
    bool m_bHeld = false;
};

// While the host holds the current frame, the presenter cannot hand frames
// over, every surface ends up queued and the decode thread waits for one.
// Pause, Play, Seek, Stop and Release still return.
TEST_F(PlayerTest, ControlsNeverHangWhileTheDecodeThreadWaitsForAFullPool) {
    ASSERT_TRUE(OpenPlayer(AvFlac(), Param(320, 240)));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetPos() > 0.1; }, 10000));
    FrameHold hold(m_player);
    ASSERT_TRUE(hold.Held());
    auto exhausted = [&] {
        return WaitUntil([&] { return FreeCount(m_player->SurfacePool()) == 0; }, 10000);
    };
    ASSERT_TRUE(exhausted()) << "the surfaces never ran out";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    RunBounded("Pause", 5000, [&] { EXPECT_EQ(m_player->Pause(), 0); });
    EXPECT_EQ(m_player->GetStatus(), 1);
    RunBounded("Play", 5000, [&] { EXPECT_EQ(m_player->Play(), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The seek hands its frame over on this thread, which holds the lock.
    RunBounded("Seek", 5000, [&] { EXPECT_GE(m_player->Seek(1.0), 0); });
    EXPECT_NEAR(m_player->GetPos(), 1.0, 1e-3);
    EXPECT_EQ(m_player->GetStatus(), 0);
    ASSERT_TRUE(exhausted()) << "the surfaces never ran out after the seek";
    RunBounded("Stop", 5000, [&] { EXPECT_EQ(m_player->Stop(false), 0); });
    RunBounded("Play", 5000, [&] { EXPECT_EQ(m_player->Play(), 0); });
    hold.Let();
    RunBounded("Release", 5000, [&] { EXPECT_EQ(m_player->Release(), 0); });
    EXPECT_EQ(m_player->GetStatus(), 2);
}

// Release ends decoding and presenting before the pools go: the frame on
// show stays readable (it outlives its pool) and is given back by the destructor.
TEST_F(PlayerTest, ReleaseWhilePlayingKeepsTheCurrentFrameIntact) {
    ASSERT_TRUE(OpenPlayer(AvFlac(), Param(320, 240)));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetPos() >= 0.5; }, 10000));
    RunBounded("Release", 5000, [&] { EXPECT_EQ(m_player->Release(), 0); });
    EXPECT_EQ(m_player->GetStatus(), 2);
    const double pos = m_player->GetPos();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_player->GetPos(), pos);  // nothing is released any more
    SVideoFormat f{};
    double t = -1;
    void* pixels = m_player->LockCurrentFrame(&f, &t);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(FrameIndexOf(pixels, f), static_cast<int>(std::lround(t * 25)));
    m_player->UnlockCurrentFrame();
    EXPECT_EQ(m_player->Release(), 0);
}

// Stream choices reach the decoder while the decode thread rests, and
// playback goes on after them.
TEST_F(PlayerTest, StreamChoicesWhilePlayingKeepPlaying) {
    ASSERT_TRUE(OpenPlayer(AvFlac(), Param(320, 240)));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetPos() >= 0.5; }, 10000));
    EXPECT_EQ(m_player->SetVideoStream(0), -1);
    EXPECT_EQ(m_player->SetAudioStream(0), 0);
    EXPECT_EQ(m_player->SetAudioStream(1), -1);
    EXPECT_EQ(m_player->SetSubtitleCodePage("UTF-8"), 0);
    const double pos = m_player->GetPos();
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetPos() >= pos + 0.5; }, 10000))
        << "playback stopped";
    ASSERT_TRUE(PlayToEnd());
    EXPECT_EQ(m_events.Count(FILEPLAYER_EVENT_END_OF_STREAM), 1);
}

TEST_F(PlayerTest, WindowCallsGoToThePresenter) {
    ASSERT_TRUE(Create(Param(320, 240)));
    EXPECT_EQ(m_player->SetVideoWindow(nullptr, 320, 240), -1);
    EXPECT_EQ(m_player->ResizeVideoWindow(320, 240), 0);
    EXPECT_EQ(m_player->ClearVideoWindow(), 0);
}

// A damaged file plays as far as it goes and ends with one event, at the end
// of the file or at a read error.
TEST_F(PlayerTest, ADamagedFilePlaysToItsEndAndReportsItOnce) {
    const std::string path = fixtures::BitFlippedCopy(AvFlac(), 7, 64);
    ASSERT_TRUE(OpenPlayer(path, Param(320, 240)));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(
        WaitUntil([&] { return !m_events.Codes().empty() && m_player->IsBufferEmpty(); }, 30000));
    ASSERT_GE(m_player->Seek(1.0), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_events.Codes().size() >= 2 && m_player->IsBufferEmpty(); },
                          30000));
    for (int code : m_events.Codes())
        EXPECT_TRUE(code == FILEPLAYER_EVENT_END_OF_STREAM || code == FILEPLAYER_EVENT_READ_ERROR)
            << code;
    EXPECT_EQ(m_events.Codes().size(), 2u);
    EXPECT_GT(m_player->GetPos(), 1.0);
}
