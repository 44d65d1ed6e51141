// Consistency check of a decoded AC-3 block.
#pragma once

#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// false when an exponent, pointer or coupling mantissa above bin 252 is set,
// or an uncoupled channel has a bandwidth code above 60.
bool ac3_sanity_check(const Bsi& bsi, const AudioBlock& block, const ChannelArrays& arrays);

}  // namespace ac3
