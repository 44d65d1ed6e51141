// Two-pass log files: "<prefix>-<n>.log" written in pass 1, read into the
// encoder's statistics input in pass 2.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qbconv {

struct ConverterState;

using LogFilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// The log file name of output stream number `index` (in the output stream list).
std::string PassLogName(const std::string& prefix, int index);

// For an encoder asking for pass 1 or 2 (H.264 keeps its own files): pass 2
// reads the log into enc->stats_in, pass 1 opens `*log` for writing.
// Negative after a recorded fatal failure.
int PreparePassLog(ConverterState& conv, AVCodecContext* enc, int index, LogFilePtr* log);

}  // namespace qbconv
