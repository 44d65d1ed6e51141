// The -vstats line written after each encoded video packet.
#pragma once

#include <cstdint>

#include "transcode/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// Opens conv.stats_file at first use; negative after a recorded failure.
int WriteVideoStatistics(ConverterState& conv, const OutputStreamEntry& ost, int64_t frameSize,
                         int quality, char pictureType);

}  // namespace qbconv
