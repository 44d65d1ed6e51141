// Work on the main loop: timers that fire there, and handing a function to
// the main thread from any thread, queued or waiting for it to have run.
#pragma once

#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {

// True on the thread that runs the application's main loop.
bool IsMainThread();

// Runs fn on the main thread. With waitUntilDone the caller waits until fn
// has run; called so from the main thread itself, fn runs at once. Without
// it, fn is queued and runs on a later pass of the main loop, also when the
// caller is the main thread. Without an application object there is no main
// loop and fn runs at once on the caller's thread.
void PerformOnMainThread(std::function<void()> fn, bool waitUntilDone);

// Runs fn on the main loop after the delay (0: on the next pass).
void PerformAfterDelay(double seconds, std::function<void()> fn);

// A timer scheduled on the main loop. The value is a handle: copies refer to
// the same timer, and a default-constructed handle is no timer at all, on
// which invalidate() does nothing. A scheduled timer stays alive until it is
// invalidated (a one-shot timer invalidates itself once it has fired), even
// when no handle to it is kept.
class Timer {
public:
    using Handler = std::function<void(const Timer&)>;

    Timer() = default;

    // Schedules a timer that calls handler every `seconds` (at least 1 ms),
    // or once when repeats is false. An interval beyond what the clock can
    // count (about 24 days, an infinite one among them) never fires. May be called from any thread;
    // the timer always fires on the main thread.
    static Timer scheduledTimer(double seconds, bool repeats, Handler handler,
                                QVariantMap userInfo = {});

    // Stops the timer for good; it will not fire again.
    void invalidate() const;
    bool isValid() const;
    double timeInterval() const;
    const QVariantMap& userInfo() const;

    explicit operator bool() const { return static_cast<bool>(d); }
    friend bool operator==(const Timer& a, const Timer& b) { return a.d == b.d; }

    struct State;

private:
    explicit Timer(std::shared_ptr<State> state) : d(std::move(state)) {}
    std::shared_ptr<State> d;
};

}  // namespace platform
