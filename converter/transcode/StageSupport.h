// Small helpers the transcode files share: the last matching per-stream
// value with its fatal report, and file errors recorded as the run's failure.
#pragma once

#include <string>

#include "options/PerStreamList.h"

struct AVFormatContext;
struct AVStream;

namespace qbconv {

struct ConverterState;

// The last entry of `list` matching `st`; null when none. A bad specifier
// records a fatal failure in `conv` and sets *failed.
const qbopt::SpecifiedValue* LastMatch(ConverterState& conv, const char* step,
                                       const qbopt::PerStreamList& list, AVFormatContext* fmt,
                                       AVStream* st, bool* failed);

// Logs "<file>: <error text>" and records it as the run's failure; returns err.
int FileFailure(ConverterState& conv, const char* step, const std::string& filename, int err);

// The final component of a path ('/' separated); empty for "", "." and "..".
std::string SafeBaseName(const std::string& path);

}  // namespace qbconv
