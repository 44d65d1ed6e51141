/*
 * Tests a handle layer with Win32-style calls (CreateEvent, CreateSemaphore, CreateThread,
 * WaitForSingleObject, SetEvent, ReleaseSemaphore, CloseHandle) and the wrapper classes on top of
 * it: CXEvent, CXSemaphore, CXBaseThread, CXCriticalSection with CXAutoLock, and two worker
 * records that pair a thread with its events and flags. The tests pin down return codes for right,
 * wrong and null handles, the timing of timed waits, wake-up order, that a blocked waiter sleeps
 * instead of spinning, races between concurrent setters and releasers, and thread lifetime across
 * join, self-wait and restart. Raw handles are closed by HandleGuard at the end of their scope;
 * time bounds are loose to tolerate scheduler delay.
 */
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XSyncObject.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change to the wall clock cannot distort a measured wait.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// CPU time of all the process's threads in milliseconds; for example 1 s and 500000000 ns gives
// 1000 + 500 = 1500.0.
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Closes a handle at the end of a scope.
struct HandleGuard {
    XHANDLE h;
    ~HandleGuard() {
        // A failed create leaves h null, which is skipped here.
        if (h) CloseHandle(h);
    }
};

TEST(HandleLayer, AutoResetEventLetsOneWaitThroughPerSet) {
    // Arguments are attributes, manual reset and initial state: an auto-reset event that starts
    // unsignalled.
    HandleGuard ev{CreateEvent(nullptr, FALSE, FALSE)};
    ASSERT_NE(ev.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(ev.h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(SetEvent(ev.h), TRUE);
    EXPECT_EQ(SetEvent(ev.h), FALSE);  // already signalled
    // The first wait passes and consumes the signal, so the next zero-timeout wait times out.
    EXPECT_EQ(WaitForSingleObject(ev.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev.h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(SetEvent(ev.h), TRUE);
    // Clears a pending signal before anyone took it.
    EXPECT_EQ(ResetEvent(ev.h), TRUE);
    EXPECT_EQ(WaitForSingleObject(ev.h, 0), WAIT_TIMEOUT);
}

TEST(HandleLayer, ManualResetEventStaysSignalledUntilReset) {
    // Manual reset and created signalled; waits do not clear it.
    HandleGuard ev{CreateEvent(nullptr, TRUE, TRUE)};
    ASSERT_NE(ev.h, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(WaitForSingleObject(ev.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev.h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ResetEvent(ev.h), TRUE);
    EXPECT_EQ(WaitForSingleObject(ev.h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(ResetEvent(ev.h), TRUE);  // resetting a reset event is fine
}

TEST(HandleLayer, ManualResetEventReleasesEveryWaiter) {
    CXEvent ev(TRUE);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // The 5000 ms cap turns a missed wake into a failed test rather than a hang.
            if (ev.Lock(5000)) passed++;
        });
    // Gives the four waiters time to block, so the check after it shows none passed before the set
    // and the single SetEvent must release all of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 0);
    ev.SetEvent();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 4);
}

TEST(HandleLayer, TimedWaitTimesOutOrWakesOnSignal) {
    CXEvent ev(FALSE);
    auto start = Clock::now();
    // A 100 ms timeout; the 95 to 300 ms window allows for clock granularity and a late scheduler.
    EXPECT_EQ(WaitForSingleObject(ev.GetHandle(), 100), WAIT_TIMEOUT);
    long ms = ElapsedMs(start);
    EXPECT_GE(ms, 95);
    EXPECT_LE(ms, 300);

    // The setter signals after about 30 ms, so the 5000 ms wait must end on the signal, well under
    // 2000 ms.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ev.SetEvent();
    });
    start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(ev.GetHandle(), 5000), WAIT_OBJECT_0);
    EXPECT_LT(ElapsedMs(start), 2000);
    setter.join();
}

TEST(HandleLayer, SemaphoreCountsAndMaximum) {
    // Initial count 1, maximum 3. Releases of 0 and -4 succeed without changing the count, then +2
    // makes 3, which the three passing waits below confirm.
    HandleGuard sem{CreateSemaphore(nullptr, 1, 3)};
    ASSERT_NE(sem.h, nullptr);
    EXPECT_EQ(ReleaseSemaphore(sem.h, 0, nullptr), TRUE);
    EXPECT_EQ(ReleaseSemaphore(sem.h, -4, nullptr), TRUE);
    EXPECT_EQ(ReleaseSemaphore(sem.h, 2, nullptr), TRUE);   // 3 of 3
    EXPECT_EQ(ReleaseSemaphore(sem.h, 1, nullptr), FALSE);  // beyond the maximum
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(sem.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem.h, 0), WAIT_TIMEOUT);
    // A partial release keeps the units it could release.
    EXPECT_EQ(ReleaseSemaphore(sem.h, 5, nullptr), FALSE);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(sem.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem.h, 0), WAIT_TIMEOUT);

    HandleGuard none{CreateSemaphore(nullptr, 0, 0)};
    EXPECT_EQ(ReleaseSemaphore(none.h, 1, nullptr), FALSE);  // a maximum below 1 always fails
}

TEST(HandleLayer, WrongTypesAndNullHandlesFail) {
    HandleGuard ev{CreateEvent(nullptr, FALSE, FALSE)};
    HandleGuard sem{CreateSemaphore(nullptr, 0, 2)};
    // Each call checks the handle's kind: event calls on a semaphore and a semaphore call on an
    // event fail.
    EXPECT_EQ(SetEvent(sem.h), FALSE);
    EXPECT_EQ(ResetEvent(sem.h), FALSE);
    EXPECT_EQ(ReleaseSemaphore(ev.h, 1, nullptr), FALSE);
    EXPECT_EQ(SetEvent(nullptr), FALSE);
    EXPECT_EQ(ResetEvent(nullptr), FALSE);
    EXPECT_EQ(ReleaseSemaphore(nullptr, 1, nullptr), FALSE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    // A record built by hand rather than by a create call is refused with WAIT_FAILED instead of
    // being waited on.
    XHandleRecord bogus{7, &bogus, 0};
    EXPECT_EQ(WaitForSingleObject(&bogus, 0), WAIT_FAILED);

    // A default-built wrapper holds no handle, so Lock fails at once for both a zero and an
    // endless timeout.
    CXHandleSyncObject empty;
    EXPECT_FALSE(empty.Lock(0));
    EXPECT_FALSE(empty.Lock(-1));
}

// Whether thread `tid` of this process sleeps in the kernel.
bool ThreadAsleep(pid_t tid) {
    // Reads the per-thread stat line; if the file is missing the line stays empty and the result
    // is false.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the thread's name, which is in parentheses.
    const size_t close = line.rfind(')');
    // rfind finds the last ')', so a name holding spaces or parentheses cannot shift the field;
    // for "12 (a (b)) S 1", line[close + 2] is 'S'.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Each waiter is queued before the next one arrives (it sleeps in the
// semaphore), and each unit is handed over only after the previous one was
// taken, so the order seen is the order the semaphore serves in.
TEST(HandleLayer, WaitersAreServedInArrivalOrder) {
    // The argument is the maximum; the count starts at 0, so every waiter blocks until a unit is
    // handed out.
    CXSemaphore sem(8);
    std::mutex orderMutex;
    std::vector<int> order;
    std::atomic<int> served{0};
    // Value-initialised to 0, which the spin loop reads as not yet started.
    std::vector<std::atomic<pid_t>> tids(4);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            // Stored before Lock so the main thread can watch this thread fall asleep in it.
            tids[i].store(gettid());
            if (sem.Lock(5000)) {
                std::lock_guard<std::mutex> lock(orderMutex);
                order.push_back(i);
            }
            served++;
        });
        while (tids[i].load() == 0 || !ThreadAsleep(tids[i].load())) std::this_thread::yield();
    }
    for (int i = 0; i < 4; ++i) {
        // One unit per round, then a wait until that waiter counts itself served, so no two
        // waiters ever compete for the same unit.
        sem.Unlock();
        while (served.load() < i + 1) std::this_thread::yield();
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// Sets the flag only after 80 ms, so seeing 1 right after a zero-timeout wait shows the wait
// joined the thread.
long StoreAndSleep(void* pArg) {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    static_cast<std::atomic<int>*>(pArg)->store(1);
    return 0;
}

TEST(HandleLayer, ThreadWaitJoinsOnceWhateverTheTimeout) {
    std::atomic<int> done{0};
    HandleGuard th{CreateThread(nullptr, 0, StoreAndSleep, &done, 0, nullptr)};
    ASSERT_NE(th.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(th.h, 0), WAIT_OBJECT_0);  // 0 does not poll: it joins
    EXPECT_EQ(done.load(), 1);
    auto start = Clock::now();
    // A second wait on a thread already joined returns at once, under 50 ms.
    EXPECT_EQ(WaitForSingleObject(th.h, INFINITE), WAIT_OBJECT_0);
    EXPECT_LT(ElapsedMs(start), 50);
    // A null start routine gives a null handle instead of a thread.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

struct SelfWait {
    CXBaseThread thread;
    // -2 means the worker has not yet stored a result; 1 or 0 is what its self-wait returned.
    std::atomic<int> result{-2};
    // Holds the worker until Create has returned in the main thread.
    std::atomic<bool> go{false};
};

long WaitOnSelf(void* pArg) {
    auto* p = static_cast<SelfWait*>(pArg);
    while (!p->go.load()) std::this_thread::yield();
    p->result.store(p->thread.Lock(-1) ? 1 : 0);
    return 0;
}

TEST(HandleLayer, ThreadWaitingOnItselfFailsInsteadOfHanging) {
    SelfWait state;
    ASSERT_TRUE(state.thread.Create(WaitOnSelf, &state));
    state.go.store(true);
    // The main thread's join succeeds, and result is read only after it, so the worker's store is
    // visible.
    EXPECT_TRUE(state.thread.Lock(-1));
    EXPECT_EQ(state.result.load(), 0);
}

long CountAndReturn(void* pArg) {
    static_cast<std::atomic<int>*>(pArg)->fetch_add(1);
    return 0;
}

TEST(HandleLayer, RestartedAndClosedThreadsAreNotLeaked) {
    // Runs under LeakSanitizer: a thread that is let go without a join must
    // still give its resources back.
    std::atomic<int> runs{0};
    {
        CXBaseThread thread;
        // Each Create on the same object starts a new run and lets the earlier thread go unjoined;
        // only the last run is joined by Lock.
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(thread.Create(CountAndReturn, &runs));
        EXPECT_TRUE(thread.Lock(-1));
    }
    // Polls for up to 100 × 10 ms = 1 s for the unjoined runs to finish.
    for (int i = 0; i < 100 && runs.load() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(runs.load(), 20);
}

TEST(CriticalSection, IsRecursiveAndLockZeroStillWaits) {
    CXCriticalSection cs;
    EXPECT_TRUE(cs.Lock(-1));
    // The same thread locks three times (Lock, Lock(0), TryLock); two Unlocks leave it held once.
    EXPECT_TRUE(cs.Lock(0));
    EXPECT_TRUE(cs.TryLock());
    cs.Unlock();
    cs.Unlock();

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        // With the section held elsewhere, a zero timeout still blocks rather than failing, until
        // the final Unlock below.
        cs.Lock(0);
        acquired.store(true);
        cs.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(acquired.load());  // held once more by this thread
    cs.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(CriticalSection, AutoLockHoldsForItsScope) {
    CXCriticalSection cs;
    int shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CXAutoLock lock(&cs);
                // CXAutoLock takes a pointer or a reference; nesting works because the section is
                // recursive.
                CXAutoLock again(cs);  // recursive
                ++shared;
            }
        });
    for (auto& th : threads) th.join();
    // 4 threads × 20000 increments; any unguarded increment would lose updates and fall short of
    // 80000.
    EXPECT_EQ(shared, 80000);
    CXAutoLock nothing(nullptr);  // a null object is ignored
}

TEST(HandleLayer, BlockedWaiterUsesNoCpu) {
    CXEvent ev(FALSE);
    std::thread waiter([&] { ev.Lock(-1); });
    // Lets the waiter reach its blocking wait before CPU time is sampled.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double cpuBefore = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    double cpuUsed = ProcessCpuMs() - cpuBefore;
    ev.SetEvent();
    waiter.join();
    // A spinning waiter would burn close to the full 400 ms; 40 ms leaves room for the rest of the
    // process.
    EXPECT_LT(cpuUsed, 40.0);
}

TEST(HandleLayer, ManualResetEventNeverBlinksForConcurrentWaiters) {
    // Concurrent zero-timeout waits on a set manual-reset event always pass.
    CXEvent ev(TRUE);
    // CXEvent(TRUE) is manual reset and starts unsignalled, so it is set here; zero-timeout Locks
    // must never clear it.
    ev.SetEvent();
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
                if (!ev.Lock(0)) misses++;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(misses.load(), 0);
}

TEST(HandleLayer, ConcurrentReleasesNeverPassTheMaximum) {
    // 200 rounds give the race many chances to show.
    for (int round = 0; round < 200; ++round) {
        // Maximum 1 and starting empty: of six simultaneous Release(1) calls exactly one may
        // succeed, leaving one unit for one Lock(0).
        CXSemaphore sem(1);
        std::atomic<int> accepted{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                if (sem.Release(1)) accepted++;
            });
        go.store(true);
        for (auto& th : threads) th.join();
        ASSERT_EQ(accepted.load(), 1) << "round " << round;
        EXPECT_TRUE(sem.Lock(0));
        EXPECT_FALSE(sem.Lock(0));
    }
}

TEST(HandleLayer, StressHandingTokensBetweenThreads) {
    // Tokens travel through a bounded queue guarded by two semaphores while
    // ping-pong pairs trade an auto-reset event back and forth.
    constexpr int kSlots = 8;
    constexpr int kPerProducer = 3000;
    constexpr int kProducers = 3;
    CXSemaphore freeSlots(kSlots);
    CXSemaphore usedSlots(kSlots);
    // Both semaphores start empty with maximum 8; filling freeSlots lets producers put 8 tokens
    // before the first blocks.
    ASSERT_TRUE(freeSlots.Release(kSlots));
    CXCriticalSection queueLock;
    std::vector<int> queue;
    std::atomic<long> consumedSum{0};
    std::atomic<int> consumedCount{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // A producer takes a free slot before pushing, so the queue can never hold more
                // than kSlots tokens.
                ASSERT_TRUE(freeSlots.Lock(-1));
                {
                    CXAutoLock lock(&queueLock);
                    queue.push_back(p * kPerProducer + i);
                    ASSERT_LE(static_cast<int>(queue.size()), kSlots);
                }
                // Unlock releases one unit, telling consumers a token is there.
                ASSERT_TRUE(usedSlots.Unlock());
            }
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            while (consumedCount.load() < kProducers * kPerProducer) {
                // The 20 ms timeout lets a consumer recheck the total and leave once the other
                // consumer has taken the last token.
                if (!usedSlots.Lock(20)) continue;
                int value;
                {
                    CXAutoLock lock(&queueLock);
                    value = queue.back();
                    queue.pop_back();
                }
                // Returns the slot before the bookkeeping, so producers can go on at once.
                freeSlots.Unlock();
                consumedSum += value;
                consumedCount++;
            }
        });

    // Two auto-reset events: left sets ping again only after pong, so no signal is set twice
    // before being taken, and right counts exactly 2000 rallies.
    CXEvent ping(FALSE), pong(FALSE);
    std::atomic<int> rallies{0};
    std::thread left([&] {
        for (int i = 0; i < 2000; ++i) {
            ping.SetEvent();
            ASSERT_TRUE(pong.Lock(5000));
        }
    });
    std::thread right([&] {
        for (int i = 0; i < 2000; ++i) {
            ASSERT_TRUE(ping.Lock(5000));
            rallies++;
            pong.SetEvent();
        }
    });

    for (auto& th : threads) th.join();
    left.join();
    right.join();
    const long n = kProducers * kPerProducer;
    EXPECT_EQ(consumedCount.load(), n);
    // Each value 0..n-1 arrives once, so the sum is n(n-1)/2; with n = 9000 that is 40495500.
    EXPECT_EQ(consumedSum.load(), n * (n - 1) / 2);
    EXPECT_EQ(rallies.load(), 2000);
}

struct NotifyWorker {
    // The worker sleeps on handle.event when pending is empty and loops while handle.bRunning
    // holds.
    XNotifyThreadHandle handle;
    CXCriticalSection lock;
    std::vector<int> pending;
    std::atomic<int> handled{0};
};

long RunNotifyWorker(void* pArg) {
    auto* w = static_cast<NotifyWorker*>(pArg);
    while (w->handle.bRunning) {
        int item = -1;
        {
            CXAutoLock lock(&w->lock);
            if (!w->pending.empty()) {
                item = w->pending.back();
                w->pending.pop_back();
            }
        }
        if (item < 0) {
            // The producer sets the event after each push, so an item pushed after the empty check
            // still wakes this Lock.
            w->handle.event.Lock(-1);
            continue;
        }
        w->handled++;
    }
    return 0;
}

TEST(WorkerRecords, NotifyWorkerHandlesWorkAndEnds) {
    NotifyWorker w;
    ASSERT_TRUE(w.handle.thread.Create(RunNotifyWorker, &w));
    for (int i = 0; i < 50; ++i) {
        {
            CXAutoLock lock(&w.lock);
            w.pending.push_back(i);
        }
        w.handle.event.SetEvent();
    }
    // Polls for up to 200 × 5 ms = 1 s.
    for (int i = 0; i < 200 && w.handled.load() < 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(w.handled.load(), 50);
    // Clears the flag first, then sets the event so a sleeping worker wakes, sees it and returns
    // before the join.
    w.handle.bRunning = false;
    w.handle.event.SetEvent();
    EXPECT_TRUE(w.handle.thread.Lock(-1));
}

struct LoopWorker {
    XLoopThreadHandle handle;
    std::atomic<int> passes{0};
};

long RunLoopWorker(void* pArg) {
    auto* w = static_cast<LoopWorker*>(pArg);
    // A quit requested before the thread started ends it without waiting on run.
    if (w->handle.bQuit) return 0;
    do {
        w->handle.run.Lock(-1);
        // bQuit is checked right after waking, since quitting is signalled by setting run.
        if (w->handle.bQuit) break;
        while (w->handle.bRunning) {
            w->passes++;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Signalled only after the inner loop has ended, so a caller waiting on idle knows no pass
        // is running.
        w->handle.idle.SetEvent();
    } while (!w->handle.bQuit);
    return 0;
}

TEST(WorkerRecords, LoopWorkerStartsRestsAndQuits) {
    LoopWorker w;
    EXPECT_TRUE(w.handle.idle.Lock(0));  // created set
    EXPECT_FALSE(w.handle.run.Lock(0));  // created reset
    ASSERT_TRUE(w.handle.thread.Create(RunLoopWorker, &w));

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(w.passes.load(), 0);  // resting on `run`

    // idle is reset before the start, so the Lock on idle below passes only after this run has
    // stopped.
    w.handle.idle.ResetEvent();
    // bRunning is set before run, so the woken worker already sees it.
    w.handle.bRunning = true;
    w.handle.run.SetEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    w.handle.bRunning = false;
    // With run reset, the worker's next wait on it blocks, as the unchanged pass count later
    // shows.
    w.handle.run.ResetEvent();
    EXPECT_TRUE(w.handle.idle.Lock(2000));
    int afterStop = w.passes.load();
    EXPECT_GT(afterStop, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(w.passes.load(), afterStop);  // no passes while resting

    // bQuit is set before run, so the woken worker breaks out instead of starting another run.
    w.handle.bQuit = true;
    w.handle.run.SetEvent();
    EXPECT_TRUE(w.handle.thread.Lock(-1));
}

}  // namespace
