// The one destination of the media library's diagnostics.
#include "MediaDiagnostics.h"

#include <atomic>

namespace {

// Set by a tool before the library comes up, read by every diagnostic.
std::atomic<FILE*> g_pDiagnostics{nullptr};

}  // namespace

void SetMediaDiagnosticsStream(FILE* pStream) { g_pDiagnostics.store(pStream); }

FILE* MediaDiagnosticsStream() {
    FILE* pStream = g_pDiagnostics.load();
    return pStream ? pStream : stdout;
}

void MediaDiagnosticV(const char* szFormat, va_list args) {
    FILE* pStream = MediaDiagnosticsStream();
    std::vfprintf(pStream, szFormat, args);
    std::fflush(pStream);
}

void MediaDiagnostic(const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    MediaDiagnosticV(szFormat, args);
    va_end(args);
}
