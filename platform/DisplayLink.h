// Paces the redraw of a view at the main screen's refresh rate: a thread of
// its own ticks with a precise clock and, on each tick, asks the main thread
// to repaint the view. The view is touched only on the main thread, and a
// request still waiting there is not repeated, so a busy main thread is not
// flooded.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// The primary screen's refresh rate in Hz; 60 when there is no screen or it
// reports no usable rate.
double MainDisplayRefreshRate();

class DisplayLink {
public:
    // wantsRedraw, when given, is asked on the main thread before each repaint
    // request; answering false skips that repaint. Main thread only.
    explicit DisplayLink(QWidget* view, std::function<bool()> wantsRedraw = {});
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Starts ticking when not running; true only when it was started now.
    bool start();
    // Stops ticking when running; true only when it was stopped now. No
    // repaint is requested after it returns.
    bool stop();
    bool isRunning() const;

    double refreshRate() const { return m_rate; }
    // Ticks since creation, and repaints requested on the main thread.
    uint64_t tickCount() const { return m_ticks.load(); }
    uint64_t redrawCount() const { return m_redraws.load(); }

private:
    void run();
    void tick();
    void redrawOnMainThread();

    QPointer<QWidget> m_view;
    std::function<bool()> m_wantsRedraw;
    double m_rate;
    QObject* m_receiver;  // lives on the main thread; queued requests go to it

    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_running = false;
    bool m_quit = false;

    std::atomic<bool> m_pending{false};
    std::atomic<uint64_t> m_ticks{0};
    std::atomic<uint64_t> m_redraws{0};
};

}  // namespace platform
