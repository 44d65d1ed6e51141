// Coefficient decoding of one block.
#include "Blocks.h"

#include <algorithm>
#include <cstdlib>

#include "DecodeStatus.h"
#include "ScanTables.h"

namespace dvdvideo {

namespace {
// Dequantised coefficients are saturated to this range before the IDCT.
inline int Saturate(int v) { return std::clamp(v, -2048, 2047); }
}  // namespace

int BlockDecoder::DecodeDcDifferential(int component)
{
    const VlcLookup& t = component ? m_tables.dcSizeChrominance : m_tables.dcSizeLuminance;
    const VlcLookup::Entry& e = t.Decode(m_bits.show_bits(32));
    if (e.value == kNoCode) {
        Fail();
        return 0;
    }
    m_bits.flush_bits(e.length);
    const int size = e.value;
    if (!size) return 0;
    const int v = int(m_bits.get_bits(size));
    return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

// Reads the escape's run and level after its 6-bit code; false on a
// forbidden level.
bool BlockDecoder::Escape(int& run, int& level)
{
    m_bits.flush_bits(6);
    run = int(m_bits.get_bits(6));
    if (m_seq.mpeg2) {
        const int v = int(m_bits.get_bits(12));
        if ((v & 0x7FF) == 0) return false;
        level = v >= 2048 ? v - 4096 : v;
        return true;
    }
    int v = int(m_bits.get_bits(8));
    if (v == 0)
        v = int(m_bits.get_bits(8));
    else if (v == 128)
        v = int(m_bits.get_bits(8)) - 256;
    else if (v > 128)
        v -= 256;
    level = v;
    return v != 0;
}

int BlockDecoder::DecodeIntra(int16_t* block, int component, int qs)
{
    const uint8_t* scan = m_pic.alternate_scan ? kAlternateScan : kZigZagScan;
    const bool mpeg2 = m_seq.mpeg2;
    const uint8_t* W = (component && m_seq.chroma_format != kChroma420) ? m_seq.chroma_intra_quantiser_matrix
                                                                        : m_seq.intra_quantiser_matrix;
    const int diff = DecodeDcDifferential(component);
    if (m_status) return -1;
    m_dc[component] += diff;
    // The predictor counts from the mid level (1024 in coefficient units).
    int dc = mpeg2 ? m_dc[component] * (1 << (3 - (m_pic.intra_dc_precision & 3))) : m_dc[component] * 8;
    dc = std::clamp(dc, -2048 - 1024, 2047 - 1024);
    block[0] = int16_t(dc);
    int sum = dc;  // parity of the standard's sum (the offset of 1024 is even)

    const VlcLookup& t = (mpeg2 && m_pic.intra_vlc_format) ? m_tables.dctOne : m_tables.dctZero;
    int last = 0;
    for (int i = 1;;) {
        const VlcLookup::Entry& e = t.Decode(m_bits.show_bits(32));
        int run = e.value & 127, level = e.value >> 7;
        if (run == kDctEndOfBlock) {
            m_bits.flush_bits(e.length);
            break;
        }
        if (run == kDctEscape) {
            if (!Escape(run, level)) {
                Fail();
                return -1;
            }
        } else if (run == kDctNoCode) {
            Fail();
            return -1;
        } else {
            m_bits.flush_bits(e.length);
            if (m_bits.get_bit()) level = -level;
        }
        i += run;
        if (i > 63) {
            Fail();
            return -1;
        }
        const int pos = scan[i];
        int v;
        if (mpeg2) {
            v = (std::abs(level) * qs * W[pos]) >> 4;
        } else {
            v = (std::abs(level) * qs * W[pos]) >> 3;
            if (v) v = (v - 1) | 1;
        }
        v = Saturate(level < 0 ? -v : v);
        block[pos] = int16_t(v);
        sum += v;
        last = i;
        ++i;
    }
    if (mpeg2 && m_mismatch && !(sum & 1)) {
        block[63] = int16_t(block[63] ^ 1);
        last = 63;
    }
    return last;
}

int BlockDecoder::DecodeNonIntra(int16_t* block, int component, int qs)
{
    const uint8_t* scan = m_pic.alternate_scan ? kAlternateScan : kZigZagScan;
    const bool mpeg2 = m_seq.mpeg2;
    const uint8_t* W = (component && m_seq.chroma_format != kChroma420) ? m_seq.chroma_non_intra_quantiser_matrix
                                                                        : m_seq.non_intra_quantiser_matrix;
    const VlcLookup& t = m_tables.dctZero;
    int sum = 0, last = -1;
    bool first = true;
    for (int i = 0;;) {
        int run, level;
        if (first && m_bits.show_bits(1)) {
            // "1s": run 0, level 1 as the first coefficient.
            m_bits.flush_bits(1);
            run = 0;
            level = m_bits.get_bit() ? -1 : 1;
        } else {
            const VlcLookup::Entry& e = t.Decode(m_bits.show_bits(32));
            run = e.value & 127;
            level = e.value >> 7;
            if (run == kDctEndOfBlock) {
                m_bits.flush_bits(e.length);
                break;
            }
            if (run == kDctEscape) {
                if (!Escape(run, level)) {
                    Fail();
                    return -1;
                }
            } else if (run == kDctNoCode) {
                Fail();
                return -1;
            } else {
                m_bits.flush_bits(e.length);
                if (m_bits.get_bit()) level = -level;
            }
        }
        first = false;
        i += run;
        if (i > 63) {
            Fail();
            return -1;
        }
        const int pos = scan[i];
        int v;
        if (mpeg2) {
            v = ((2 * std::abs(level) + 1) * qs * W[pos]) >> 5;
        } else {
            v = ((2 * std::abs(level) + 1) * qs * W[pos]) >> 4;
            if (v) v = (v - 1) | 1;
        }
        v = Saturate(level < 0 ? -v : v);
        block[pos] = int16_t(v);
        sum += v;
        last = i;
        ++i;
    }
    if (mpeg2 && m_mismatch && last >= 0 && !(sum & 1)) {
        block[63] = int16_t(block[63] ^ 1);
        last = 63;
    }
    return last;
}

}  // namespace dvdvideo
