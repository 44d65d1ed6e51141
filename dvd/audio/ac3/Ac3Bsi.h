// Bit stream information of an AC-3 frame.
#pragma once

#include "audio/ac3/Ac3BitReader.h"
#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// Reads every bsi field; the reader stands after syncinfo. false when the
// frame is of a version this decoder cannot read (bsid above 8) or too short.
bool ac3_parse_bsi(BitReader& bits, Bsi& bsi);

}  // namespace ac3
