// How a transcoder drives the shared transcode stage: the switches and
// callbacks where the global-state transcoder differs from the converter.
// The default flavour is the converter's (everything off).
#pragma once

#include <string>

namespace qbconv {

struct ConverterState;
struct TranscodeLists;

struct StageFlavour {
    // After an input is opened (its index in the input list).
    void (*input_opened)(const TranscodeLists& lists, int fileIndex) = nullptr;
    // After the set-up, with its result (negative: it failed).
    void (*setup_done)(ConverterState& conv, const TranscodeLists& lists, int result) = nullptr;
    // Every progress report line as it is made.
    void (*progress_line)(const std::string& line) = nullptr;
    // Each key read on the terminal, before it is acted on.
    void (*key_read)(int key) = nullptr;
    // When the packet loop has ended.
    void (*loop_end)() = nullptr;
    // "Press [q] to stop, [?] for help" before the loop unless an input is stdin.
    bool key_help = false;
    // A termination signal leaves the loop even while reading stdin.
    bool leave_on_termination = false;
    // Log each corrected timestamp discontinuity at debug level.
    bool log_discontinuity = false;
};

inline constexpr StageFlavour kConverterFlavour{};

}  // namespace qbconv
