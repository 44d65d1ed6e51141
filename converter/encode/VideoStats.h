// The -vstats line written after each encoded video packet.
#pragma once

#include <cstdint>

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// Writes the line of the packet just written (its statistics are in
// ost.coded_frame). Opens conv.stats_file at first use; negative after a
// recorded failure.
int WriteVideoStatistics(ConverterState& conv, const OutputStreamEntry& ost, int64_t frameSize);

}  // namespace qbconv
