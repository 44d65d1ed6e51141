/*
 * Tests the media buffer classes: CVideoSurface and CAudioSamples storage sized from their
 * formats, and the page-aligned, zeroed allocation behind it. Also covers CXRefObject reference
 * counting, the read/write completion protocol, description locking and replacement, and death
 * tests for protocol misuse. HandOut repeats what a pool does before handing a buffer out, and
 * most completion tests start from it. A buffer still holding an unfinished read when destroyed
 * waits and prints a report, so tests signal their reads before the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "EngineTestUtil.h"
#include "MediaBuffer.h"
#include "MediaFormat.h"
#include "MediaLibrary.h"

using namespace enginetest;

namespace {

// True when the first n bytes are all zero, used to check that fresh or cleared buffers are
// zeroed.
bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Reads the 32-bit word just before an aligned buffer; memcpy avoids an unaligned load. The
// surface test expects it between 4 and 4096.
uint32_t DistanceWord(const uint8_t* p) {
    uint32_t d;
    std::memcpy(&d, p - 4, 4);
    return d;
}

// Counts its own destruction.
class CountedRef : public CXRefObject {
public:
    explicit CountedRef(int* piDeleted) : m_piDeleted(piDeleted) {}
    // Counts deletions, so a test can see exactly when Release reaches zero.
    ~CountedRef() override { ++*m_piDeleted; }

private:
    int* m_piDeleted;
};

// Takes a buffer through the hand-out a pool does.
void HandOut(CAVContent& c) {
    // Flush must come first: the read-completion event starts signalled, and IncrementReadCount
    // asserts if it still is.
    c.Flush();
    c.IncrementReadCount();
    c.IncrementWriteCount();
}

struct SurfaceSizeCase {
    SSurfaceFormat format;
    size_t expectedBytes;
};

void PrintTo(const SurfaceSizeCase& c, std::ostream* os) {
    *os << c.format.iWidth << "x" << c.format.iHeight << "_line" << c.format.iTotalLineSize;
}

class SurfaceSize : public ::testing::TestWithParam<SurfaceSizeCase> {};

// Storage is line size × height whatever the colour format: 1200 × 300 = 360000, and 1280 × 480 =
// 614400 even for YUV420P. A zero height or line size gives no buffer.
TEST_P(SurfaceSize, BufferIsPageAlignedZeroedAndSizedFromTheFormat) {
    const SurfaceSizeCase& c = GetParam();
    // Starts non-zero so a constructor that never writes the result fails the check.
    int iResult = -7;
    CVideoSurface s(&c.format, &iResult);
    EXPECT_EQ(iResult, 0);
    EXPECT_EQ(s.GetBufferSize(), c.expectedBytes);
    SSurfaceDescription d;
    ASSERT_EQ(s.LockDescription(&d), 0);
    s.UnlockDescription();
    EXPECT_EQ(d.iWidth, c.format.iWidth);
    EXPECT_EQ(d.iHeight, c.format.iHeight);
    EXPECT_EQ(d.iLineSize, c.format.iTotalLineSize);
    EXPECT_EQ(d.enumColorFormat, c.format.enumColorFormat);
    if (c.expectedBytes == 0) {
        EXPECT_EQ(d.pData, nullptr);
        return;
    }
    ASSERT_NE(d.pData, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.pData) % 4096, 0u);
    uint32_t dist = DistanceWord(d.pData);
    EXPECT_GE(dist, 4u);
    EXPECT_LE(dist, 4096u);
    EXPECT_TRUE(AllZero(d.pData, c.expectedBytes));
}

INSTANTIATE_TEST_SUITE_P(Formats, SurfaceSize,
                         ::testing::Values(SurfaceSizeCase{{400, 300, 1200, CF_RGB24}, 360000},
                                           SurfaceSizeCase{{640, 480, 1280, CF_YUV420P}, 614400},
                                           SurfaceSizeCase{{400, 0, 1200, CF_RGB24}, 0},
                                           SurfaceSizeCase{{400, 300, 0, CF_RGB24}, 0}));

struct SamplesSizeCase {
    int nChannels, nBits, nFrames;
    size_t expectedBytes;
};

void PrintTo(const SamplesSizeCase& c, std::ostream* os) {
    *os << c.nChannels << "ch_" << c.nBits << "bit_" << c.nFrames << "frames";
}

class SamplesSize : public ::testing::TestWithParam<SamplesSizeCase> {};

// Size is channels × bytes per sample × frames: 16 × 4 × 2048 = 131072, and 2 × 2 × 1920 = 7680.
// Zero channels or frames gives no buffer.
TEST_P(SamplesSize, BufferIsPageAlignedZeroedAndSizedFromTheFormat) {
    const SamplesSizeCase& c = GetParam();
    SSamplesFormat f = SamplesFormat(c.nChannels, c.nBits, c.nFrames);
    int iResult = -7;
    CAudioSamples s(&f, &iResult);
    EXPECT_EQ(iResult, 0);
    EXPECT_EQ(s.GetBufferSize(), c.expectedBytes);
    SSamplesDescription d;
    ASSERT_EQ(s.LockDescription(&d), 0);
    s.UnlockDescription();
    EXPECT_EQ(d.nSamples, c.nFrames);
    EXPECT_EQ(d.sWaveFormatEx.nChannels, c.nChannels);
    if (c.expectedBytes == 0) {
        EXPECT_EQ(d.pData, nullptr);
        return;
    }
    ASSERT_NE(d.pData, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.pData) % 4096, 0u);
    EXPECT_TRUE(AllZero(d.pData, c.expectedBytes));
}

INSTANTIATE_TEST_SUITE_P(Formats, SamplesSize,
                         ::testing::Values(SamplesSizeCase{16, 32, 2048, 131072},
                                           SamplesSizeCase{2, 16, 1920, 7680},
                                           SamplesSizeCase{0, 16, 1920, 0},
                                           SamplesSizeCase{2, 16, 0, 0}));

TEST(AlignedBuffer, DistanceWordFreesTheAllocation) {
    for (size_t size : {1u, 4095u, 4096u, 100000u}) {
        uint8_t* p = AllocAlignedBuffer(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
        std::memset(p, 0xAB, size);  // the whole size is writable (ASan checks)
        FreeAlignedBuffer(p);
    }
    // A zero-byte request returns null rather than an aligned pointer.
    EXPECT_EQ(AllocAlignedBuffer(0), nullptr);
}

// Without a pool, Release deletes at zero. AddRef and Release return the new count, while SetRef
// returns the previous one.
TEST(RefObject, CountsAndDeletesAtZeroWithoutPool) {
    int iDeleted = 0;
    auto* p = new CountedRef(&iDeleted);
    EXPECT_EQ(p->GetRef(), 0);
    EXPECT_EQ(p->AddRef(), 1);
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->SetRef(5), 2);
    EXPECT_EQ(p->SetRef(2), 5);
    EXPECT_EQ(p->SetTag(-3), -3);
    EXPECT_EQ(p->GetTag(), -3);  // sign-extended to 64 bits
    EXPECT_EQ(p->Release(), 1);
    EXPECT_EQ(iDeleted, 0);
    EXPECT_EQ(p->Release(), 0);
    EXPECT_EQ(iDeleted, 1);
}

TEST(Completion, TwoReadersSignalTheEventOnlyWhenBothAreDone) {
    SSamplesFormat f = PlayerSamplesFormat();
    int iResult;
    CAudioSamples s(&f, &iResult);
    HandOut(s);
    // After a hand-out both events are reset, so zero-timeout waits report -1.
    EXPECT_EQ(s.WaitForReadCompletion(0), -1);
    EXPECT_EQ(s.WaitForWriteCompletion(0), -1);

    s.SignalWriteCompletion();
    EXPECT_EQ(s.WaitForWriteCompletion(0), 0);

    s.IncrementReadCount();  // the second reader joins while the first holds its read
    uint64_t n = 0;
    s.GetReadCount(&n);
    EXPECT_EQ(n, 2u);
    // The read event fires only when the read count drops to zero, so the first of two reads
    // leaves it unsignalled.
    s.SignalReadCompletion();
    EXPECT_EQ(s.WaitForReadCompletion(0), -1);
    s.SignalReadCompletion();
    EXPECT_EQ(s.WaitForReadCompletion(0), 0);
    s.GetReadCount(&n);
    EXPECT_EQ(n, 0u);
    s.Flush();  // ready for the next hand-out
    EXPECT_EQ(s.WaitForReadCompletion(0), -1);
}

TEST(Completion, WriterCompletionWakesAWaitingReader) {
    SSamplesFormat f = PlayerSamplesFormat();
    int iResult;
    CAudioSamples s(&f, &iResult);
    HandOut(s);
    std::atomic<bool> bWritten{false};
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bWritten = true;
        s.SignalWriteCompletion();
    });
    // The writer sleeps 50 ms before signalling, so this wait really blocks before returning 0.
    EXPECT_EQ(s.WaitForWriteCompletion(2000), 0);
    EXPECT_TRUE(bWritten);
    writer.join();
    EXPECT_EQ(s.WaitForReadCompletion(30), -1);  // a timed wait that runs out
    // Finishes the outstanding read so destruction does not wait or report it.
    s.SignalReadCompletion();
}

TEST(Completion, NullOutPointersAreRefused) {
    SSamplesFormat f = PlayerSamplesFormat();
    int iResult;
    CAudioSamples s(&f, &iResult);
    EXPECT_EQ(s.GetReadCount(nullptr), QB_E_POINTER);
    EXPECT_EQ(s.GetWriteCount(nullptr), QB_E_POINTER);
    EXPECT_EQ(s.GetReadCompletionEvent(nullptr), QB_E_POINTER);
    EXPECT_EQ(s.GetWriteCompletionEvent(nullptr), QB_E_POINTER);
    EXPECT_EQ(s.GetSamplesFormat(nullptr), QB_E_POINTER);
    XHANDLE h = nullptr;
    EXPECT_EQ(s.GetReadCompletionEvent(&h), 0);
    // The event is created signalled, which is why HandOut must Flush before the first read.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // created signalled
}

TEST(Description, NullLockLeavesTheLockFreeAndSetReplacesEverything) {
    SSurfaceFormat f{8, 8, 16, CF_YUYV422};
    int iResult;
    CVideoSurface s(&f, &iResult);
    EXPECT_EQ(s.LockDescription(nullptr), QB_E_POINTER);
    EXPECT_EQ(s.SetDescription(nullptr), QB_E_INVALIDARG);

    // Another thread can take the lock at once: the failed call kept none.
    std::atomic<bool> bLocked{false};
    std::thread other([&] {
        SSurfaceDescription d;
        s.LockDescription(&d);
        bLocked = true;
        s.UnlockDescription();
    });
    other.join();
    EXPECT_TRUE(bLocked);

    SSurfaceDescription d;
    s.LockDescription(&d);
    s.UnlockDescription();
    d.dbTime = 12.5;
    d.iLineSize = 10;
    ASSERT_EQ(s.SetDescription(&d), 0);
    SSurfaceDescription back;
    s.LockDescription(&back);
    s.UnlockDescription();
    EXPECT_EQ(back.dbTime, 12.5);
    EXPECT_EQ(back.iLineSize, 10);
    SSurfaceFormat out;
    s.GetSurfaceFormat(&out);
    // SetDescription replaces the description, but the format given at construction is reported
    // unchanged.
    EXPECT_EQ(out.iTotalLineSize, 16);  // the creation format stays
}

TEST(Description, ChangeDuringWriteReallocatesAndForgetsThePlayListPosition) {
    SSamplesFormat f = SamplesFormat(2, 16, 100);
    int iResult;
    CAudioSamples s(&f, &iResult);
    s.SetPosInPlayList(7);
    uint32_t pos = 0;
    s.GetPosInPlayList(&pos);
    EXPECT_EQ(pos, 7u);

    HandOut(s);
    SSamplesFormat bigger = SamplesFormat(6, 16, 4000);
    // Changing the format during a write reallocates to the new size: 6 × 4000 × 2 = 48000 bytes.
    ASSERT_EQ(s.ChangeSamplesDescription(&bigger), 0);
    EXPECT_EQ(s.GetBufferSize(), 6u * 4000 * 2);
    SSamplesDescription d;
    s.LockDescription(&d);
    s.UnlockDescription();
    EXPECT_EQ(d.nSamples, 4000);
    EXPECT_EQ(d.sWaveFormatEx.nChannels, 6);
    ASSERT_NE(d.pData, nullptr);
    std::memset(d.pData, 1, s.GetBufferSize());
    s.ClearSamples();
    s.LockDescription(&d);
    s.UnlockDescription();
    EXPECT_EQ(d.nSamples, 0);
    EXPECT_TRUE(AllZero(d.pData, s.GetBufferSize()));
    // Both completions are signalled so the buffer can be destroyed without waiting on an open
    // read or write.
    s.SignalWriteCompletion();
    s.SignalReadCompletion();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The format change reset the play-list position, so reading it now trips the position
    // assertion.
    EXPECT_DEATH(s.GetPosInPlayList(&pos), "m_dwPosInPlayList != 0xFFFFFFFF");
}

TEST(Description, DestroyingWithOutstandingReadReportsIt) {
    SSurfaceFormat f{8, 8, 16, CF_YUYV422};
    int iResult;
    auto* s = new CVideoSurface(&f, &iResult);
    // Only the write is completed, so destruction finds the read open, waits at least 90 ms and
    // reports only the read.
    HandOut(*s);
    s->SignalWriteCompletion();
    testing::internal::CaptureStdout();
    auto t0 = std::chrono::steady_clock::now();
    delete s;
    auto waited = std::chrono::steady_clock::now() - t0;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Release VideoSurface with Not Read Completion"), std::string::npos);
    EXPECT_EQ(out.find("Not Write Completion"), std::string::npos);
    EXPECT_GE(waited, std::chrono::milliseconds(90));
}

// Each statement runs in its own child process: Release at zero references, a read taken without
// Flush, Flush while a read is held, and a write completion with no write outstanding.
TEST(ProtocolDeathTest, MisuseIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            int iDeleted = 0;
            CountedRef r(&iDeleted);
            r.Release();
        },
        "m_lRef > 0");
    EXPECT_DEATH(
        {
            SSamplesFormat f = PlayerSamplesFormat();
            int iResult;
            CAudioSamples s(&f, &iResult);
            s.IncrementReadCount();  // not flushed: the event is still signalled
        },
        "m_hReadCompletionEvent");
    EXPECT_DEATH(
        {
            SSamplesFormat f = PlayerSamplesFormat();
            int iResult;
            CAudioSamples s(&f, &iResult);
            HandOut(s);
            s.Flush();  // handed out and not given back
        },
        "m_ulReadCount == 0");
    EXPECT_DEATH(
        {
            SSamplesFormat f = PlayerSamplesFormat();
            int iResult;
            CAudioSamples s(&f, &iResult);
            s.SignalWriteCompletion();
        },
        "FALSE");
}

}  // namespace
