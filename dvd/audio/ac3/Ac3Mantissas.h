// Mantissa unpacking and dequantisation of AC-3: grouped and symmetric
// quantiser classes, two's-complement mantissas, dither for zero pointers.
#pragma once

#include "audio/ac3/Ac3BitReader.h"
#include "audio/ac3/Ac3Dither.h"
#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// Reads the mantissas of one block in stream order (full-bandwidth channels,
// the coupling channel after the first coupled one, then the LFE channel) and
// scales them by their exponents into arrays.coef (uncoupled bins) and
// arrays.cplmant (coupling channel, Q15 units before scaling). false on a
// group code or index out of range, or a short frame.
bool ac3_unpack_mantissas(BitReader& bits, const Bsi& bsi, const AudioBlock& block,
                          ChannelArrays& arrays, Dither& dither);

}  // namespace ac3
