// The set-up before the packet loop: stream copy parameters, the encoder
// hooks, the output buffer size, decoders, programs, files and headers.
#pragma once

#include <cstdint>

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;
class FrameCoding;

int SetUpTranscoding(ConverterState& conv, TranscodeLists& lists, FrameCoding& coding);

// The video output buffer size for a w×h stream: the larger of `current`
// and 9·w·h + 10000, computed in 64 bits; negative when it exceeds int32.
int64_t VideoOutSize(int64_t current, int64_t width, int64_t height);

}  // namespace qbconv
