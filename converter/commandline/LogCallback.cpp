// FFmpeg's process-wide log callback as the tools change it.
#include "commandline/LogCallback.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace qbcmd {

namespace {

struct LogCallbackState {
    std::mutex lock;
    LogCallback current = av_log_default_callback;  // guarded by lock
    int quietRuns = 0;                              // guarded by lock
    LogCallback beforeQuiet = nullptr;              // guarded by lock
    LogCallback silent = nullptr;                   // guarded by lock
};

// FFmpeg's callback is one per process, so is what we know of it.
LogCallbackState& State() {
    static LogCallbackState state;
    return state;
}

}  // namespace

void InstallLogCallback(LogCallback cb) {
    std::lock_guard<std::mutex> g(State().lock);
    State().current = cb;
    av_log_set_callback(cb);
}

LogCallback CurrentLogCallback() {
    std::lock_guard<std::mutex> g(State().lock);
    return State().current;
}

void HelpLogCallback(void*, int, const char* fmt, va_list vl) { std::vfprintf(stdout, fmt, vl); }

ScopedLogCallback::ScopedLogCallback(LogCallback cb) : m_installed(cb) {
    std::lock_guard<std::mutex> g(State().lock);
    m_previous = State().current;
    State().current = cb;
    av_log_set_callback(cb);
}

ScopedLogCallback::~ScopedLogCallback() {
    // Flushes the standard output before giving the callback back, so text that HelpLogCallback
    // wrote with vfprintf is out before any later output.
    std::fflush(stdout);
    std::lock_guard<std::mutex> g(State().lock);
    // If another callback was installed while this scope lived, that newer one stays and
    // m_previous is dropped.
    if (State().current != m_installed) return;
    State().current = m_previous;
    av_log_set_callback(m_previous);
}

QuietLogScope::QuietLogScope(LogCallback silent) {
    std::lock_guard<std::mutex> g(State().lock);
    LogCallbackState& s = State();
    if (s.quietRuns++ == 0) {
        s.beforeQuiet = s.current;
        s.silent = silent;
        s.current = silent;
        av_log_set_callback(silent);
    }
}

QuietLogScope::~QuietLogScope() {
    std::lock_guard<std::mutex> g(State().lock);
    LogCallbackState& s = State();
    // With nested scopes only the last end restores. For example, two scopes where the first saved
    // X: the inner end drops the count to 1 and does nothing, and the outer end puts X back unless
    // the silent callback was replaced meanwhile.
    if (--s.quietRuns == 0 && s.current == s.silent) {
        s.current = s.beforeQuiet;
        av_log_set_callback(s.beforeQuiet);
    }
}

}  // namespace qbcmd
