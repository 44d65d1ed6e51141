// Opening one output: the muxer context, its streams, metadata and limits.
// The file itself is created only by the set-up, once every input is open.
#pragma once

#include <string>

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

class Concatenation;
struct ConverterState;

// 0, or negative after a recorded failure; resets `o` as after an output.
// Streams are chained over the inputs through `concat` with -concat.
int OpenOutputFile(ConverterState& conv, TranscodeLists& lists, qbopt::FileOptions& o,
                   const char* filename, Concatenation* concat);

// Refuses to replace an existing plain file unless -y was given (and always with -n).
int CheckOverwrite(ConverterState& conv, const std::string& filename);

// Creates the file of an output that writes one (AVFMT_NOFILE otherwise).
int CreateOutputFile(ConverterState& conv, OutputFileEntry& out);

}  // namespace qbconv
