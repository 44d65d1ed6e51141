// Moving every output stream on to the next input of its source list when
// the current inputs are used up (concatenation mode): decoders drained and
// closed, the new sources' times shifted to follow the old ones, their
// decoders opened. Encoders and outputs stay open.
#pragma once

#include "transcode/PacketLoop.h"

namespace qbconv {

// 0 when the loop may go on with the next inputs; -1 when it has to end
// (some output stream has no next input, or a decoder fails to open).
int SwitchToNextInputs(ConverterState& conv, LoopParts& parts);

}  // namespace qbconv
