// Audio block syntax of AC-3: every field of one audio block up to the
// mantissas, with the exponent codes kept for unpacking.
#pragma once

#include "audio/ac3/Ac3BitReader.h"
#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// Reads one audio block (blockIndex 0..5) into block, which keeps what the
// previous block sent where this one reuses it. false on a field that the
// syntax does not allow (coupling range, bandwidth code) or a short frame.
bool ac3_parse_audblk(BitReader& bits, const Bsi& bsi, int blockIndex, AudioBlock& block);

}  // namespace ac3
