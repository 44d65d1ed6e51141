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

// The run and level of an escape from the bits after its 6-bit code (the
// next in bit 31). Returns how many bits they take, or 0 for a forbidden level.
inline int Escape(uint32_t bits, bool mpeg2, int& run, int& level) {
    // The 6 run bits come first. Each returned length counts them along with the level bits.
    run = int(bits >> 26);
    if (mpeg2) {
        const int v = int(bits >> 14 & 0xFFF);
        level = v >= 2048 ? v - 4096 : v;
        // Gives 6 + 12 bits. A level whose low 11 bits are zero (0 or -2048) is forbidden.
        return (v & 0x7FF) ? 18 : 0;
    }
    const int v = int(bits >> 18 & 0xFF), extended = int(bits >> 10 & 0xFF);
    // In MPEG-1 an 8-bit 0 introduces a positive 8-bit level, such as 0x00 0x90 giving 144. A 128
    // introduces a negative one, such as 0x80 0x70 giving 112 - 256 = -144.
    if (v == 0) {
        level = extended;
        return extended ? 22 : 0;
    }
    if (v == 128) {
        level = extended - 256;
        return 22;
    }
    // Any other value is itself a signed 8-bit level, giving 14 bits in all.
    level = v > 128 ? v - 256 : v;
    return 14;
}
}  // namespace

int BlockDecoder::DecodeDcDifferential(int component) {
    const VlcLookup& t = component ? m_tables.dcSizeChrominance : m_tables.dcSizeLuminance;
    const VlcLookup::Entry& e = t.Decode(m_bits.show_bits(32));
    if (e.value == kNoCode) {
        Fail();
        return 0;
    }
    m_bits.flush_bits(e.length);
    const int size = e.value;
    // Size 0 means a difference of 0 with no further bits.
    if (!size) return 0;
    const int v = int(m_bits.get_bits(size));
    // A value whose top bit is 0 is negative. For size 3, bits 010 give 2 - 8 + 1 = -5, while bits
    // 110 stay 6.
    return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

int BlockDecoder::DecodeIntra(int16_t* block, int component, int qs) {
    const uint8_t* W = (component && m_seq.chroma_format != kChroma420)
                           ? m_seq.chroma_intra_quantiser_matrix
                           : m_seq.intra_quantiser_matrix;
    const int diff = DecodeDcDifferential(component);
    // Any non-zero status, whether from this code or from the reader, ends the block before the
    // predictor changes.
    if (m_status) return -1;
    m_dc[component] += diff;
    // The predictor counts from the mid level (1024 in coefficient units).
    int dc = m_seq.mpeg2 ? m_dc[component] * (1 << (3 - (m_pic.intra_dc_precision & 3)))
                         : m_dc[component] * 8;
    // This keeps dc + 1024 within -2048..2047.
    dc = std::clamp(dc, -2048 - 1024, 2047 - 1024);
    block[0] = int16_t(dc);
    const VlcLookup& t =
        (m_seq.mpeg2 && m_pic.intra_vlc_format) ? m_tables.dctOne : m_tables.dctZero;
    // The parity of dc is the standard's sum's (the offset of 1024 is even).
    return DecodeCoefficients(block, Run{&t, W, qs, 1, 0, dc});
}

int BlockDecoder::DecodeNonIntra(int16_t* block, int component, int qs) {
    const uint8_t* W = (component && m_seq.chroma_format != kChroma420)
                           ? m_seq.chroma_non_intra_quantiser_matrix
                           : m_seq.non_intra_quantiser_matrix;
    // Non-intra coefficients start at scan index 0, with no DC and a sum of 0.
    return DecodeCoefficients(block, Run{&m_tables.dctZero, W, qs, 0, 1, 0});
}

int BlockDecoder::DecodeCoefficients(int16_t* block, const Run& r) {
    // The scan table maps each scan index to a raster position in the block.
    const uint8_t* scan = m_pic.alternate_scan ? kAlternateScan : kZigZagScan;
    const bool mpeg2 = m_seq.mpeg2;
    const int shift = mpeg2 ? 5 : 4;
    const int qs = r.quantiserScale, nonIntra = r.nonIntra;
    const uint8_t* matrix = r.matrix;
    const VlcLookup::View table = r.table->Codes();
    LocalBits bits(m_bits);
    int sum = r.sum, last = r.first - 1;
    // Intra blocks count their DC at row 0, column 0 from the start.
    unsigned where = r.first ? kBlockRow0 | kBlockColumn0 : 0;
    // A non-intra block's first coefficient may be "1s": run 0, level 1.
    bool firstShort = r.first == 0;
    for (int i = r.first;; ++i) {
        const uint32_t window = bits.show_bits(32);
        int run, level;
        // Only at the first coefficient is a leading 1 bit the short code. Bit 30 is its sign, and
        // it takes two bits in all.
        if (firstShort && (window >> 31)) {
            run = 0;
            level = (window >> 30) & 1 ? -1 : 1;
            bits.flush_bits(2);
        } else {
            const VlcLookup::Entry& e = table.Decode(window);
            run = e.value & 127;
            level = e.value >> 7;
            if (run >= kDctEndOfBlock) {
                if (run == kDctEndOfBlock) {
                    bits.flush_bits(e.length);
                    break;
                }
                // Only an escape is decoded here. Any other special value, or an escape with a
                // forbidden level, fails the block.
                const int length = run == kDctEscape ? Escape(window << 6, mpeg2, run, level) : 0;
                if (!length) {
                    Fail();
                    return -1;
                }
                bits.flush_bits(6 + length);
            } else {
                // The sign bit follows the code.
                if ((window >> (31 - e.length)) & 1) level = -level;
                // Flushes the code plus its sign bit.
                bits.flush_bits(e.length + 1);
            }
        }
        firstShort = false;
        // The loop's own increment already passes the coded position, so adding run skips run zero
        // coefficients. A position past 63 means the stream is bad.
        i += run;
        if (i > 63) {
            Fail();
            return -1;
        }
        const int pos = scan[i];
        // For example, intra level 3, qs 8 and matrix 16 give (6 * 8 * 16) >> 5 = 24 in MPEG-2,
        // and 768 >> 4 = 48 in MPEG-1.
        int v = ((2 * std::abs(level) + nonIntra) * qs * matrix[pos]) >> shift;
        // MPEG-1 makes non-zero magnitudes odd by lowering even ones: 48 becomes 47, while 47
        // stays 47.
        if (!mpeg2 && v) v = (v - 1) | 1;
        // The sign is applied after that, then the value is saturated. The sum uses the saturated
        // value.
        v = Saturate(level < 0 ? -v : v);
        block[pos] = int16_t(v);
        sum += v;
        where |= (kBlockRow0 << (pos >> 3)) | (kBlockColumn0 << (pos & 7));
        last = i;
    }
    // When mismatch control is on and the coefficient sum is even, the low bit of coefficient 63
    // flips, making the sum odd. Position 63 then counts as used, so the block is not DC only. An
    // empty non-intra block is left as it is.
    if (mpeg2 && m_mismatch && last >= 0 && !(sum & 1)) {
        block[63] = int16_t(block[63] ^ 1);
        where |= kBlockRow0 << 7 | kBlockColumn0 << 7;
        last = 63;
    }
    // last == 0 means nothing past scan index 0 was coded. A non-intra block with no coefficients
    // returns 0.
    return last == 0 ? int(where | kBlockDcOnly) : int(where);
}

}  // namespace dvdvideo
