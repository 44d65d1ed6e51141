// Opening the decoder of an input stream some output encodes from.
#pragma once

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// Makes and opens ist.decoder_context from the stream's parameters (once:
// an open context is kept). Resets the stream's frame and next times.
// Negative after a recorded failure.
int OpenInputDecoder(ConverterState& conv, InputStreamEntry& ist);

// Closes the decoder under the codec lock and clears `decode`.
void CloseInputDecoder(InputStreamEntry& ist);

}  // namespace qbconv
