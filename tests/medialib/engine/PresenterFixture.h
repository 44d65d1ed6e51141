// A presenter playing into SDL's disk audio driver, with pools of blocks
// and small YUYV surfaces to push.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BufferPool.h"
#include "EngineTestUtil.h"
#include "MediaFormat.h"
#include "MediaLibrary.h"
#include "PoolCounts.h"
#include "VAPlayer.h"

namespace enginetest {

using Clock = std::chrono::steady_clock;

// Polls pred every millisecond. It returns true as soon as pred holds, and false once the deadline
// has passed.
inline bool WaitUntil(const std::function<bool()>& pred, int iTimeoutMs = 5000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(iTimeoutMs);
    while (!pred()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the frame callback saw: the frame's time and the clock at release.
struct Release {
    // dbFrameTime is the frame's time stamp; dbClock is the presenter's GetPos at the moment of
    // release.
    double dbFrameTime;
    double dbClock;
};

class PresenterTest : public ::testing::Test {
protected:
    // 32x16 YUYV surfaces have 64-byte lines, as set in Open.
    static constexpr int kSurfaceWidth = 32;
    static constexpr int kSurfaceHeight = 16;

    // 10 ms between audio callbacks makes disk audio run faster than real time.
    void SetUp() override { Open(10); }

    // Opens a fresh presenter whose audio callbacks come every iDelayMs.
    void Open(int iDelayMs) {
        // Tests may call Open again after SetUp, so the presenter made earlier is deleted first.
        delete m_pPlayer;
        m_pPlayer = nullptr;
        InitMediaLibrary();
        // This is set before CreateVAPlayer because it applies to the next audio device opened.
        SetDiskAudio(m_dir.File("audio.raw"), iDelayMs);
        SSamplesFormat sf = PlayerSamplesFormat();
        // The pools hold 60 blocks of 40 ms and 40 surfaces; tests compare FreeSamples and
        // FreeSurfaces against these counts.
        ASSERT_EQ(m_samples.Init(&sf, 60, 0), 0);
        SSurfaceFormat vf{kSurfaceWidth, kSurfaceHeight, kSurfaceWidth * 2, CF_YUYV422};
        ASSERT_EQ(m_surfaces.Init(&vf, 40, 0), 0);
        m_pPlayer = CreateVAPlayer();
        ASSERT_NE(m_pPlayer, nullptr);
    }

    void TearDown() override {
        delete m_pPlayer;
        m_pPlayer = nullptr;
    }

    int PushTagged(int iId, double dbTime, double dbVolume = 0.0, int nFrames = 1920) {
        CAudioSamples* b = WriteTaggedBlock(m_samples, iId, dbTime, nFrames);
        // -100 is kept apart from the presenter's own 0 and -1 results.
        if (!b) return -100;
        int r = m_pPlayer->PushAudioSamples(b, dbVolume);
        // The push leaves the caller's read and reference in place, so they are given back here.
        GiveBack(b);
        return r;
    }

    int PushFrame(double dbTime, uint8_t y = 81, uint8_t u = 90, uint8_t v = 240) {
        CVideoSurface* s = WriteSurface(m_surfaces, dbTime, y, u, v);
        if (!s) return -100;
        int r = m_pPlayer->PushVideoSurface(s);
        GiveBack(s);
        return r;
    }

    // Closes the device so that the disk file is complete, and reads it.
    std::vector<int16_t> Played() {
        m_pPlayer->Close();
        return ReadSamples(m_dir.File("audio.raw"));
    }

    void RecordReleases() { m_pPlayer->SetFrameCallback(&PresenterTest::OnFrame, this); }

    std::vector<Release> Releases() {
        std::lock_guard<std::mutex> lock(m_releaseMutex);
        return m_releases;
    }

    size_t ReleaseCount() {
        std::lock_guard<std::mutex> lock(m_releaseMutex);
        return m_releases.size();
    }

    uint64_t FreeSurfaces() { return pooltest::FreeCount(m_surfaces); }
    uint64_t FreeSamples() { return pooltest::FreeCount(m_samples); }

    // Runs on the presenter's thread; the mutex guards m_releases against the test thread reading
    // it at the same time.
    static void OnFrame(CVideoSurface* pSurface, void* pUser) {
        auto* self = static_cast<PresenterTest*>(pUser);
        SSurfaceDescription d;
        pSurface->LockDescription(&d);
        pSurface->UnlockDescription();
        // Reading the clock here ties each record to the position at release rather than to when
        // the test looks.
        double dbClock = self->m_pPlayer->GetPos();
        std::lock_guard<std::mutex> lock(self->m_releaseMutex);
        self->m_releases.push_back({d.dbTime, dbClock});
    }

    TempDir m_dir;
    CAudioSamplesManager m_samples;
    CVideoSurfaceManager m_surfaces;
    CVAPlayer* m_pPlayer = nullptr;
    std::mutex m_releaseMutex;
    std::vector<Release> m_releases;
};

}  // namespace enginetest
