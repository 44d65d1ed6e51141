// Layer I and layer II sample reading and requantisation.
#include "MpaRequantise.h"

#include <cstring>

namespace mpa {

namespace {

// Fills N rows with three base-levels digits, least significant first, each centred by half. For 3
// levels, code 5 gives (1, 0, -1). Codes at or above levels cubed (27, 125, 729) wrap through the
// modulo of the top digit, so every value stays within -half..half.
template <size_t N>
void FillDegroup(int8_t (&t)[N][3], int levels) {
    const int half = (levels - 1) / 2;
    for (int c = 0; c < static_cast<int>(N); ++c) {
        t[c][0] = static_cast<int8_t>(c % levels - half);
        t[c][1] = static_cast<int8_t>(c / levels % levels - half);
        t[c][2] = static_cast<int8_t>(c / (levels * levels) % levels - half);
    }
}

}  // namespace

Requantiser::Requantiser() { BuildTables(); }

void Requantiser::BuildTables() {
    FillDegroup(m_degroup3, 3);
    FillDegroup(m_degroup5, 5);
    FillDegroup(m_degroup9, 9);
    // The factor is 2 / levels, so 3 levels gives a step of 2/3 per unit of the centred code.
    for (int i = 0; i < kQuantClassCount; ++i)
        m_factor[i] = static_cast<float>(2.0 / kQuantClasses[i].levels);
}

// The masks match the table sizes of 32, 128 and 1024 rows, which are 5, 7 and 10 bits. Any level
// count other than 3 or 5 uses the 9-level table.
const int8_t* Requantiser::Degroup(int levels, int code) const {
    switch (levels) {
    case 3:
        return m_degroup3[code & 31];
    case 5:
        return m_degroup5[code & 127];
    default:
        return m_degroup9[code & 1023];
    }
}

// Reads one sample per allocated subband in bitstream order, so it must follow ReadLayer1SideInfo
// on the same reader. Zeroing first leaves unallocated subbands silent.
void Requantiser::ReadLayer1Block(BitReader& br, const SideInfo& si, float out[2][32]) const {
    std::memset(out, 0, sizeof(float) * 2 * 32);
    const int nch = si.channels;
    for (int sb = 0; sb < 32; ++sb) {
        const int reads = sb < si.bound ? nch : 1;
        for (int ch = 0; ch < reads; ++ch) {
            const int nb = si.quant[ch][sb];
            if (!nb) continue;
            // The nb-bit code is centred by 2^(nb-1) - 1 and scaled by 2 / (2^nb - 1). With nb =
            // 4, codes 0..15 become -7..8, each times 2/15.
            const int v = static_cast<int>(br.Read(nb)) - ((1 << (nb - 1)) - 1);
            const float q = static_cast<float>(v) * (2.0f / static_cast<float>((1 << nb) - 1));
            // In shared subbands one code serves both channels, and each channel applies its own
            // scale factor.
            if (reads == 1 && nch == 2) {
                out[0][sb] = q * si.scale[0][0][sb];
                out[1][sb] = q * si.scale[1][0][sb];
            } else {
                out[ch][sb] = q * si.scale[ch][0][sb];
            }
        }
    }
}

// Reads three consecutive samples per allocated subband below sblimit, subband by subband and
// channel by channel within each subband. part selects which of the three scale factors applies,
// and zeroing first leaves the rest silent.
void Requantiser::ReadLayer2Granule(BitReader& br, const SideInfo& si, int part,
                                    float out[2][3][32]) const {
    std::memset(out, 0, sizeof(float) * 2 * 3 * 32);
    const int nch = si.channels;
    for (int sb = 0; sb < si.sblimit; ++sb) {
        const int reads = sb < si.bound ? nch : 1;
        for (int ch = 0; ch < reads; ++ch) {
            const int cls = si.quant[ch][sb];
            if (cls < 0) continue;
            const QuantClass& qc = kQuantClasses[cls];
            float v[3];
            if (qc.grouped) {
                // A grouped class packs its three samples into one code of qc.bits bits (5, 7 or
                // 10).
                const int8_t* d = Degroup(qc.levels, static_cast<int>(br.Read(qc.bits)));
                for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(d[i]);
            } else {
                const int off = (1 << (qc.bits - 1)) - 1;
                // Three codes of up to 8 bits fit one read of at most 24 bits, within the reader's
                // 25-bit limit, with the first sample in the top bits. Example: 7 levels uses 3
                // bits, a 9-bit read and an offset of 3.
                if (qc.bits <= 8) {  // three codes in one read
                    const uint32_t w = br.Read(3 * qc.bits);
                    const uint32_t mask = (1u << qc.bits) - 1u;
                    v[0] = static_cast<float>(static_cast<int>(w >> (2 * qc.bits)) - off);
                    v[1] = static_cast<float>(static_cast<int>((w >> qc.bits) & mask) - off);
                    v[2] = static_cast<float>(static_cast<int>(w & mask) - off);
                } else {
                    // Wider codes take three reads, because 3 * 9 = 27 bits would pass the
                    // reader's limit.
                    for (int i = 0; i < 3; ++i)
                        v[i] = static_cast<float>(static_cast<int>(br.Read(qc.bits)) - off);
                }
            }
            const float f = m_factor[cls];
            // A shared subband writes the same three values to both channels, each with its own
            // scale factor for this part.
            if (reads == 1 && nch == 2) {
                for (int c = 0; c < 2; ++c) {
                    const float s = f * si.scale[c][part][sb];
                    for (int i = 0; i < 3; ++i) out[c][i][sb] = v[i] * s;
                }
            } else {
                const float s = f * si.scale[ch][part][sb];
                for (int i = 0; i < 3; ++i) out[ch][i][sb] = v[i] * s;
            }
        }
    }
}

}  // namespace mpa
