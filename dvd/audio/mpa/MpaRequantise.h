// Reading and requantising the subband samples of layer I and layer II
// frames, with the degrouping tables of the grouped layer II classes.
#pragma once

#include <cstdint>

#include "MpaAllocation.h"
#include "MpaBitReader.h"

namespace mpa {

class Requantiser {
public:
    Requantiser();

    // Rebuilds the degrouping tables: code c of the L-level table gives
    // (c mod L) - h, (c / L mod L) - h, (c / L^2 mod L) - h with h = (L - 1) / 2.
    void BuildTables();

    // One layer I block: a sample of every allocated subband of each channel
    // into out[ch][sb] (zeros elsewhere; shared subbands go to both channels).
    void ReadLayer1Block(BitReader& br, const SideInfo& si, float out[2][32]) const;

    // One layer II granule (three samples of each subband) of scale factor
    // part `part` into out[ch][row][sb].
    void ReadLayer2Granule(BitReader& br, const SideInfo& si, int part, float out[2][3][32]) const;

    // The degrouped triple of code `code` for 3, 5 or 9 levels.
    const int8_t* Degroup(int levels, int code) const;

private:
    int8_t m_degroup3[32][3];
    int8_t m_degroup5[128][3];
    int8_t m_degroup9[1024][3];
    float m_factor[kQuantClassCount];  // 2 / levels
};

}  // namespace mpa
