// Opening one input file with the current per-file options: probing, the
// start seek, the input stream records and attachment dumps.
#pragma once

#include <atomic>

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

struct ConverterState;

// What the interrupt callback of the inputs looks at: a Stop during the
// packet loop breaks a blocking read; before the loop only the converter's
// termination count does.
struct InputInterrupt {
    ConverterState* conv = nullptr;
    std::atomic<int32_t> loop_running{0};  // set by the loop on the conversion thread, read on any
};
int InputInterruptCallback(void* opaque);

// Opens `filename`, appends its file and stream records to `lists`, then
// resets `o` as after an input. 0, or negative after a recorded failure.
int OpenInputFile(ConverterState& conv, InputInterrupt& interrupt, TranscodeLists& lists,
                  qbopt::FileOptions& o, const char* filename);

}  // namespace qbconv
