// Open, play, seek, pause, stop and release cycles, and host calls racing the
// decode thread. No timing checks: these also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <string>
#include <thread>

#include "PlayerTestUtil.h"

#ifndef PLAYER_CYCLES
#define PLAYER_CYCLES 100
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLAYER_SANITIZED 1
#else
#define PLAYER_SANITIZED 0
#endif

using namespace playertest;

namespace {

constexpr int kWaitMs = 20000;

void Cycle(CFilePlayerImpl* player, const std::string& path, int i) {
    ASSERT_EQ(player->Open(path.c_str(), nullptr), 0);
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return player->GetPos() > 0.0; }, kWaitMs));
    ASSERT_GE(player->Seek(0.5 + 0.04 * (i % 50)), 0);
    if (i % 2) {
        ASSERT_EQ(player->Pause(), 0);
        ASSERT_EQ(player->Play(), 0);
    }
    if (i % 3 == 0) {
        ASSERT_EQ(player->Stop(false), 0);
    }
    void* pixels = player->LockCurrentFrame(nullptr, nullptr);
    ASSERT_NE(pixels, nullptr);
    player->UnlockCurrentFrame();
    ASSERT_EQ(player->Release(), 0);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

}  // namespace

// Every cycle gives back what it took: LeakSanitizer checks at exit in the
// sanitizer builds, the heap in use is compared otherwise.
TEST_F(PlayerTest, OpenPlaySeekPauseStopReleaseCyclesLeakNothing) {
    const std::string path = AvFlac();
    ASSERT_TRUE(Create(Param(160, 120)));
    Cycle(m_player, path, 0);  // first-use allocations of the libraries
    const size_t before = HeapInUse();
    for (int i = 1; i <= PLAYER_CYCLES && !HasFatalFailure(); ++i) {
        if (i % 10 == 0) {
            delete m_player;
            m_player = nullptr;
            ASSERT_TRUE(Create(Param(160, 120)));
        }
        Cycle(m_player, path, i);
    }
    delete m_player;
    m_player = nullptr;
    if (!PLAYER_SANITIZED) {
        const size_t after = HeapInUse();
        // One cycle's pools alone are about 8.5 MB.
        EXPECT_LT(after, before + 2 * 1024 * 1024) << "heap in use " << before << " -> " << after;
    }
}

// The host keeps seeking, pausing, polling and drawing while the decode
// thread, the presenter's video thread and SDL's audio thread run.
TEST_F(PlayerTest, HostCallsRaceTheWorkerThreadsSafely) {
    const std::string path = AvFlac();
    ASSERT_TRUE(OpenPlayer(path, Param(320, 240)));
    ASSERT_EQ(m_player->Play(), 0);
    for (int i = 0; i < 20; ++i) {
        SVideoFormat f{};
        double t = -1;
        void* pixels = m_player->LockCurrentFrame(&f, &t);
        if (pixels) {
            // Reading the pixels races nothing: the frame is complete and
            // no writer has it.
            EXPECT_EQ(FrameIndexOf(pixels, f), static_cast<int>(std::lround(t * 25)));
            m_player->UnlockCurrentFrame();
        }
        m_player->IsBufferEmpty();
        m_player->GetAudioClock();
        m_player->GetPos();
        m_player->GetStatus();
        switch (i % 5) {
        case 0:
            ASSERT_GE(m_player->Seek(0.2 * (i % 17)), 0);
            break;
        case 1:
            ASSERT_EQ(m_player->Pause(), 0);
            break;
        case 2:
            ASSERT_EQ(m_player->Play(), 0);
            break;
        case 3:
            ASSERT_EQ(m_player->SetAudioStream(0), 0);
            break;
        case 4:
            ASSERT_EQ(m_player->SetVolume(-3.0 * (i % 3)), 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(m_player->Seek(3.5), 0);
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(
        WaitUntil([&] { return m_events.Count(FILEPLAYER_EVENT_END_OF_STREAM) > 0; }, kWaitMs));
    EXPECT_EQ(m_player->Release(), 0);
    EXPECT_EQ(m_events.Count(FILEPLAYER_EVENT_READ_ERROR), 0);
}
