// The process-wide report file and its log callback.
#include "commandline/ReportFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "commandline/LogCallback.h"

namespace qbcmd {

namespace {

// One mutex covers the file handle, its name, the formatter's prefix flag and the callback saved
// on open.
struct ReportState {
    std::mutex lock;
    FILE* file = nullptr;          // guarded by lock
    std::string path;              // guarded by lock
    // av_log_format_line reads and updates this flag to know whether the next piece starts a new
    // line needing a prefix. Keeping it across calls keeps messages logged in parts on one line.
    int printPrefix = 1;           // guarded by lock: the line formatter's prefix state
    LogCallback before = nullptr;  // guarded by lock
};

// The report is one per process: FFmpeg's log callback that feeds it is too.
ReportState& State() {
    static ReportState state;
    return state;
}

void ReportLogCallback(void* avcl, int level, const char* fmt, va_list vl) {
    va_list copy;
    // The default callback consumes vl, so a copy is taken first for the report's own formatting.
    va_copy(copy, vl);
    // Runs before the report lock is taken, so the terminal shows the message as usual even while
    // another thread writes the report.
    av_log_default_callback(avcl, level, fmt, vl);
    char line[1024];
    ReportState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Lines longer than 1023 characters are cut to fit the buffer.
    av_log_format_line(avcl, level, fmt, copy, line, sizeof(line), &s.printPrefix);
    va_end(copy);
    if (s.file) {
        std::fputs(line, s.file);
        std::fflush(s.file);
    }
}

// '+' to ':' covers + , - . / the digits and ':'. '@' to 'Z' covers '@' and capitals.
bool IsSafeReportChar(unsigned char c) {
    return (c >= '+' && c <= ':') || (c >= '@' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string ReportFileName(const char* program, long long t) {
    const time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    // localtime_r fills the local tm instead of a shared static buffer.
    localtime_r(&tt, &tm);
    char name[64];
    std::snprintf(name, sizeof(name), "%s-%04d%02d%02d-%02d%02d%02d.log", program,
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return name;
}

int OpenReport(const char* program) {
    ReportState& s = State();
    const time_t now = std::time(nullptr);
    // The name is built before the lock is taken and is simply discarded when a report is already
    // open.
    std::string name = ReportFileName(program, now);
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.file) return 0;
        s.file = std::fopen(name.c_str(), "w");
        if (!s.file) {
            // errno is saved before av_log and strerror can change it.
            const int err = errno;
            av_log(nullptr, AV_LOG_ERROR, "Failed to open report \"%s\": %s\n", name.c_str(),
                   std::strerror(err));
            return AVERROR(err);
        }
        s.path = name;
        // Saved under the same lock as the file, so CloseReport can give this callback back.
        s.before = CurrentLogCallback();
    }
    // Called after the report lock is released, since InstallLogCallback takes the other mutex.
    InstallLogCallback(ReportLogCallback);
    struct tm tm {};
    localtime_r(&now, &tm);
    // This message already goes through the report callback, so it becomes the first line of the
    // file.
    av_log(nullptr, AV_LOG_INFO,
           "%s started on %04d-%02d-%02d at %02d:%02d:%02d\nReport written to \"%s\"\n", program,
           tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
           name.c_str());
    // Raises the level to at least verbose so the report gets detail, but never lowers a higher
    // level such as debug.
    if (av_log_get_level() < AV_LOG_VERBOSE) av_log_set_level(AV_LOG_VERBOSE);
    return 0;
}

bool ReportIsOpen() {
    std::lock_guard<std::mutex> g(State().lock);
    return State().file != nullptr;
}

std::string ReportPath() {
    std::lock_guard<std::mutex> g(State().lock);
    return State().path;
}

std::string QuoteReportArgument(const char* arg) {
    // An empty argument is never written bare; it comes out as "" so it stays visible.
    bool safe = *arg != 0;
    for (const char* p = arg; *p; p++)
        if (!IsSafeReportChar(static_cast<unsigned char>(*p))) safe = false;
    if (safe) return arg;
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(arg); *p; p++) {
        // These four characters are special inside shell double quotes, so each gets a backslash.
        if (*p == '\\' || *p == '"' || *p == '$' || *p == '`') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 32 || *p > 126) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

void WriteReportCommandLine(int argc, char** argv) {
    ReportState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.file) return;
    std::fputs("Command line:\n", s.file);
    for (int i = 0; i < argc; i++) {
        std::string q = QuoteReportArgument(argv[i] ? argv[i] : "");
        std::fputs(q.c_str(), s.file);
        // Arguments are separated by spaces, and a newline ends the last one.
        std::fputc(i + 1 < argc ? ' ' : '\n', s.file);
    }
    std::fflush(s.file);
}

void CloseReport() {
    ReportState& s = State();
    LogCallback before = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.file) return;
        std::fclose(s.file);
        s.file = nullptr;
        s.path.clear();
        before = s.before;
    }
    // Restores only while the report callback is still current, so a callback installed after the
    // report opened is left alone.
    if (CurrentLogCallback() == ReportLogCallback) InstallLogCallback(before);
}

}  // namespace qbcmd
