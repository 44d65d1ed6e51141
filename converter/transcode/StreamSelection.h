// Which input streams feed an output: the automatic choice and the -map option.
#pragma once

#include "transcode/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

struct ConverterState;

// Creates the output streams of `oc` from the stream maps, or by the
// automatic choice when there are none. 0 or negative after a recorded failure.
int SelectOutputStreams(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                        AVFormatContext* oc, const char* filename);

// The -map option: appends to (or disables) the stream maps of `o`.
int ParseStreamMap(ConverterState& conv, const TranscodeLists& lists, qbopt::FileOptions& o,
                   const char* arg);

}  // namespace qbconv
