// Output streams of the concatenation mode: one video and one audio output
// stream whose sources are every input's streams of that type in turn.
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

// Creates the output stream of `type` over all input streams of that type
// (none when there is no such input). Negative after a recorded failure.
int LinkConcatenated(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                     AVFormatContext* oc, const char* filename, AVMediaType type);

}  // namespace qbconv
