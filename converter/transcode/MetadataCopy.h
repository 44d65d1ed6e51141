// Metadata and chapters of a new output: metadata maps, chapter copy, the
// automatic copies from the inputs and hand-set -metadata entries.
#pragma once

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

struct ConverterState;

// Applies every metadata step to the output `out` (already in `lists`).
int ApplyOutputMetadata(ConverterState& conv, TranscodeLists& lists, qbopt::FileOptions& o,
                        OutputFileEntry& out);

// Copies the input's chapters that fall inside the output's window.
int CopyChapters(const InputFileEntry& in, OutputFileEntry& out, bool copyMetadata);

}  // namespace qbconv
