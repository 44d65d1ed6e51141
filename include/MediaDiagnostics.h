// Where the media library writes its diagnostics (the start-up banner, the
// decoder's, player's and buffers' reports): the standard output unless a
// tool points them elsewhere, as the command-line tools do so that their
// standard output carries only what they were asked to write.
#pragma once

#include <cstdarg>
#include <cstdio>

// Sends every later diagnostic to `pStream` (null: the standard output).
// Any thread; a tool calls it before InitMediaLibrary.
void SetMediaDiagnosticsStream(FILE* pStream);
// The stream the diagnostics go to.
FILE* MediaDiagnosticsStream();

// Writes one diagnostic and flushes the stream.
[[gnu::format(printf, 1, 2)]] void MediaDiagnostic(const char* szFormat, ...);
void MediaDiagnosticV(const char* szFormat, va_list args);
