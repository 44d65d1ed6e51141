// Timers on the main loop and hand-offs to the main thread.
#include "platform/RunLoop.h"

#include "TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using platform_test::SpinFor;
using platform_test::SpinUntil;

namespace {

// Schedules a repeating 20 ms timer carrying user info and spins the loop until it has fired three
// times. Invalidating through `timer` also makes the handler's copy `seen` invalid. That shows the
// two handles refer to one underlying timer rather than separate copies.
TEST(Timers, RepeatingTimerFiresOnTheMainThreadUntilInvalidated) {
    int fired = 0;
    bool offMain = false;
    Timer seen;
    Timer timer = Timer::scheduledTimer(
        0.02, true,
        [&](const Timer& t) {
            ++fired;
            // Only recorded, not asserted here: a failing EXPECT inside the handler would still
            // let the loop keep firing.
            if (!IsMainThread()) offMain = true;
            seen = t;
        },
        QVariantMap{{"count", 40}});
    EXPECT_TRUE(timer.isValid());
    EXPECT_DOUBLE_EQ(timer.timeInterval(), 0.02);
    EXPECT_EQ(fired, 0);  // nothing before the loop runs
    ASSERT_TRUE(SpinUntil([&] { return fired >= 3; }, 3000));
    EXPECT_FALSE(offMain);
    EXPECT_TRUE(seen == timer);  // the handler is given its own timer
    EXPECT_EQ(seen.userInfo().value("count").toInt(), 40);

    timer.invalidate();
    EXPECT_FALSE(timer.isValid());
    EXPECT_FALSE(seen.isValid());
    // Snapshot taken right after invalidation. The 120 ms spin spans six 20 ms intervals, so any
    // firing still pending would raise the count.
    const int after = fired;
    SpinFor(120);
    EXPECT_EQ(fired, after);
}

TEST(Timers, OneShotTimerFiresOnceAndThenIsNoLongerValid) {
    int fired = 0;
    // A one-shot timer becomes invalid by itself after its single firing. No invalidate call is
    // made. The 80 ms spin covers eight more intervals, in which no second firing may arrive.
    Timer timer = Timer::scheduledTimer(0.01, false, [&](const Timer&) { ++fired; });
    ASSERT_TRUE(SpinUntil([&] { return fired == 1; }, 3000));
    SpinFor(80);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isValid());
}

TEST(Timers, ATimerKeepsRunningWithoutAHandleAndCanStopItself) {
    int fired = 0;
    // The returned handle is dropped at once, so the timer keeps firing only because the run loop
    // holds it. The handler stops it through the const reference it receives. The count must stay
    // at 3 across the following twelve 5 ms intervals.
    Timer::scheduledTimer(0.005, true, [&](const Timer& t) {
        if (++fired == 3) t.invalidate();
    });
    ASSERT_TRUE(SpinUntil([&] { return fired >= 3; }, 3000));
    SpinFor(60);
    EXPECT_EQ(fired, 3);
}

TEST(Timers, AnEndlessIntervalNeverFires) {
    // A frame rate of 0 gives an interval of 1 / 0.
    int fired = 0;
    const double zero = 0.0;
    // Dividing by a named zero yields positive infinity at run time. The timer must accept that
    // interval, stay valid and simply never fire.
    Timer timer = Timer::scheduledTimer(1.0 / zero, true, [&](const Timer&) { ++fired; });
    SpinFor(150);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer.isValid());
    // Needed because, as the handle-less test shows, a scheduled timer keeps running on the loop
    // after its handle goes away.
    timer.invalidate();
}

TEST(Timers, NoTimerIgnoresEverything) {
    // A default-constructed Timer refers to no timer. invalidate on it does nothing, and every
    // query returns an empty answer: invalid, false as bool, empty user info, interval 0.
    Timer none;
    none.invalidate();
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_TRUE(none.userInfo().isEmpty());
    EXPECT_EQ(none.timeInterval(), 0.0);
}

TEST(Timers, ReplacingATimerStopsTheOldOne) {
    // The preview restarts its timer with new options.
    int oldFired = 0, newFired = 0;
    Timer gifTimer = Timer::scheduledTimer(0.005, true, [&](const Timer&) { ++oldFired; });
    ASSERT_TRUE(SpinUntil([&] { return oldFired > 0; }, 3000));
    // Invalidated before the handle is reassigned, since dropping or overwriting a handle does not
    // stop a timer. Left running, the old handler would keep raising oldFired while the new timer
    // fires.
    gifTimer.invalidate();
    gifTimer = Timer::scheduledTimer(0.005, true, [&](const Timer&) { ++newFired; });
    const int oldCount = oldFired;
    ASSERT_TRUE(SpinUntil([&] { return newFired >= 3; }, 3000));
    EXPECT_EQ(oldFired, oldCount);
    gifTimer.invalidate();
}

TEST(Timers, ScheduledFromAWorkerStillFiresOnTheMainThread) {
    std::atomic<int> fired{0};
    std::atomic<bool> offMain{false};
    Timer timer;
    // The worker writes `timer` while the main thread only spins. The main thread reads `timer`
    // again only after join, so the handle itself is not shared concurrently.
    std::thread worker([&] {
        timer = Timer::scheduledTimer(0.005, true, [&](const Timer&) {
            if (!IsMainThread()) offMain = true;
            ++fired;
        });
    });
    // The worker waits for the main loop to make the timer.
    SpinUntil([&] { return fired > 0; }, 3000);
    // Joined only after the loop has run. The worker blocks until the main loop creates the timer,
    // so joining first would stall both threads.
    worker.join();
    ASSERT_TRUE(SpinUntil([&] { return fired >= 2; }, 3000));
    EXPECT_FALSE(offMain);
    timer.invalidate();
}

TEST(PerformOnMainThread, QueuedFromAWorkerRunsOnTheMainThread) {
    std::atomic<int> ran{0};
    std::atomic<bool> offMain{false};
    // Passing false queues each callable and returns at once. The worker can therefore finish and
    // be joined while none of the ten has run yet.
    std::thread worker([&] {
        EXPECT_FALSE(IsMainThread());
        for (int i = 0; i < 10; ++i)
            PerformOnMainThread(
                [&] {
                    if (!IsMainThread()) offMain = true;
                    ++ran;
                },
                false);
    });
    worker.join();
    EXPECT_EQ(ran, 0);  // queued, not yet run
    ASSERT_TRUE(SpinUntil([&] { return ran == 10; }, 3000));
    EXPECT_FALSE(offMain);
}

TEST(PerformOnMainThread, WaitingFromAWorkerReturnsOnlyAfterItRan) {
    int value = 0;  // written on the main thread, read by the worker after the wait
    std::atomic<bool> workerDone{false};
    std::atomic<bool> sawValue{false};
    std::thread worker([&] {
        // Passing true blocks the worker until the main thread has run the callable. That is why
        // the plain int can be read right after without an atomic. It also means the main thread
        // must keep spinning for the call to return.
        PerformOnMainThread([&] { value = 42; }, true);
        sawValue = (value == 42);
        workerDone = true;
    });
    // The main thread spins rather than joining first: a worker waiting on the main thread would
    // never finish while the main thread sat in join.
    ASSERT_TRUE(SpinUntil([&] { return workerDone.load(); }, 3000));
    worker.join();
    EXPECT_TRUE(sawValue);
}

TEST(PerformOnMainThread, FromTheMainThreadWaitingRunsAtOnceAndQueuedRunsLater) {
    int order = 0, waited = -1, queued = -1;
    // On the main thread, a waiting call runs its callable inline and a queued one waits for a
    // later loop pass. So although the queued call comes first, waited gets 0 and queued gets 1.
    PerformOnMainThread([&] { queued = order++; }, false);
    PerformOnMainThread([&] { waited = order++; }, true);
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(queued, -1);
    ASSERT_TRUE(SpinUntil([&] { return queued >= 0; }, 3000));
    EXPECT_EQ(queued, 1);
}

TEST(PerformAfterDelay, ZeroDelayRunsOnTheNextPassNotNow) {
    bool ran = false;
    // Even a delay of 0 defers the callable to a later pass of the loop instead of running it
    // inside the call.
    PerformAfterDelay(0.0, [&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(SpinUntil([&] { return ran; }, 3000));
}

}  // namespace
