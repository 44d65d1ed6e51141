// The display link: ticks on its own thread, repaints on the main thread.
#include "platform/DisplayLink.h"

#include "platform/RunLoop.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace platform;
using platform_test::SpinFor;
using platform_test::SpinUntil;

namespace {

// Counts every paint it receives and latches a flag if any paint ever runs off the main thread, so
// the tests can check both how often and where the link repaints.
class CountingView : public QWidget {
public:
    int paints = 0;
    bool paintedOffMain = false;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        if (!IsMainThread()) paintedOffMain = true;
    }
};

// The screen's rate must be a plausible number of hertz, and a link made for any view reports
// exactly that same value.
TEST(DisplayLink, RefreshRateComesFromTheScreen) {
    const double rate = MainDisplayRefreshRate();
    EXPECT_GE(rate, 1.0);
    EXPECT_LE(rate, 1000.0);
    CountingView view;
    DisplayLink link(&view);
    EXPECT_DOUBLE_EQ(link.refreshRate(), rate);
}

// start() and stop() return true only when they flip the running state: stopping a stopped link
// and starting a running one both return false, and a stopped link can be started again.
TEST(DisplayLink, StartAndStopAnswerWhetherTheyChangedAnything) {
    CountingView view;
    DisplayLink link(&view);
    EXPECT_FALSE(link.isRunning());
    EXPECT_FALSE(link.stop());
    EXPECT_TRUE(link.start());
    EXPECT_TRUE(link.isRunning());
    EXPECT_FALSE(link.start());
    EXPECT_TRUE(link.stop());
    EXPECT_FALSE(link.isRunning());
    EXPECT_FALSE(link.stop());
    EXPECT_TRUE(link.start());  // and again after a stop
    EXPECT_TRUE(link.stop());
}

TEST(DisplayLink, TicksAtAboutTheRefreshRateAndRepaintsOnTheMainThread) {
    CountingView view;
    view.resize(64, 48);
    view.show();
    std::atomic<int> asked{0};
    std::atomic<bool> askedOffMain{false};
    // The callback is the view's answer to "do you want a repaint?": every call is counted and its
    // thread checked, and it always says yes here so each request becomes a redraw.
    DisplayLink link(&view, [&] {
        if (!IsMainThread()) askedOffMain = true;
        ++asked;
        return true;
    });
    // Lets the paints caused by show() happen first, so they stay out of the count taken as the
    // baseline.
    SpinFor(50);
    const int paintsBefore = view.paints;

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link.start());
    SpinFor(1000);
    link.stop();
    const double seconds = clock.elapsed() / 1000.0;

    // Generous bounds: this says "paced by the refresh rate", not how well.
    const double expected = link.refreshRate() * seconds;
    // Worked example: at 60 Hz over 1.0 s the expected count is 60, so ticks must fall between 24
    // and 96 and redraws must exceed 15.
    EXPECT_GT(static_cast<double>(link.tickCount()), expected * 0.4);
    EXPECT_LT(static_cast<double>(link.tickCount()), expected * 1.6);
    EXPECT_GT(static_cast<double>(link.redrawCount()), expected * 0.25);
    EXPECT_LE(link.redrawCount(), link.tickCount());
    // Each redraw comes from one yes from the callback, so the number of times it was asked equals
    // the redraw count.
    EXPECT_EQ(static_cast<uint64_t>(asked.load()), link.redrawCount());
    EXPECT_FALSE(askedOffMain);
    EXPECT_GT(view.paints - paintsBefore, 10);
    EXPECT_FALSE(view.paintedOffMain);
}

TEST(DisplayLink, NoRepaintAfterStopOrWhenTheViewDoesNotWantOne) {
    CountingView view;
    bool wanted = false;
    // A plain bool is enough because the callback is asked on the main thread, the thread that
    // writes it.
    DisplayLink link(&view, [&] { return wanted; });
    ASSERT_TRUE(link.start());
    // While the view declines, ticks keep coming but none becomes a redraw.
    ASSERT_TRUE(SpinUntil([&] { return link.tickCount() >= 5; }, 3000));
    EXPECT_EQ(link.redrawCount(), 0u);

    wanted = true;
    ASSERT_TRUE(SpinUntil([&] { return link.redrawCount() >= 3; }, 3000));
    link.stop();
    const uint64_t ticks = link.tickCount();
    const uint64_t redraws = link.redrawCount();
    // After stop(), 100 ms of running the event loop must add neither ticks nor redraws.
    SpinFor(100);
    EXPECT_EQ(link.tickCount(), ticks);
    EXPECT_EQ(link.redrawCount(), redraws);
}

TEST(DisplayLink, ABusyMainThreadGetsOneRequestNotAPile) {
    CountingView view;
    int asked = 0;
    DisplayLink link(&view, [&] {
        ++asked;
        return true;
    });
    ASSERT_TRUE(link.start());
    // Sleeping blocks the main thread's event loop, so the tick thread keeps counting while no
    // request can be served.
    QThread::msleep(300);  // the main thread is busy: ticks go on, requests wait
    const uint64_t ticks = link.tickCount();
    SpinFor(5);
    link.stop();
    EXPECT_GT(ticks, 5u);
    // More than 5 ticks passed during the sleep, yet at most 3 callbacks ran: requests made while
    // one is still pending are merged, not queued.
    EXPECT_LE(asked, 3);
}

TEST(DisplayLink, SurvivesItsViewAndBeingDestroyedWhileRunning) {
    auto view = std::make_unique<CountingView>();
    auto link = std::make_unique<DisplayLink>(view.get());
    ASSERT_TRUE(link->start());
    ASSERT_TRUE(SpinUntil([&] { return link->redrawCount() >= 2; }, 3000));
    // Destroying the view while the link runs: the link keeps ticking but has nothing left to
    // redraw.
    view.reset();
    const uint64_t redraws = link->redrawCount();
    SpinFor(60);
    EXPECT_EQ(link->redrawCount(), redraws);  // nothing to repaint any more
    EXPECT_GT(link->tickCount(), 0u);
    link.reset();  // still running: stops, and drops a request still queued
    // Runs the event loop after the link is gone so that any request it had queued is delivered or
    // dropped within the test.
    SpinFor(30);
}

}  // namespace
