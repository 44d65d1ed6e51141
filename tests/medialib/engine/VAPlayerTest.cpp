/*
 * Tests the presenter CVAPlayer against SDL's disk audio driver. Tagged blocks and YUYV frames are
 * pushed through the fixture, the played bytes are read back from the disk file, and they are
 * split into per-block runs. Frame releases are recorded together with the clock value seen at
 * release. The clock moves to the end of each played block, or in 40 ms silent steps without
 * audio, and frames are released when it reaches them. The cases cover opening, refusal while
 * stopped, pause and stop with and without draining, gains and clipping, padding of short blocks,
 * the VU meter, pushes racing Stop, shutdown with full queues, and fill requests of odd lengths.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <cmath>
#include <thread>

#include "AudioApi.h"
#include "PresenterFixture.h"
#include "VAPlayerImpl.h"

using namespace enginetest;

namespace {

// Frames per block: 40 ms at 48 kHz, matching the fixture's pool.
constexpr int kBlock = 1920;
constexpr double kEps = 1e-9;

// Splits the audible frames of tagged blocks into (id, frame count) runs and
// checks that every frame of a run follows its predecessor.
std::vector<std::pair<int, int>> BlockRuns(const std::vector<std::pair<int16_t, int16_t>>& frames) {
    std::vector<std::pair<int, int>> runs;
    for (const auto& [left, right] : frames) {
        // The left channel holds id + 1, so subtracting 1 gives the block's id.
        int id = left - 1;
        // A run also ends after 1920 frames, so two consecutive full blocks with the same id count
        // as two runs.
        if (runs.empty() || runs.back().first != id || runs.back().second == kBlock)
            runs.push_back({id, 0});
        // The right channel holds frame + 1, so within a run it must count 1, 2, 3 and onward.
        EXPECT_EQ(right, runs.back().second + 1) << "block " << id << " frame out of order";
        ++runs.back().second;
    }
    return runs;
}

TEST(PresenterFactory, NeedsTheLibrary) {
    // Without the library, the factory returns null.
    UninitMediaLibrary();
    EXPECT_EQ(CreateVAPlayer(), nullptr);
    InitMediaLibrary();
    CVAPlayer* p = CreateVAPlayer();
    EXPECT_NE(p, nullptr);
    delete p;
}

TEST_F(PresenterTest, OpenAudioChecksChannelsAndOpensASilentStereoOutputWithoutAudio) {
    EXPECT_EQ(m_pPlayer->Play(), -1);  // nothing open yet
    // Three channels with audio output on are refused.
    EXPECT_EQ(m_pPlayer->OpenAudio(true, 3, 44100), -1);
    EXPECT_EQ(m_pPlayer->Play(), -1);
    // Without audio any channel count is accepted and the output opens as silent stereo.
    ASSERT_EQ(m_pPlayer->OpenAudio(false, 6, 22050), 0);
    EXPECT_EQ(m_pPlayer->OpenAudio(true, 1, 8000), 0);  // already open: unchanged
    ASSERT_EQ(m_pPlayer->Play(), 0);
    // 0.2 s is five silent 40 ms blocks.
    ASSERT_TRUE(WaitUntil([&] { return m_pPlayer->GetPos() >= 0.2 - kEps; }));
    double pos = m_pPlayer->GetPos();
    // The silent clock moves in whole 40 ms blocks.
    EXPECT_NEAR(pos / 0.04, std::round(pos / 0.04), 1e-6);
    std::vector<int16_t> played = Played();
    // 2 channels, 1920 frames of 16-bit samples per callback, all silent.
    EXPECT_GT(played.size(), 0u);
    EXPECT_EQ(played.size() % (2 * kBlock), 0u);
    EXPECT_TRUE(AudibleFrames(played).empty());
}

TEST_F(PresenterTest, PushWhileStoppedIsRefusedAndTakesNothing) {
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    CVideoSurface* s = WriteSurface(m_surfaces, 1.0, 16, 128, 128);
    CAudioSamples* b = WriteTaggedBlock(m_samples, 0, 1.0);
    // Before Play, pushes are refused. The checks show the buffers' read counts and references are
    // untouched and nothing was queued.
    EXPECT_EQ(m_pPlayer->PushVideoSurface(s), -1);
    EXPECT_EQ(m_pPlayer->PushAudioSamples(b, 0.0), -1);
    uint64_t n = 0;
    s->GetReadCount(&n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(s->GetRef(), 2);
    b->GetReadCount(&n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(b->GetRef(), 2);
    uint64_t v = 9, a = 9;
    m_pPlayer->GetQueueSizes(&v, &a);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(a, 0u);
    GiveBack(s);
    GiveBack(b);
}

TEST_F(PresenterTest, PlayedBytesAreThePushedBlocksWithoutGapOrRepeatAcrossPause) {
    constexpr int kBlocks = 30;
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    ASSERT_EQ(m_pPlayer->Play(), 0);
    for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(PushTagged(i, 1.0 + 0.04 * i), 0);

    // 1.32 s is the end of block 7 (1.28 + 0.04), so the first eight blocks have played.
    ASSERT_TRUE(WaitUntil([&] { return m_pPlayer->GetPos() >= 1.0 + 0.04 * 8 - kEps; }));
    ASSERT_EQ(m_pPlayer->Pause(), 0);
    double paused = m_pPlayer->GetPos();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_pPlayer->GetPos(), paused);  // the clock rests while paused
    uint64_t v = 0, a = 0;
    m_pPlayer->GetQueueSizes(&v, &a);
    EXPECT_GT(a, 0u);  // the queue was kept
    ASSERT_EQ(m_pPlayer->Play(), 0);
    // After Play resumes, draining plays every remaining block before returning.
    ASSERT_EQ(m_pPlayer->Stop(true, nullptr), 0);  // drains

    auto runs = BlockRuns(AudibleFrames(Played()));
    // Every block from 0 to 29 appears once, in order and whole, so the pause lost, repeated or
    // split nothing.
    ASSERT_EQ(runs.size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) {
        EXPECT_EQ(runs[i].first, i);
        EXPECT_EQ(runs[i].second, kBlock);
    }
}

TEST_F(PresenterTest, StopFlushesTheQueueAndOnlyNewBlocksPlayAfterIt) {
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    ASSERT_EQ(m_pPlayer->Play(), 0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(PushTagged(i, 1.0 + 0.04 * i), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_pPlayer->GetPos() >= 1.0 + 0.04 * 3 - kEps; }));
    double pos = -1;
    // Stops without draining; pos reports the clock at the stop, which is at least the 1.12 s
    // waited for.
    ASSERT_EQ(m_pPlayer->Stop(false, &pos), 0);
    EXPECT_GE(pos, 1.12 - kEps);
    uint64_t v = 9, a = 9;
    m_pPlayer->GetQueueSizes(&v, &a);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(FreeSamples(), 60u);  // queue and last played block given back

    ASSERT_EQ(m_pPlayer->Play(), 0);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(PushTagged(100 + i, 5.0 + 0.04 * i), 0);
    ASSERT_EQ(m_pPlayer->Stop(true, &pos), 0);
    // Five blocks starting at 5.0 s end at 5.0 + 5 * 0.04 = 5.2 s.
    EXPECT_NEAR(pos, 5.2, kEps);

    auto runs = BlockRuns(AudibleFrames(Played()));
    // Blocks 0 to 2 must have played, since the clock had reached 1.12 s, their end; the 5 new
    // blocks come after them.
    ASSERT_GE(runs.size(), 5u + 3u);
    size_t nOld = runs.size() - 5;
    EXPECT_LT(nOld, 40u);
    for (size_t i = 0; i < nOld; ++i) EXPECT_EQ(runs[i].first, static_cast<int>(i));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(runs[nOld + i].first, 100 + i);
    for (const auto& r : runs) EXPECT_EQ(r.second, kBlock) << "block " << r.first << " cut";
}

struct VolumeCase {
    const char* name;
    double dbBlock;
    double dbMaster;
    int16_t in;
    int16_t expected;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << Identifier(c.name); }

class PresenterVolume : public PresenterTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(PresenterVolume, GainOfBlockAndMasterVolumeWithClipping) {
    const VolumeCase& c = GetParam();
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    m_pPlayer->SetVolume(c.dbMaster);
    ASSERT_EQ(m_pPlayer->Play(), 0);
    // Every sample of both channels is c.in, so every output sample must equal c.expected.
    CAudioSamples* b = WriteBlock(m_samples, 1.0, kBlock, 2, 16, [&](int, int) { return c.in; });
    ASSERT_EQ(m_pPlayer->PushAudioSamples(b, c.dbBlock), 0);
    GiveBack(b);
    m_pPlayer->Stop(true, nullptr);
    auto frames = AudibleFrames(Played());
    ASSERT_EQ(frames.size(), static_cast<size_t>(kBlock)) << c.name;
    for (const auto& [l, r] : frames) {
        ASSERT_EQ(l, c.expected) << c.name;
        ASSERT_EQ(r, c.expected) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gains, PresenterVolume,
    ::testing::Values(VolumeCase{"master -6 dB", 0.0, -6.0, 32767, 16422},
                      VolumeCase{"block and master add up", -3.0, -3.0, 32767, 16422},
                      VolumeCase{"+6 dB clips high", 0.0, 6.0, 20000, 32767},
                      VolumeCase{"+6 dB clips low", 6.0, 0.0, -20000, -32768},
                      VolumeCase{"near unity copies", 0.0, -0.005, 12345, 12345},
                      VolumeCase{"just past unity scales", 0.0, -0.01, 12345, 12330}));

TEST_F(PresenterTest, EarlyBlocksAreSilentAndShortBlocksArePaddedToFortyMilliseconds) {
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    ASSERT_EQ(m_pPlayer->Play(), 0);
    // The blocks stamped 0 and 0.04 s must leave nothing audible, as the last check confirms.
    ASSERT_EQ(PushTagged(0, 0.0), 0);
    ASSERT_EQ(PushTagged(1, 0.04), 0);
    // A 1000-frame block, padded with 920 silent frames to fill a whole 40 ms slot.
    ASSERT_EQ(PushTagged(2, 0.05, 0.0, 1000), 0);
    ASSERT_EQ(PushTagged(3, 0.09), 0);
    double pos = 0;
    m_pPlayer->Stop(true, &pos);
    // The last block starts at 0.09 s, so after draining the clock ends at 0.13 s.
    EXPECT_NEAR(pos, 0.13, kEps);
    std::vector<int16_t> played = Played();

    size_t first = 0;
    while (first + 1 < played.size() && played[first] == 0 && played[first + 1] == 0) first += 2;
    ASSERT_LT(first, played.size());
    using Frame = std::pair<int16_t, int16_t>;
    auto frameAt = [&](size_t k) {
        return Frame(played[first + 2 * k], played[first + 2 * k + 1]);
    };
    ASSERT_GE(played.size(), first + 2 * (1000 + 920 + kBlock));
    // Block 2 has id 2, so its left channel holds 3.
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(frameAt(k), Frame(3, k + 1)) << k;
    for (int k = 1000; k < kBlock; ++k) ASSERT_EQ(frameAt(k), Frame(0, 0)) << k;
    // Block 3 follows straight after the padded slot, at frame 1920.
    for (int k = 0; k < kBlock; ++k) ASSERT_EQ(frameAt(kBlock + k), Frame(4, k + 1)) << k;
    auto runs = BlockRuns(AudibleFrames(played));
    EXPECT_EQ(runs.size(), 2u);  // nothing of the blocks stamped 0 and 0.04 s
}

TEST_F(PresenterTest, AudioClockIsTheEndOfTheLastPlayedBlock) {
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    ASSERT_EQ(m_pPlayer->Play(), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(PushTagged(i, 5.0 + 0.04 * i), 0);
    std::vector<double> seen;
    WaitUntil([&] {
        double p = m_pPlayer->GetPos();
        // Records each distinct clock value seen while polling.
        if (seen.empty() || seen.back() != p) seen.push_back(p);
        return p >= 5.8 - kEps;
    });
    for (size_t i = 0; i < seen.size(); ++i) {
        double p = seen[i];
        // 0 is the clock value before any block has played.
        if (p == 0.0) continue;
        // The first block, stamped 5.0 s, ends at 5.04 s, so every later value must be 5.04 plus a
        // whole number of 40 ms steps.
        double k = (p - 5.04) / 0.04;
        EXPECT_NEAR(k, std::round(k), 1e-6) << p;
        EXPECT_GE(k, -1e-6);
        if (i > 0) {
            EXPECT_GT(p, seen[i - 1]);
        }
    }
    EXPECT_GE(seen.size(), 10u);  // it moved block by block
    double pos = 0;
    m_pPlayer->Stop(true, &pos);
    EXPECT_NEAR(pos, 5.8, kEps);
    // SetPos replaces the clock value, and GetPos reads it back unchanged.
    m_pPlayer->SetPos(9.5);
    EXPECT_EQ(m_pPlayer->GetPos(), 9.5);
}

TEST_F(PresenterTest, SilentClockReleasesFramesWhenItReachesThem) {
    // 40 ms callbacks are the real pace of 1920 frames at 48 kHz.
    Open(40);
    ASSERT_EQ(m_pPlayer->OpenAudio(false, 2, 48000), 0);
    RecordReleases();
    ASSERT_EQ(m_pPlayer->Play(), 0);
    ASSERT_EQ(PushFrame(0.2), 0);
    ASSERT_EQ(PushFrame(0.4), 0);
    // The push returns 0, but with no audio output the block is not queued, as the zero queue size
    // shows.
    ASSERT_EQ(PushTagged(0, 0.2), 0);  // no audio output: not queued
    uint64_t v = 0, a = 9;
    m_pPlayer->GetQueueSizes(&v, &a);
    EXPECT_EQ(a, 0u);
    ASSERT_TRUE(WaitUntil([&] { return ReleaseCount() == 2; }));
    for (const Release& r : Releases()) {
        EXPECT_GE(r.dbClock, r.dbFrameTime - 1e-6) << "released before the clock reached it";
        // Releases fall on the silent clock's 40 ms grid.
        EXPECT_NEAR(r.dbClock / 0.04, std::round(r.dbClock / 0.04), 1e-6);
    }
}

TEST_F(PresenterTest, FramesAt25FpsAreReleasedOneByOneByTheAudioClock) {
    Open(40);  // real pace
    constexpr int kFrames = 25;
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    RecordReleases();
    ASSERT_EQ(m_pPlayer->Play(), 0);
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(PushFrame(2.0 + 0.04 * i), 0);
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(PushTagged(i, 2.0 + 0.04 * i), 0);
    ASSERT_TRUE(WaitUntil([&] { return ReleaseCount() == kFrames; }, 10000));

    std::vector<Release> rel = Releases();
    int nOffBeat = 0;
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rel[i].dbFrameTime, 2.0 + 0.04 * i, kEps);
        EXPECT_GE(rel[i].dbClock, rel[i].dbFrameTime - 1e-6)
            << "released before the clock reached it";
        // The first block makes two frames due at once; after that every
        // clock step releases exactly one, within that step. The clock is
        // read in the callback, so a thread the machine held up for a
        // whole block may miss now and then; a 100 ms poll misses most steps.
        const bool bLate = rel[i].dbClock > rel[i].dbFrameTime + 0.04 + 1e-6;
        // A burst is a release at the same clock value as the frame before. The check starts at i
        // = 2 because frame 1 shares the first block with frame 0.
        const bool bBurst = i >= 2 && rel[i].dbClock <= rel[i - 1].dbClock + 1e-6;
        if (bLate || bBurst) ++nOffBeat;
    }
    EXPECT_LE(nOffBeat, 3) << "frames were released late or in bursts";
}

TEST_F(PresenterTest, VUMeterMeasuresTheLastPlayedBlock) {
    int levels[VU_LEVEL_COUNT];
    // 5 is a marker; the check below shows GetVUMeter leaves the channel count untouched when
    // nothing is open.
    std::fill(std::begin(levels), std::end(levels), 5);
    m_pPlayer->GetVUMeter(levels);
    EXPECT_EQ(levels[VU_CHANNELS], 5);
    EXPECT_EQ(levels[VU_MEAN_DB], -120);
    EXPECT_EQ(levels[VU_PEAK], 0);

    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    ASSERT_EQ(m_pPlayer->Play(), 0);
    CAudioSamples* b =
        WriteBlock(m_samples, 1.0, kBlock, 2, 16, [](int, int c) { return c == 0 ? 16384 : 0; });
    ASSERT_EQ(m_pPlayer->PushAudioSamples(b, 0.0), 0);
    GiveBack(b);
    ASSERT_TRUE(WaitUntil([&] { return m_pPlayer->GetPos() >= 1.04 - kEps; }));
    m_pPlayer->Pause();
    m_pPlayer->GetVUMeter(levels);
    EXPECT_EQ(levels[VU_CHANNELS], 2);
    // Every left sample is 16384, so its mean level is 16384.
    EXPECT_EQ(levels[VU_MEAN + 0], 16384);
    // Half of full scale is 20 * log10(0.5) ≈ -6.02 dB, reported as -6.
    EXPECT_EQ(levels[VU_PEAK_DB + 0], -6);
    EXPECT_EQ(levels[VU_MEAN + 1], 0);
    m_pPlayer->Stop(false, nullptr);
    EXPECT_EQ(FreeSamples(), 60u);
    m_pPlayer->GetVUMeter(levels);  // the block went back with Stop
    EXPECT_EQ(levels[VU_MEAN + 0], 0);
}

TEST_F(PresenterTest, PushesRacingStopNeverLandBehindTheFlush) {
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    RecordReleases();
    std::atomic<bool> bDone{false};
    std::thread pusher([&] {
        int i = 0;
        while (!bDone.load()) {
            CVideoSurface* s = nullptr;
            if (m_surfaces.GetItem(&s, false) == 0) {
                s->SignalWriteCompletion();
                m_pPlayer->PushVideoSurface(s);  // far ahead of the clock: stays queued
                GiveBack(s);
            }
            CAudioSamples* b = nullptr;
            if (m_samples.GetItem(&b, false) == 0) {
                SSamplesDescription d;
                b->LockDescription(&d);
                b->UnlockDescription();
                // Time stamps from 1000 s on are never reached by the clock in this test, so these
                // blocks stay queued until Stop.
                d.dbTime = 1000.0 + i;
                b->SetDescription(&d);
                b->SignalWriteCompletion();
                m_pPlayer->PushAudioSamples(b, 0.0);
                GiveBack(b);
            }
            ++i;
        }
    });
    int nStale = 0;
    for (int cycle = 0; cycle < 150; ++cycle) {
        ASSERT_EQ(m_pPlayer->Play(), 0);
        // The wait varies from 500 to 1203 µs over each 20 cycles, so Stop lands at different
        // points of a push.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 37 * (cycle % 20)));
        // Every third cycle stops from pause rather than from play.
        if (cycle % 3 == 0) m_pPlayer->Pause();
        ASSERT_EQ(m_pPlayer->Stop(false, nullptr), 0);
        uint64_t v = 0, a = 0;
        m_pPlayer->GetQueueSizes(&v, &a);
        // Any push accepted after Stop had emptied the queues shows up here.
        if (v != 0 || a != 0) ++nStale;
    }
    bDone = true;
    pusher.join();
    EXPECT_EQ(nStale, 0) << "a push landed after Stop emptied the queues";
    m_pPlayer->Close();
    EXPECT_EQ(FreeSurfaces(), 40u);
    EXPECT_EQ(FreeSamples(), 60u);
}

TEST_F(PresenterTest, PauseStopAndCloseNeverHangWhateverIsQueued) {
    ASSERT_EQ(m_pPlayer->OpenAudio(true, 2, 48000), 0);
    RecordReleases();
    ASSERT_EQ(m_pPlayer->Play(), 0);
    // Every surface and every block of the pools ends up in the presenter;
    // the frames are never due.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(PushFrame(1000.0 + i), 0);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(PushTagged(i, 500.0 + 0.04 * i), 0);
    // The presenter now holds all 40 surfaces.
    EXPECT_EQ(FreeSurfaces(), 0u);
    CVideoSurface* none = nullptr;
    // The pool is empty, so a 20 ms wait for a surface must time out.
    EXPECT_EQ(m_surfaces.GetItem(&none, true, 20), QB_WAIT_TIMEOUT);

    auto t0 = Clock::now();
    EXPECT_EQ(m_pPlayer->Pause(), 0);
    EXPECT_EQ(m_pPlayer->Play(), 0);
    EXPECT_EQ(m_pPlayer->Pause(), 0);
    EXPECT_EQ(m_pPlayer->Stop(true, nullptr), 0);  // paused: nothing to drain
    // The whole sequence must finish within two seconds; a hang fails this check.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(FreeSurfaces(), 40u);
    EXPECT_EQ(FreeSamples(), 60u);
    // The frames were never due, so none was released.
    EXPECT_EQ(ReleaseCount(), 0u);

    // Again, left to the destructor this time.
    ASSERT_EQ(m_pPlayer->Play(), 0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(PushFrame(1000.0 + i), 0);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(PushTagged(i, 500.0 + 0.04 * i), 0);
    // Deleting the presenter with full queues must still give every buffer back.
    delete m_pPlayer;
    m_pPlayer = nullptr;
    EXPECT_EQ(FreeSurfaces(), 40u);
    EXPECT_EQ(FreeSamples(), 60u);
}

TEST_F(PresenterTest, CloseEndsTheVideoThreadAndOpenStartsOver) {
    RecordReleases();  // the video thread runs before any audio is open
    ASSERT_EQ(m_pPlayer->Close(), 0);
    EXPECT_EQ(PushFrame(0.0), -1);  // stopped

    ASSERT_EQ(m_pPlayer->OpenAudio(false, 2, 48000), 0);
    RecordReleases();
    ASSERT_EQ(m_pPlayer->Play(), 0);
    ASSERT_EQ(PushFrame(0.08), 0);
    // The silent clock releases the frame at 0.08 s after two steps.
    ASSERT_TRUE(WaitUntil([&] { return ReleaseCount() == 1; }));
    // The frames at 0.5 and 0.6 s are still queued when Close runs.
    ASSERT_EQ(PushFrame(0.5), 0);
    ASSERT_EQ(PushFrame(0.6), 0);
    m_pPlayer->Close();
    size_t n = ReleaseCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(ReleaseCount(), n);  // no callback after Close
    // Close resets the clock to 0.
    EXPECT_EQ(m_pPlayer->GetPos(), 0.0);
    EXPECT_EQ(FreeSurfaces(), 40u);
}

// SDL normally asks for exactly one block; any other length is filled
// completely, carrying the rest of a block over to the next call.
TEST_F(PresenterTest, CallbackFillsExactlyTheLengthAskedForWhateverItIs) {
    // FillAudio is reached only through the implementation class.
    auto* impl = static_cast<CVAPlayerImpl*>(m_pPlayer);
    ASSERT_EQ(impl->OpenAudio(true, 2, 48000), 0);
    ASSERT_EQ(impl->Play(), 0);
    ASSERT_EQ(impl->Pause(), 0);  // SDL's own thread stays out; the test calls back itself
    ASSERT_EQ(PushTagged(0, 1.0), 0);
    ASSERT_EQ(PushTagged(1, 1.04, 0.0, 1500), 0);

    std::vector<int16_t> out;
    for (int len : {1000, 3, 7680, 10002, 6, 4000}) {
        // 16 guard bytes of 0xAB after the requested length catch any write past it.
        std::vector<uint8_t> buf(len + 16, 0xAB);
        impl->FillAudio(buf.data(), len);
        for (int i = len; i < len + 16; ++i) ASSERT_EQ(buf[i], 0xAB) << "wrote past " << len;
        // The bytes of an incomplete 4-byte stereo frame at the end must be zero.
        if (len % 4) {
            for (int i = len - len % 4; i < len; ++i)
                EXPECT_EQ(buf[i], 0) << "partial frame not silent";
        }
        // Only whole frames are kept: len / 4 frames of two samples each.
        size_t n = static_cast<size_t>(len / 4) * 2;
        out.insert(out.end(), reinterpret_cast<int16_t*>(buf.data()),
                   reinterpret_cast<int16_t*>(buf.data()) + n);
    }
    // 1000/4 + 0 + 1920 + 2500 + 1 + 1000 frames asked for, 5671 in all.
    ASSERT_EQ(out.size(), 2u * 5671);
    for (int k = 0; k < kBlock; ++k) {
        ASSERT_EQ(out[2 * k], 1);
        ASSERT_EQ(out[2 * k + 1], k + 1);
    }
    // The second block's 1500 frames, with left channel 2, follow straight after the first block's
    // 1920.
    for (int k = 0; k < 1500; ++k) {
        ASSERT_EQ(out[2 * (kBlock + k)], 2);
        ASSERT_EQ(out[2 * (kBlock + k) + 1], k + 1);
    }
    // After both blocks, the 420 padding frames of the second slot and everything after them are
    // silent.
    for (size_t i = 2 * (kBlock + 1500); i < out.size(); ++i) ASSERT_EQ(out[i], 0);
    EXPECT_NEAR(impl->GetPos(), 1.08, kEps);  // the second block's whole slot was played
    impl->Stop(false, nullptr);
}

// Whole lives of presenters with everything moving: under the sanitizers
// these cycles must show no race and leave nothing behind.
TEST_F(PresenterTest, CreatePlayPauseStopCloseCyclesGiveEverythingBack) {
    for (int cycle = 0; cycle < 12; ++cycle) {
        SCOPED_TRACE(cycle);
        delete m_pPlayer;
        m_pPlayer = CreateVAPlayer();
        ASSERT_NE(m_pPlayer, nullptr);
        // Every third cycle opens without audio output.
        const bool bAudio = cycle % 3 != 2;
        ASSERT_EQ(m_pPlayer->OpenAudio(bAudio, 2, 48000), 0);
        RecordReleases();
        ASSERT_EQ(m_pPlayer->Play(), 0);
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(PushFrame(0.04 * i), 0);
            // The audio blocks start two frames after the video, at 0.08 s.
            ASSERT_EQ(PushTagged(i, 0.08 + 0.04 * i), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        m_pPlayer->Pause();
        int levels[VU_LEVEL_COUNT];
        m_pPlayer->GetVUMeter(levels);
        m_pPlayer->Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // In turn, cycles end with Stop without draining, Stop with draining, Close, or nothing
        // before the delete.
        switch (cycle % 4) {
        case 0:
            m_pPlayer->Stop(false, nullptr);
            break;
        case 1:
            m_pPlayer->Stop(true, nullptr);
            break;
        case 2:
            m_pPlayer->Close();
            break;
        default:
            break;  // left to the destructor
        }
        delete m_pPlayer;
        m_pPlayer = nullptr;
        // Each finished presenter must have given back every buffer of both pools.
        EXPECT_EQ(FreeSurfaces(), 40u);
        EXPECT_EQ(FreeSamples(), 60u);
    }
}

}  // namespace
