// Main-loop timers and main-thread hand-offs over Qt's event loop.
#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

namespace platform {

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

namespace {

// Tells a waiting caller that its function has run, or will never run: the
// call posted to the main loop owns it, and a call dropped unrun (the
// application object going away) releases the caller too.
class DoneSignal {
public:
    void set() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_done = true;
        m_wake.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_wake.wait(guard, [this] { return m_done; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
};

class SignalOnDestruction {
public:
    explicit SignalOnDestruction(std::shared_ptr<DoneSignal> done) : m_done(std::move(done)) {}
    SignalOnDestruction(const SignalOnDestruction&) = delete;
    SignalOnDestruction& operator=(const SignalOnDestruction&) = delete;
    ~SignalOnDestruction() { m_done->set(); }
    void set() { m_done->set(); }

private:
    std::shared_ptr<DoneSignal> m_done;
};

}  // namespace

void PerformOnMainThread(std::function<void()> fn, bool waitUntilDone) {
    if (!fn) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || (waitUntilDone && QThread::currentThread() == app->thread())) {
        fn();
        return;
    }
    if (!waitUntilDone) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
        return;
    }
    auto done = std::make_shared<DoneSignal>();
    auto guard = std::make_shared<SignalOnDestruction>(done);
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), guard]() mutable {
            fn();
            fn = nullptr;  // what it holds goes before the caller resumes
            guard->set();
        },
        Qt::QueuedConnection);
    guard.reset();
    done->wait();
}

struct Timer::State {
    QPointer<QTimer> timer;
    Handler handler;
    QVariantMap userInfo;
    double interval = 0.0;
    bool repeats = false;
    std::atomic<bool> valid{true};
};

namespace {

// The scheduled timers, kept alive as the main loop keeps them. Main thread
// only.
std::set<std::shared_ptr<Timer::State>>& LiveTimers() {
    static std::set<std::shared_ptr<Timer::State>> live;
    return live;
}

void InvalidateOnMainThread(const std::shared_ptr<Timer::State>& state) {
    state->valid = false;
    if (QTimer* t = state->timer.data()) {
        t->stop();
        t->deleteLater();  // the timer may be inside its own handler
    }
    state->timer.clear();
    LiveTimers().erase(state);
}

}  // namespace

Timer Timer::scheduledTimer(double seconds, bool repeats, Handler handler, QVariantMap userInfo) {
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    state->userInfo = std::move(userInfo);
    state->interval = std::isnan(seconds) ? INFINITY : std::max(seconds, 0.0);
    state->repeats = repeats;

    PerformOnMainThread(
        [state] {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) {
                state->valid = false;
                return;
            }
            auto* t = new QTimer(app);
            t->setTimerType(Qt::PreciseTimer);
            t->setSingleShot(!state->repeats);
            // An interval too long for the clock (1 / 0 among them) never comes.
            const double ms = std::min(std::round(state->interval * 1000.0), 2147483647.0);
            // A repeating timer of 0 would fire on every pass of the loop.
            t->setInterval(std::chrono::milliseconds(
                static_cast<int>(state->repeats ? std::max(ms, 1.0) : std::max(ms, 0.0))));
            std::weak_ptr<State> weak = state;
            QObject::connect(t, &QTimer::timeout, t, [weak] {
                std::shared_ptr<State> s = weak.lock();
                if (!s || !s->valid) return;
                Timer handle(s);
                if (s->handler) s->handler(handle);
                if (!s->repeats) InvalidateOnMainThread(s);
            });
            state->timer = t;
            LiveTimers().insert(state);
            t->start();
        },
        true);
    return Timer(state);
}

void Timer::invalidate() const {
    if (!d) return;
    std::shared_ptr<State> state = d;
    PerformOnMainThread([state] { InvalidateOnMainThread(state); }, true);
}

bool Timer::isValid() const { return d && d->valid; }

double Timer::timeInterval() const { return d ? d->interval : 0.0; }

const QVariantMap& Timer::userInfo() const {
    static const QVariantMap empty;
    return d ? d->userInfo : empty;
}

void PerformAfterDelay(double seconds, std::function<void()> fn) {
    if (!fn) return;
    Timer::scheduledTimer(seconds, false, [fn = std::move(fn)](const Timer&) { fn(); });
}

}  // namespace platform
