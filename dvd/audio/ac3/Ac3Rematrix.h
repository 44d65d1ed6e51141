// Rematrixing of 2/0 AC-3 programmes: flagged bands carry sum and difference.
#pragma once

#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// Turns each flagged band of channels 0 and 1 into left + right, left - right.
void ac3_rematrix(const AudioBlock& block, ChannelArrays& arrays);

}  // namespace ac3
