// The gate the packet loop passes on every turn: open, or closed while paused.
#pragma once

#include <atomic>
#include <mutex>

#include "XSyncObject.h"

namespace qbconv {

class PauseGate {
public:
    // Any thread.
    void Close() {
        std::lock_guard<std::mutex> g(m_change);
        m_closed.store(true, std::memory_order_release);
        m_event.ResetEvent();
    }
    void Open() {
        std::lock_guard<std::mutex> g(m_change);
        m_event.SetEvent();
        m_closed.store(false, std::memory_order_release);
    }
    // The conversion thread: returns at once while open, else waits until opened.
    void Pass() {
        if (m_closed.load(std::memory_order_acquire)) m_event.Lock(-1);
    }

private:
    std::mutex m_change;                // orders Close and Open from different threads
    std::atomic<bool> m_closed{false};  // read without the lock on every pass
    CXEvent m_event{TRUE};              // manual reset: set while open
};

}  // namespace qbconv
