// The keys that read more input after them: c/C (a filter-graph command
// line) and d/D (codec debug flags). Keys come only from a terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "records/TranscodeRecords.h"
#include "transcode/FilterCommand.h"

namespace qbconv {

struct ConverterState;
class FrameCoding;

// Reads bytes from the terminal `fd` up to a newline or carriage return,
// keeping positive bytes (at most 4095) in `line`, waiting for more while
// none is there. Ends early at end of input, on a read error or on `stop`.
// Returns the last byte read (not positive when the line did not end).
int ReadKeyLine(int fd, std::string& line, const std::atomic<int32_t>* stop);

// Fields read from "<target> <time> <command> [<argument>]" (0 to 4).
int ParseFilterCommand(const std::string& line, FilterCommand* cmd);

// The debug value after `current` for the key D.
int NextDebugValue(int current);

// Acts on 'c', 'C', 'd' and 'D' (others are left alone), reading what
// follows from `fd`; messages for the user go to `err`.
void RunKeyCommand(ConverterState& conv, TranscodeLists& lists, FrameCoding& coding, int fd,
                   int key, FILE* err = stderr);

}  // namespace qbconv
