// State of one option parse: the table, the current per-file record, the
// tool's option block and object, and the first fatal error met.
#pragma once

#include <string>

#include "options/OptionRow.h"

namespace qbopt {

struct FileOptions;
class OptionSets;

// Called for every argument that is not an option (an output file name in
// the transcoders, the input in the simple player). Negative: error.
using FileNameHandler = int (*)(ParseContext& ctx, const char* name);

// What a tool tells the shared utilities about itself.
struct ToolInfo {
    const char* programName;  // "qbconvert", "qbplay"
    bool libraryHost;         // runs inside another program: no process-wide limits
    void (*printUsage)();     // logs the usage text at info level
};

struct ParseFailure {
    int code = 0;         // 0: none
    std::string option;   // option word or file name that failed
    std::string message;  // what went wrong
};

struct ParseContext {
    OptionTable table;
    FileOptions* fileOptions = nullptr;  // OPT_FILE_OFFSET / OPT_PER_STREAM base
    void* instance = nullptr;            // OPT_INSTANCE_OFFSET base (the tool's option block)
    void* tool = nullptr;                // object handed to the tool's handlers
    OptionSets* optionSets = nullptr;    // catch-all option target
    const ToolInfo* toolInfo = nullptr;
    FileNameHandler onFileName = nullptr;
    // Rows flagged OPT_THEN_EXIT call this after their handler (the
    // global-state transcoder's clean-up); null in the converter.
    void (*onThenExit)(ParseContext& ctx) = nullptr;
    ParseFailure failure;

    // Records the first fatal error and gives `code` back.
    int Fail(int code, const char* option, std::string message);
    bool Failed() const { return failure.code != 0; }
};

}  // namespace qbopt
