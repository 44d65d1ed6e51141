// Small helpers the transcode files share: the last matching per-stream
// value with its fatal report, file errors recorded as the run's failure,
// and the time window of an output file.
#pragma once

#include <cstdint>
#include <string>

#include "options/PerStreamList.h"

struct AVFormatContext;
struct AVStream;

namespace qbconv {

struct ConverterState;
struct InputStreamEntry;
struct OutputFileEntry;
struct OutputStreamEntry;

// The last entry of `list` matching `st`; null when none. A bad specifier
// records a fatal failure in `conv` and sets *failed.
const qbopt::SpecifiedValue* LastMatch(ConverterState& conv, const char* step,
                                       const qbopt::PerStreamList& list, AVFormatContext* fmt,
                                       AVStream* st, bool* failed);

// Logs "<file>: <error text>" and records it as the run's failure; returns err.
int FileFailure(ConverterState& conv, const char* step, const std::string& filename, int err);

// True when `ost` takes from input stream `istIndex` and the input's current
// time lies in the output file's window; past the window's end the stream is
// marked as having reached its limit.
bool OutputAcceptsInput(const InputStreamEntry& ist, int32_t istIndex, OutputStreamEntry& ost,
                        const OutputFileEntry& out);

// The final component of a path ('/' separated); empty for "", "." and "..".
std::string SafeBaseName(const std::string& path);

}  // namespace qbconv
