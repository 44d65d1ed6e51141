// Which input streams feed an output: the automatic choice and the -map option.
#pragma once

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

class Concatenation;
struct ConverterState;

// Creates the output streams of `oc` from the stream maps, or by the
// automatic choice when there are none (through `concat` with -concat; a
// stage without one refuses -concat). 0 or negative after a recorded failure.
int SelectOutputStreams(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                        AVFormatContext* oc, const char* filename, Concatenation* concat);

// The -map option: appends to (or disables) the stream maps of `o`.
int ParseStreamMap(ConverterState& conv, const TranscodeLists& lists, qbopt::FileOptions& o,
                   const char* arg);

}  // namespace qbconv
