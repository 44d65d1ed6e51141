// The concatenation of inputs (-concat) as the stream selection and the
// packet loop reach it; concat/ implements it.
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
struct LoopParts;

class Concatenation {
public:
    virtual ~Concatenation() = default;

    // Creates the output stream of `type` over all input streams of that
    // type in turn (none when there is no such input). Negative after a
    // recorded failure.
    virtual int LinkStreams(ConverterState& conv, TranscodeLists& lists,
                            const qbopt::FileOptions& o, AVFormatContext* oc, const char* filename,
                            AVMediaType type) = 0;
    // When the current inputs are used up: 0 when the loop may go on with
    // the next inputs, -1 when it has to end.
    virtual int SwitchToNextInputs(ConverterState& conv, LoopParts& parts) = 0;
};

}  // namespace qbconv
