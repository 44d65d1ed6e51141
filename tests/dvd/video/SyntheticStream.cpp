// Hand-made MPEG-2 video streams for the decoder's edge cases.
#include "SyntheticStream.h"

#include <cstdlib>
#include <stdexcept>

#include "video/VlcTables.h"

namespace synth {

// Writes the low `bits` bits of value, most significant first; higher bits are dropped. Bits
// gather in m_acc, and a byte is pushed every eighth bit. For example, Put(5, 3) appends the bits
// 1, 0, 1.
void BitWriter::Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        m_acc = m_acc << 1 | ((value >> i) & 1);
        if (++m_count == 8) {
            m_bytes.push_back(uint8_t(m_acc));
            m_acc = 0;
            m_count = 0;
        }
    }
}

// Any character other than '0' or '1' is skipped, so "0000 01" writes six bits.
void BitWriter::PutCode(const char* bits) {
    for (const char* p = bits; *p; ++p)
        if (*p == '0' || *p == '1') Put(*p == '1', 1);
}

// Does nothing when already on a byte boundary.
void BitWriter::Align() {
    while (m_count) Put(0, 1);
}

// Aligns first, so the 0x000001 prefix always starts on a byte boundary.
void BitWriter::StartCode(uint8_t code) {
    Align();
    Put(0x000001, 24);
    Put(code, 8);
}

// Width and height are masked to their 12-bit fields. With mpeg2 set, a sequence extension (start
// code 0xB5, identifier 1) follows, carrying the progressive flag, 4:2:0 chroma and the size and
// rate extensions.
void WriteSequenceHeader(BitWriter& w, const SequenceSpec& s) {
    w.StartCode(0xB3);
    w.Put(s.width & 0xFFF, 12);
    w.Put(s.height & 0xFFF, 12);
    w.Put(s.aspect, 4);
    w.Put(s.frameRateCode, 4);
    w.Put(0x3FFFF, 18);
    w.Put(1, 1);
    w.Put(112, 10);
    w.Put(0, 1);
    w.Put(0, 1);  // default intra matrix
    w.Put(0, 1);  // default non-intra matrix
    if (s.mpeg2) {
        w.StartCode(0xB5);
        w.Put(1, 4);
        w.Put(0x48, 8);  // main profile, main level
        w.Put(s.progressive, 1);
        w.Put(1, 2);  // 4:2:0
        w.Put(s.horizontalExt, 2);
        w.Put(s.verticalExt, 2);
        w.Put(0, 12);
        w.Put(1, 1);
        w.Put(0, 8);
        w.Put(0, 1);
        w.Put(s.frameRateExtN, 2);
        w.Put(s.frameRateExtD, 5);
    }
}

// A closed GOP with an all-zero time code.
void WriteGopHeader(BitWriter& w) {
    w.StartCode(0xB8);
    w.Put(0, 1);
    w.Put(0, 5);
    w.Put(0, 6);
    w.Put(1, 1);
    w.Put(0, 6);
    w.Put(0, 6);
    w.Put(1, 1);  // closed
    w.Put(0, 1);
}

void WritePictureHeader(BitWriter& w, const SequenceSpec& s, const PictureSpec& p) {
    w.StartCode(0x00);
    w.Put(p.temporalReference, 10);
    w.Put(p.type, 3);
    w.Put(0xFFFF, 16);
    if (p.type == 2 || p.type == 3) {
        w.Put(0, 1);
        // MPEG-2 puts 7 in the legacy forward code field and carries the real f_codes in the
        // extension. MPEG-1 takes p.fcode here directly.
        w.Put(s.mpeg2 ? 7 : p.fcode, 3);
    }
    if (p.type == 3) {
        w.Put(0, 1);
        w.Put(s.mpeg2 ? 7 : p.fcode, 3);
    }
    w.Put(0, 1);  // no extra information
    if (!s.mpeg2) return;
    w.StartCode(0xB5);
    w.Put(8, 4);
    for (int i = 0; i < 4; ++i) w.Put(p.type == 1 ? 15 : p.fcode, 4);
    w.Put(0, 2);  // 8-bit DC
    w.Put(p.structure, 2);
    w.Put(p.topFieldFirst, 1);
    w.Put(p.framePredFrameDct, 1);
    w.Put(0, 1);  // concealment
    w.Put(0, 1);  // q_scale_type
    w.Put(0, 1);  // intra VLC format
    w.Put(0, 1);  // alternate scan
    w.Put(p.repeatFirstField, 1);
    w.Put(1, 1);  // chroma 4:2:0 type
    w.Put(p.progressiveFrame, 1);
    w.Put(0, 1);  // composite display
}

void WriteSequenceEnd(BitWriter& w) { w.StartCode(0xB7); }

namespace {
// Linear search over the table rows; throws logic_error when no row has the value.
const char* CodeFor(std::span<const dvdvideo::VlcRow> rows, int value) {
    for (const auto& r : rows)
        if (r.value == value) return r.bits;
    throw std::logic_error("no code for value");
}
}  // namespace

void WriteDcDifferential(BitWriter& w, int diff, bool chroma) {
    int size = 0;
    while ((1 << size) <= std::abs(diff)) ++size;
    w.PutCode(CodeFor(chroma ? dvdvideo::DcSizeChrominanceRows() : dvdvideo::DcSizeLuminanceRows(),
                      size));
    // A negative diff is written as diff + 2^size - 1; for example, -5 becomes 2, written as the
    // three bits 010.
    if (size) w.Put(uint32_t(diff < 0 ? diff + (1 << size) - 1 : diff), size);
}

void WriteIntraSlice(BitWriter& w, int row, int mbCount, int y, int cb, int cr, int quantCode) {
    w.StartCode(uint8_t(row + 1));
    w.Put(quantCode, 5);
    w.Put(0, 1);
    // Each component tracks its own predictor in values offset by -128, so only the first block of
    // a component has a nonzero differential. With y = 100, the first luma block writes -28 and
    // the next three write 0.
    int pred[3] = {0, 0, 0};
    for (int mb = 0; mb < mbCount; ++mb) {
        w.PutCode("1");  // address increment 1
        w.PutCode("1");  // intra
        const int want[3] = {y - 128, cb - 128, cr - 128};
        for (int b = 0; b < 6; ++b) {
            // Blocks 0–3 are luma (c 0), block 4 is Cb (c 1) and block 5 is Cr (c 2).
            const int c = b < 4 ? 0 : b - 3;
            WriteDcDifferential(w, want[c] - pred[c], c != 0);
            pred[c] = want[c];
            w.PutCode("10");  // end of block
        }
    }
}

void WriteAddressIncrement(BitWriter& w, int n) {
    // Each escape adds 33. n = 40 writes one escape and then the code for 7; n = 33 uses its table
    // code.
    for (; n > 33; n -= 33) w.PutCode("0000 0001 000");
    w.PutCode(CodeFor(dvdvideo::MacroblockAddressIncrementRows(), n));
}

// With r = fcode - 1 and f = 2^r, |delta| - 1 splits into code = a / f + 1 and a residual a % f.
// Example: delta -5 at fcode 2 gives a 4, code -3 and a one-bit residual 0.
void WriteMotionComponent(BitWriter& w, int delta, int fcode) {
    const int r = fcode - 1;
    if (delta == 0) {
        w.PutCode("1");
        return;
    }
    const int f = 1 << r;
    const int a = std::abs(delta) - 1;
    const int code = a / f + 1;
    const int residual = a % f;
    w.PutCode(CodeFor(dvdvideo::MotionCodeRows(), delta < 0 ? -code : code));
    if (r) w.Put(residual, r);
}

void WritePredictedSlice(BitWriter& w, int row, int mbCount, int dx, int dy, int fcode,
                         bool fieldPicture, int select) {
    w.StartCode(uint8_t(row + 1));
    // Quantiser scale code 8, then a zero extra-information bit.
    w.Put(8, 5);
    w.Put(0, 1);
    auto mb = [&](bool fromZero) {
        w.PutCode("001");  // forward, not coded
        if (fieldPicture) {
            w.PutCode("01");  // field motion
            w.Put(select, 1);
        }
        // The predictor is 0 at the slice start and after skipped macroblocks.
        WriteMotionComponent(w, fromZero ? dx : 0, fcode);
        WriteMotionComponent(w, fromZero ? dy : 0, fcode);
    };
    // Address increment 1 for column 0.
    w.PutCode("1");
    mb(true);
    if (mbCount > 1) {
        WriteAddressIncrement(w, mbCount - 1);
        // After skipped macroblocks (mbCount > 2) the predictor is back at zero, so the full
        // vector is sent again. With mbCount 2 the predictor still holds (dx, dy), and a zero
        // delta keeps it.
        mb(mbCount > 2);
    }
}

}  // namespace synth
