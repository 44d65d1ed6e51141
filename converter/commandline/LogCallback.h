// FFmpeg's process-wide log callback as the tools change it: the one we
// installed last, scoped replacements that give it back, the quiet-run
// silencer, and the help callback that writes to the standard output.
#pragma once

#include <cstdarg>

namespace qbcmd {

using LogCallback = void (*)(void* avcl, int level, const char* fmt, va_list vl);

// Installs `cb` with av_log_set_callback and remembers it (FFmpeg has no
// getter). Hosts that want their callback given back after a tool changed
// it install it through here.
void InstallLogCallback(LogCallback cb);
// The callback installed through InstallLogCallback, av_log_default_callback at first.
LogCallback CurrentLogCallback();

// Writes every message, whatever its level, to the standard output.
void HelpLogCallback(void* avcl, int level, const char* fmt, va_list vl);

// Installs a callback for its lifetime; gives the previous one back unless
// somebody installed another one in between.
class ScopedLogCallback {
public:
    explicit ScopedLogCallback(LogCallback cb);
    ~ScopedLogCallback();
    ScopedLogCallback(const ScopedLogCallback&) = delete;
    ScopedLogCallback& operator=(const ScopedLogCallback&) = delete;

private:
    LogCallback m_installed;
    LogCallback m_previous;
};

// Silences FFmpeg's log while at least one quiet run is alive; the last one
// to end gives the callback from before the first one back.
class QuietLogScope {
public:
    explicit QuietLogScope(LogCallback silent);
    ~QuietLogScope();
    QuietLogScope(const QuietLogScope&) = delete;
    QuietLogScope& operator=(const QuietLogScope&) = delete;
};

}  // namespace qbcmd
