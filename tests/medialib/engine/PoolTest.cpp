/*
 * Exercises the buffer pools. A pool is initialised with a format, an initial count and a maximum.
 * Buffers are taken with GetItem and returned with Drop, and FreeCount and TotalCount check the
 * bookkeeping. The cases cover exhaustion and reuse order, the counts on a handed-out buffer,
 * growth, and blocking and timed waits across threads. They also cover refused formats, allocation
 * failure, Reset while a buffer is held, and a multithreaded round trip.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "BufferPool.h"
#include "EngineTestUtil.h"
#include "MediaFormat.h"
#include "MediaLibrary.h"
#include "PoolCounts.h"

using namespace enginetest;
using pooltest::FreeCount;
using pooltest::TotalCount;
using Clock = std::chrono::steady_clock;

namespace {

// The surface is 8x8 pixels with 16-byte lines, since YUYV uses two bytes per pixel.
const SSurfaceFormat kSmallSurface{8, 8, 16, CF_YUYV422};

// Gives back a buffer taken from a pool without using its content.
void Drop(CAVContent* p) {
    // A fresh buffer carries one pending write. Completing it first lets GiveBack end the read and
    // drop the reference as it would for a written buffer.
    p->SignalWriteCompletion();
    GiveBack(p);
}

TEST(Pool, ExhaustsAtItsBoundAndHandsTheOldestFreedBufferOutFirst) {
    CVideoSurfaceManager pool;
    // Three buffers with a maximum of 0; the checks below show such a pool never grows past its
    // initial count.
    ASSERT_EQ(pool.Init(&kSmallSurface, 3, 0), 0);
    CVideoSurface* s[3] = {};
    for (auto& p : s) ASSERT_EQ(pool.GetItem(&p, false), 0);
    // A non-null sentinel, so the next check proves that a failed GetItem clears its output.
    CVideoSurface* extra = reinterpret_cast<CVideoSurface*>(1);
    EXPECT_EQ(pool.GetItem(&extra, false), QB_E_POOL_EXHAUSTED);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(FreeCount(pool), 0u);

    Drop(s[1]);
    Drop(s[0]);
    EXPECT_EQ(FreeCount(pool), 2u);
    CVideoSurface* again = nullptr;
    ASSERT_EQ(pool.GetItem(&again, false), 0);
    // s[1] was freed before s[0] and is handed out first, so freed buffers are reused oldest
    // first.
    EXPECT_EQ(again, s[1]);
    Drop(again);
    Drop(s[2]);
    EXPECT_EQ(FreeCount(pool), 3u);
    EXPECT_EQ(TotalCount(pool), 3u);
}

TEST(Pool, HandedOutBufferHasOneReadOneWriteAndResetEvents) {
    CAudioSamplesManager pool;
    SSamplesFormat f = PlayerSamplesFormat();
    ASSERT_EQ(pool.Init(&f, 2, 0), 0);
    CAudioSamples* p = nullptr;
    ASSERT_EQ(pool.GetItem(&p, false), 0);
    uint64_t r = 0, w = 0;
    p->GetReadCount(&r);
    p->GetWriteCount(&w);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(w, 1u);
    // With a zero timeout the wait returns -1 while the event is unset, which shows both
    // completion events start out reset.
    EXPECT_EQ(p->WaitForReadCompletion(0), -1);
    EXPECT_EQ(p->WaitForWriteCompletion(0), -1);
    EXPECT_EQ(p->GetRef(), 2);  // the pool's and the taker's
    EXPECT_EQ(p->GetManager() != nullptr, true);
    Drop(p);
    // The pool holds its own reference, so the buffer is not destroyed when the taker lets go.
    EXPECT_EQ(p->GetRef(), 1);  // back on the free list, still alive
    EXPECT_EQ(FreeCount(pool), 2u);
}

TEST(Pool, GrowsUpToItsMaximum) {
    CVideoSurfaceManager pool;
    // The pool starts with one buffer and grows on demand to three.
    ASSERT_EQ(pool.Init(&kSmallSurface, 1, 3), 0);
    EXPECT_EQ(TotalCount(pool), 1u);
    std::vector<CVideoSurface*> held(3);
    for (auto& p : held) ASSERT_EQ(pool.GetItem(&p, false), 0);
    EXPECT_EQ(TotalCount(pool), 3u);
    CVideoSurface* extra = nullptr;
    EXPECT_EQ(pool.GetItem(&extra, false), QB_E_POOL_EXHAUSTED);
    for (auto* p : held) Drop(p);
    EXPECT_EQ(FreeCount(pool), 3u);
}

TEST(Pool, PlayerSizedPoolCreatesAllItsBuffersAndNeverGrows) {
    CAudioSamplesManager pool;
    // 16 channels of 32-bit samples over 2048 frames make 128 KiB per buffer, times 100 buffers.
    SSamplesFormat f = SamplesFormat(16, 32, 2048);
    ASSERT_EQ(pool.Init(&f, 100, 0), 0);
    EXPECT_EQ(TotalCount(pool), 100u);
    std::vector<CAudioSamples*> held(100);
    for (auto& p : held) ASSERT_EQ(pool.GetItem(&p, false), 0);
    CAudioSamples* extra = nullptr;
    EXPECT_EQ(pool.GetItem(&extra, false), QB_E_POOL_EXHAUSTED);
    EXPECT_EQ(TotalCount(pool), 100u);
    for (auto* p : held) Drop(p);
}

TEST(Pool, BlockingGetWaitsForAReleaseOnAnotherThread) {
    CVideoSurfaceManager pool;
    ASSERT_EQ(pool.Init(&kSmallSurface, 1, 0), 0);
    CVideoSurface* held = nullptr;
    ASSERT_EQ(pool.GetItem(&held, false), 0);
    std::atomic<bool> bReleased{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        bReleased = true;
        // The flag is set before the release, so a GetItem that returned before then would fail
        // the check below.
        Drop(held);
    });
    CVideoSurface* got = nullptr;
    EXPECT_EQ(pool.GetItem(&got, true), 0);
    EXPECT_TRUE(bReleased);
    EXPECT_EQ(got, held);
    releaser.join();
    Drop(got);
}

TEST(Pool, TimedBlockingGetRunsOutAndLeavesNoStrayWakeUp) {
    CVideoSurfaceManager pool;
    ASSERT_EQ(pool.Init(&kSmallSurface, 1, 0), 0);
    CVideoSurface* held = nullptr;
    ASSERT_EQ(pool.GetItem(&held, false), 0);

    // Three timeouts in a row, none of which may leave a pending wake-up behind.
    for (int i = 0; i < 3; ++i) {
        CVideoSurface* got = reinterpret_cast<CVideoSurface*>(1);
        auto t0 = Clock::now();
        EXPECT_EQ(pool.GetItem(&got, true, 40), QB_WAIT_TIMEOUT);
        // Allows 5 ms of slack on the 40 ms timeout for clock granularity.
        EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(35));
        EXPECT_EQ(got, nullptr);
    }
    Drop(held);
    CVideoSurface* got = nullptr;
    ASSERT_EQ(pool.GetItem(&got, true, 1000), 0);
    // With the only buffer taken again, a wait must really wait: the
    // timed-out takers left no wake-up behind.
    CVideoSurface* second = nullptr;
    auto t0 = Clock::now();
    // If a timed-out waiter had left a signal behind, this wait would return early and fail the 55
    // ms check.
    EXPECT_EQ(pool.GetItem(&second, true, 60), QB_WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(55));
    Drop(got);
}

TEST(Pool, EmptyOrUninitialisedPoolNeverHandsOutNull) {
    CVideoSurfaceManager uninitialised;
    CVideoSurface* p = reinterpret_cast<CVideoSurface*>(1);
    // A blocking GetItem on a pool that was never initialised returns -1 instead of waiting.
    EXPECT_EQ(uninitialised.GetItem(&p, true), -1);
    EXPECT_EQ(p, nullptr);

    CVideoSurfaceManager empty;
    // An initial count and maximum of 0 give a pool with no buffers at all.
    ASSERT_EQ(empty.Init(&kSmallSurface, 0, 0), 0);
    auto t0 = Clock::now();
    EXPECT_EQ(empty.GetItem(&p, true), -1);  // at once: waiting could never end
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(empty.GetItem(&p, false), QB_E_POOL_EXHAUSTED);
}

// A picture no allocator can give: the buffers report -1 and a pool that got
// none of them says so instead of handing out empty surfaces.
TEST(Pool, PoolWhoseBuffersCannotBeAllocatedReportsIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process on impossible sizes";
#else
    // Dimensions too large for any allocator.
    const SSurfaceFormat huge{1 << 30, 0x7FFFFFFF, 0x7FFFFFFF, CF_RGB24};
    int iResult = 0;
    auto* s = new CVideoSurface(&huge, &iResult);
    EXPECT_EQ(iResult, -1);
    // A buffer whose allocation failed reports a size of 0.
    EXPECT_EQ(s->GetBufferSize(), 0u);
    delete s;

    CVideoSurfaceManager pool;
    // Init returns -1 and keeps none of the buffers when they cannot be allocated.
    EXPECT_EQ(pool.Init(&huge, 3, 0), -1);
    EXPECT_EQ(TotalCount(pool), 0u);
    CVideoSurface* p = reinterpret_cast<CVideoSurface*>(1);
    EXPECT_EQ(pool.GetItem(&p, true), -1);
    EXPECT_EQ(p, nullptr);
#endif
}

struct SurfaceInitCase {
    SSurfaceFormat format;
    int expectedResult;
    size_t expectedBytes;
};

// Gives each parameter a readable name in the test output, built from width, height, line size and
// colour format.
void PrintTo(const SurfaceInitCase& c, std::ostream* os) {
    *os << c.format.iWidth << "x" << c.format.iHeight << "_line" << c.format.iTotalLineSize << "_cf"
        << c.format.enumColorFormat;
}

class SurfacePoolInit : public ::testing::TestWithParam<SurfaceInitCase> {};

// Each case either shows that a refused format leaves the pool empty and unusable, or that it
// hands out a buffer of the expected size with data behind it.
TEST_P(SurfacePoolInit, RefusesFormatsThatGiveEmptyPicturesAndDerivesMissingLineSizes) {
    const SurfaceInitCase& c = GetParam();
    CVideoSurfaceManager pool;
    EXPECT_EQ(pool.Init(&c.format, 2, 0), c.expectedResult);
    CVideoSurface* p = nullptr;
    if (c.expectedResult != 0) {
        EXPECT_EQ(TotalCount(pool), 0u);
        EXPECT_NE(pool.GetItem(&p, true), 0);
        EXPECT_EQ(p, nullptr);
        return;
    }
    ASSERT_EQ(pool.GetItem(&p, false), 0);
    EXPECT_EQ(p->GetBufferSize(), c.expectedBytes);
    SSurfaceDescription d;
    p->LockDescription(&d);
    p->UnlockDescription();
    EXPECT_NE(d.pData, nullptr);
    Drop(p);
}

// Expected bytes are line size times height. 400-pixel RGB24 rows give 1200 * 300 = 360000,
// whether the line size is given or left at 0 to be derived. A picture 241 pixels wide expects
// 483-byte lines in CF_YUV420P and 484-byte lines in CF_UYVY422. CF_NONE, a zero width or a zero
// height is refused with QB_E_INVALIDARG.
INSTANTIATE_TEST_SUITE_P(
    Formats, SurfacePoolInit,
    ::testing::Values(SurfaceInitCase{{400, 300, 1200, CF_RGB24}, 0, 360000},
                      SurfaceInitCase{{400, 300, 0, CF_RGB24}, 0, 360000},
                      SurfaceInitCase{{640, 480, 0, CF_YUV420P}, 0, 1280u * 480},
                      SurfaceInitCase{{241, 181, 0, CF_YUV420P}, 0, 483u * 181},
                      SurfaceInitCase{{241, 181, 0, CF_UYVY422}, 0, 484u * 181},
                      SurfaceInitCase{{400, 300, 0, CF_NONE}, QB_E_INVALIDARG, 0},
                      SurfaceInitCase{{0, 300, 1200, CF_RGB24}, QB_E_INVALIDARG, 0},
                      SurfaceInitCase{{400, 0, 1200, CF_RGB24}, QB_E_INVALIDARG, 0}));

TEST(Pool, SamplePoolRefusesFormatsWithoutSamples) {
    CAudioSamplesManager pool;
    // Each of these formats has one of channels, bits or frames set to 0.
    for (SSamplesFormat f :
         {SamplesFormat(0, 16, 1920), SamplesFormat(2, 0, 1920), SamplesFormat(2, 16, 0)}) {
        EXPECT_EQ(pool.Init(&f, 4, 0), QB_E_INVALIDARG);
        EXPECT_EQ(TotalCount(pool), 0u);
    }
    EXPECT_EQ(pool.Init(nullptr, 4, 0), QB_E_INVALIDARG);
}

TEST(Pool, ResetWhileAHostHoldsABufferDetachesIt) {
    CVideoSurfaceManager pool;
    ASSERT_EQ(pool.Init(&kSmallSurface, 4, 0), 0);
    CVideoSurface* held = nullptr;
    ASSERT_EQ(pool.GetItem(&held, false), 0);
    // Completing the write leaves only the host's read and reference holding the buffer across
    // Reset.
    held->SignalWriteCompletion();
    ASSERT_EQ(pool.Reset(), 0);
    EXPECT_EQ(TotalCount(pool), 0u);
    EXPECT_EQ(held->GetManager(), nullptr);
    EXPECT_EQ(held->GetRef(), 1);  // only the host's reference is left
    // The content is still readable, and the last release deletes the
    // buffer instead of returning it (ASan would see a use after free).
    SSurfaceDescription d;
    held->LockDescription(&d);
    held->UnlockDescription();
    // Writing to the data checks that the detached buffer still owns its memory.
    d.pData[0] = 1;
    GiveBack(held);

    // The pool can be filled again afterwards.
    ASSERT_EQ(pool.Init(&kSmallSurface, 2, 0), 0);
    EXPECT_EQ(FreeCount(pool), 2u);
}

// Producers fill buffers and hand them to consumers through a queue, each
// consumer taking its own read and reference before the producer lets go.
TEST(PoolStress, BuffersGoRoundBetweenThreadsAndAllComeBack) {
    // 9000 hand-offs pass through 8 buffers, so each buffer is reused many times while other
    // threads hold it.
    constexpr int kProducers = 3, kConsumers = 3, kPerProducer = 3000;
    CAudioSamplesManager pool;
    SSamplesFormat f = SamplesFormat(2, 16, 64);
    ASSERT_EQ(pool.Init(&f, 8, 0), 0);

    std::mutex m;
    std::condition_variable cv;
    std::deque<CAudioSamples*> queue;
    std::atomic<int> produced{0}, consumed{0}, bad{0};

    auto producer = [&](int id) {
        for (int i = 0; i < kPerProducer; ++i) {
            CAudioSamples* p = nullptr;
            // Short timeouts are retried until a buffer frees up; any other failure leaves p null
            // and counts as bad.
            while (pool.GetItem(&p, true, 5) == QB_WAIT_TIMEOUT) {
            }
            if (!p) {
                ++bad;
                return;
            }
            SSamplesDescription d;
            p->LockDescription(&d);
            p->UnlockDescription();
            int16_t* s = reinterpret_cast<int16_t*>(d.pData);
            // All 128 samples (64 stereo frames) get one value. A consumer that sees mixed values
            // has caught the buffer being rewritten while it was read.
            for (int k = 0; k < 128; ++k) s[k] = static_cast<int16_t>(id * 1000 + (i % 1000));
            d.nSamples = 64;
            d.dbTime = i;
            p->SetDescription(&d);
            p->SignalWriteCompletion();
            {
                std::lock_guard<std::mutex> lock(m);
                // This happens under the lock and before the GiveBack below, so the buffer cannot
                // return to the pool between the producer letting go and the consumer taking it.
                p->IncrementReadCount();  // the consumer's, taken while ours is held
                p->AddRef();
                queue.push_back(p);
            }
            cv.notify_one();
            GiveBack(p);
            ++produced;
        }
    };
    auto consumer = [&] {
        while (consumed.load() < kProducers * kPerProducer) {
            CAudioSamples* p = nullptr;
            {
                std::unique_lock<std::mutex> lock(m);
                // The 5 ms limit lets the loop recheck the consumed count, so consumers still
                // finish once no more notifications come.
                cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return !queue.empty(); });
                if (queue.empty()) continue;
                p = queue.front();
                queue.pop_front();
            }
            p->WaitForWriteCompletion(-1);
            SSamplesDescription d;
            p->LockDescription(&d);
            p->UnlockDescription();
            const int16_t* s = reinterpret_cast<const int16_t*>(d.pData);
            // Starts at k = 1 because every sample is compared with the first.
            for (int k = 1; k < 128; ++k)
                if (s[k] != s[0]) ++bad;
            GiveBack(p);
            ++consumed;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kProducers; ++i) threads.emplace_back(producer, i);
    for (int i = 0; i < kConsumers; ++i) threads.emplace_back(consumer);
    for (auto& t : threads) t.join();

    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(produced.load(), kProducers * kPerProducer);
    // All 8 buffers are free and none were created beyond them, so every read and reference taken
    // in the loop was given back.
    EXPECT_EQ(FreeCount(pool), 8u);
    EXPECT_EQ(TotalCount(pool), 8u);
    // Every buffer is quiet: a fresh hand-out works for all of them.
    std::vector<CAudioSamples*> all(8);
    for (auto& p : all) ASSERT_EQ(pool.GetItem(&p, false), 0);
    for (auto* p : all) Drop(p);
}

}  // namespace
