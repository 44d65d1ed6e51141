// The main loop: set-up, choosing the input that is furthest behind,
// reading, timestamp correction, copy or decode, then trailers and clean-up.
#pragma once

#include "records/StageFlavour.h"
#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;
class Concatenation;
class FrameCoding;
class ProgressReport;
struct InputInterrupt;

struct LoopParts {
    TranscodeLists& lists;
    FrameCoding& coding;
    ProgressReport& progress;
    InputInterrupt& interrupt;
    int64_t& lastKeyPoll;  // µs of the last key poll (per converter object)
    const StageFlavour* flavour = &kConverterFlavour;
    Concatenation* concat = nullptr;  // with -concat; null: the loop ends with its inputs
};

// 0 after a normal end (inputs used up, a limit, q or Stop), negative on failure.
int RunTranscoding(ConverterState& conv, LoopParts parts);

// Hands one packet (null: drain) of `ist` to its decoder or to the copying
// outputs; the last copying output takes the packet's data, leaving it blank.
int ProcessInputPacket(ConverterState& conv, LoopParts& parts, InputStreamEntry& ist,
                       AVPacket* pkt);

}  // namespace qbconv
