// Diagnostic lines.
#include "platform/SystemLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Formats a printf-style message into one line, then hands it to the sink or writes it to standard
// error. One mutex covers reading the sink, calling it and writing, so lines from different
// threads never interleave.
std::mutex g_logLock;
std::function<void(const QString&)> g_sink;

}  // namespace

void SystemLog(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This first pass, on a copy of the arguments, only measures the text. A zero or negative
    // (failed) length leaves an empty line.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);

    QString line = QString::fromUtf8(text.data());
    if (line.endsWith(u'\n')) line.chop(1);
    std::lock_guard<std::mutex> guard(g_logLock);
    if (g_sink) {
        g_sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

void SetSystemLogSink(std::function<void(const QString&)> sink) {
    std::lock_guard<std::mutex> guard(g_logLock);
    g_sink = std::move(sink);
}

}  // namespace platform
