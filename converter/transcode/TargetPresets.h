// The -target option: one word such as "pal-dvd" expands into the format,
// codec, size, rate and rate-control options of that disc or tape format.
#pragma once

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
struct ParseContext;
}  // namespace qbopt

namespace qbconv {

struct ConverterState;

enum class TargetNorm { Unknown, Pal, Ntsc, Film };

// The norm the inputs opened so far suggest (25 fps: PAL; 29.97 or 23.976: NTSC).
TargetNorm GuessTargetNorm(const TranscodeLists& lists);

// Sets the options of `arg` through the option parser of `ctx` and the
// generic-option routine. 0, or negative after a recorded failure.
int ApplyTarget(ConverterState& conv, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                const TranscodeLists& lists, const char* arg);

}  // namespace qbconv
