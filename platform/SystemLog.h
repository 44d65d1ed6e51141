// Diagnostics of the application: one line per message on the standard
// error, or to a sink put in place (tests read the lines there).
#pragma once

#include <QString>

#include <functional>

namespace platform {

// printf-style; a final newline is added unless the message has one.
void SystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Null brings back the standard error. The sink may be called from any
// thread, one line at a time.
void SetSystemLogSink(std::function<void(const QString& line)> sink);

}  // namespace platform
