// Display-refresh pacing for the video view.
#include "platform/DisplayLink.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include <chrono>
#include <cmath>

namespace platform {

// primaryScreen needs a QGuiApplication. Under a plain QCoreApplication, or with no application at
// all, the rate falls back to 60. The 1–1000 range rejects 0, NaN and infinity.
double MainDisplayRefreshRate() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const double rate = screen->refreshRate();
            if (std::isfinite(rate) && rate >= 1.0 && rate <= 1000.0) return rate;
        }
    }
    return 60.0;
}

// The receiver is created on the constructing (main) thread. That thread affinity is what makes
// queued lambdas run there.
DisplayLink::DisplayLink(QWidget* view, std::function<bool()> wantsRedraw)
    : m_view(view),
      m_wantsRedraw(std::move(wantsRedraw)),
      m_rate(MainDisplayRefreshRate()),
      m_receiver(new QObject) {}

// stop joins the thread, so no tick can post after this point.
DisplayLink::~DisplayLink() {
    stop();
    // Deleting the receiver drops any request still queued for it.
    delete m_receiver;
}

bool DisplayLink::start() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();
    m_quit = false;
    m_running = true;
    m_thread = std::thread(&DisplayLink::run, this);
    return true;
}

// The thread is moved out under the lock and joined after the lock is released. run takes m_lock
// again after each tick, so joining while holding it could deadlock.
bool DisplayLink::stop() {
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_running) return false;
        m_running = false;
        m_quit = true;
        finished = std::move(m_thread);
    }
    m_wake.notify_all();
    if (finished.joinable()) finished.join();
    return true;
}

bool DisplayLink::isRunning() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_running;
}

void DisplayLink::run() {
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_rate));
    auto next = Clock::now() + period;
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_quit) {
        // wait_until returns true only when stop has set m_quit, and then the loop exits. A
        // timeout returns false and leads to a tick.
        if (m_wake.wait_until(guard, next, [this] { return m_quit; })) break;
        // Ticking runs without the lock, so start, stop and isRunning never wait on it.
        guard.unlock();
        tick();
        guard.lock();
        next += period;
        const auto now = Clock::now();
        // Suppose the thread stalls for 50 ms at 60 Hz. next is reset to now plus one period,
        // instead of firing three catch-up ticks.
        if (next <= now) next = now + period;  // fell behind: skip the missed ticks
    }
}

void DisplayLink::tick() {
    ++m_ticks;
    // exchange returns the previous value. While a request is still queued, this tick posts
    // nothing, and redrawOnMainThread clears the flag.
    if (m_pending.exchange(true)) return;
    QMetaObject::invokeMethod(
        m_receiver, [this] { redrawOnMainThread(); }, Qt::QueuedConnection);
}

void DisplayLink::redrawOnMainThread() {
    m_pending = false;
    // A request queued before stop does nothing once stop has run.
    if (!isRunning()) return;
    QWidget* view = m_view.data();
    // QPointer reads null once the widget has been destroyed.
    if (view == nullptr) return;
    if (m_wantsRedraw && !m_wantsRedraw()) return;
    ++m_redraws;
    view->update();
}

}  // namespace platform
