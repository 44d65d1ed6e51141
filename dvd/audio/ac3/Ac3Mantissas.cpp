// AC-3 mantissa unpacking and dequantisation.
#include "audio/ac3/Ac3Mantissas.h"

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

namespace {

// Grouped mantissas (pointers 1, 2 and 4) share their groups across the
// channels of a block.
class MantissaReader {
public:
    // The reader lives for one call of ac3_unpack_mantissas, so a group opened by one channel is
    // finished by the next channel or by the coupling channel, and no group carries over into the
    // next block.
    MantissaReader(BitReader& bits) : m_bits(bits) {}

    // Q15 value of one mantissa with pointer bap >= 1; false on a bad code.
    bool Read(int bap, double& value) {
        switch (bap) {
        // Three 3-level values share one 5-bit code, code = 9a + 3b + c. For example, code 14
        // gives a = 1, b = 1 and c = 2. Codes above 26 have no meaning.
        case 1:
            if (m_n1 == 0) {
                const uint32_t code = m_bits.Get(5);
                if (code > 26) return false;
                m_g1[0] = kLevels3[code / 9];
                m_g1[1] = kLevels3[(code % 9) / 3];
                m_g1[2] = kLevels3[code % 3];
                m_n1 = 3;
            }
            // m_n1 counts the values still unread in the group, so 3 - m_n1-- hands out indices 0,
            // 1 and 2 in order.
            value = m_g1[3 - m_n1--] * 32768.0;
            return true;
        case 2:
            if (m_n2 == 0) {
                // Three 5-level values share one 7-bit code, code = 25a + 5b + c. The largest
                // valid code is 124.
                const uint32_t code = m_bits.Get(7);
                if (code > 124) return false;
                m_g2[0] = kLevels5[code / 25];
                m_g2[1] = kLevels5[(code % 25) / 5];
                m_g2[2] = kLevels5[code % 5];
                m_n2 = 3;
            }
            value = m_g2[3 - m_n2--] * 32768.0;
            return true;
        case 3: {
            // Seven levels are not grouped: each value takes its own 3-bit code, and code 7 is
            // rejected.
            const uint32_t code = m_bits.Get(3);
            if (code > 6) return false;
            value = kLevels7[code] * 32768.0;
            return true;
        }
        case 4:
            if (m_n4 == 0) {
                // Two 11-level values share one 7-bit code, code = 11a + b. The largest valid code
                // is 120.
                const uint32_t code = m_bits.Get(7);
                if (code > 120) return false;
                m_g4[0] = kLevels11[code / 11];
                m_g4[1] = kLevels11[code % 11];
                m_n4 = 2;
            }
            value = m_g4[2 - m_n4--] * 32768.0;
            return true;
        case 5: {
            // Fifteen levels take a 4-bit code each, and code 15 is rejected.
            const uint32_t code = m_bits.Get(4);
            if (code > 14) return false;
            value = kLevels15[code] * 32768.0;
            return true;
        }
        default: {
            // For the other pointers, a signed q-bit mantissa is shifted up to 16 bits. For
            // example, q = 5 and a read value of -3 give -3 * 2^11 = -6144.
            const int q = kMantissaBits[bap];
            value = double(m_bits.GetSigned(q) * (1 << (16 - q)));
            return true;
        }
        }
    }

private:
    BitReader& m_bits;
    // These count the values left in the open group of each grouped class. Zero means the next
    // read fetches a new code.
    int m_n1 = 0, m_n2 = 0, m_n4 = 0;
    double m_g1[3] = {}, m_g2[3] = {}, m_g4[2] = {};
};

// Fills bins [start, end) of one channel. A bin with pointer 0 takes the next dither value when
// dith is set, and 0 otherwise. Each value is scaled by kExpScale[exp] = 2^-(15 + e). For example,
// 16384 with e = 2 gives 0.125. It returns false as soon as a code is bad, which leaves later bins
// unwritten.
bool ReadChannel(MantissaReader& reader, const int8_t* exp, const uint8_t* bap, int start, int end,
                 bool dith, Dither& dither, double* coef) {
    for (int bin = start; bin < end; ++bin) {
        double m = 0.0;
        if (bap[bin] == 0) {
            if (dith) m = double(dither.Next());
        } else if (!reader.Read(bap[bin], m)) {
            return false;
        }
        coef[bin] = m * kExpScale[exp[bin]];
    }
    return true;
}

}  // namespace

bool ac3_unpack_mantissas(BitReader& bits, const Bsi& bsi, const AudioBlock& b, ChannelArrays& a,
                          Dither& dither) {
    MantissaReader reader(bits);
    bool gotCoupling = false;
    for (int ch = 0; ch < bsi.nfchans; ++ch) {
        if (!ReadChannel(reader, a.exp[ch], a.bap[ch], 0, b.end[ch], b.dithflag[ch] != 0, dither,
                         a.coef[ch]))
            return false;
        // The coupling channel's mantissas follow the first coupled channel only. They are stored
        // unscaled and with no dither; a bin with pointer 0 is set to 0.
        if (b.cplinu && b.chincpl[ch] && !gotCoupling) {
            gotCoupling = true;
            for (int bin = b.cplstrtmant; bin < b.cplendmant; ++bin) {
                double m = 0.0;
                const int bap = a.bap[kCpl][bin];
                if (bap != 0 && !reader.Read(bap, m)) return false;
                a.cplmant[bin] = m;
            }
        }
    }
    // The LFE channel uses bins 0 to 6 and is never dithered.
    if (bsi.lfeon &&
        !ReadChannel(reader, a.exp[kLfe], a.bap[kLfe], 0, 7, false, dither, a.coef[kLfe]))
        return false;
    // Bits read past the end of the frame are caught here once, not at each read.
    return !bits.Overrun();
}

}  // namespace ac3
