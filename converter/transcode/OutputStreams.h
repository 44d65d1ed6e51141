// Creating one output stream with its per-stream options: encoder choice,
// frame limit, bitstream filters, codec tag and the copy switches.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

struct ConverterState;

// Appends a stream of `type` to `oc` and its record to `lists` (the file
// index is the current output file count). Null after a recorded failure.
OutputStreamEntry* NewOutputStream(ConverterState& conv, TranscodeLists& lists,
                                   const qbopt::FileOptions& o, AVFormatContext* oc,
                                   AVMediaType type, const char* filename);

}  // namespace qbconv
