// Exponent unpacking of AC-3: differential groups of three, expanded by the
// D15, D25 and D45 strategies.
#pragma once

#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// Decodes the exponents of every slot that sent new ones in this block into
// arrays.exp. false on a group code above 124 or an exponent outside 0..24.
bool ac3_unpack_exponents(const Bsi& bsi, const AudioBlock& block, ChannelArrays& arrays);

}  // namespace ac3
