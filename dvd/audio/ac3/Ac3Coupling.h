// Channel coupling of AC-3: coupling coordinates and the reconstruction of
// the coupled channels' high-frequency coefficients.
#pragma once

#include "audio/ac3/Ac3Dither.h"
#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// The coordinate of one coupling band from its exponent, mantissa and the
// channel's master coordinate (already including A/52's factor 8).
double CouplingCoordinate(int cplcoexp, int cplcomant, int mstrcplco);

// Fills the coupling range of every coupled channel from the coupling
// channel's mantissas and the channel's coordinates (negated in acmod 2 for
// the right channel where the phase flag is set). Zero-pointer mantissas are
// dithered when the channel's dither flag is set.
void ac3_decouple(const Bsi& bsi, const AudioBlock& block, ChannelArrays& arrays, Dither& dither);

}  // namespace ac3
