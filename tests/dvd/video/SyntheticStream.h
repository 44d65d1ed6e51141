// A bit writer for hand-made MPEG-2 video streams: headers and slices of
// DC-only intra macroblocks, zero-vector and chosen-vector predicted
// macroblocks, and raw bits for damaged cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

class BitWriter {
public:
    void Put(uint32_t value, int bits);
    // A string of '0' and '1' (spaces ignored).
    void PutCode(const char* bits);
    void Align();  // zero bits up to the byte boundary
    void StartCode(uint8_t code);
    // The bytes so far, the last one completed with zero bits.
    std::vector<uint8_t>& Bytes() {
        Align();
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_acc = 0;
    int m_count = 0;
};

struct SequenceSpec {
    int width = 64;
    int height = 64;
    int aspect = 2;         // 4:3
    int frameRateCode = 3;  // 25
    bool mpeg2 = true;
    bool progressive = true;
    int frameRateExtN = 0;
    int frameRateExtD = 0;
    int horizontalExt = 0;
    int verticalExt = 0;
};

struct PictureSpec {
    int type = 1;  // 1 I, 2 P, 3 B
    int temporalReference = 0;
    int structure = 3;  // 1 top, 2 bottom, 3 frame
    bool topFieldFirst = true;
    bool framePredFrameDct = true;
    int fcode = 2;  // all four f_codes
    bool repeatFirstField = false;
    bool progressiveFrame = true;
};

void WriteSequenceHeader(BitWriter& w, const SequenceSpec& s);
void WriteGopHeader(BitWriter& w);
void WritePictureHeader(BitWriter& w, const SequenceSpec& s, const PictureSpec& p);
void WriteSequenceEnd(BitWriter& w);

// The DC differential of a value (size code and bits), luma or chroma.
void WriteDcDifferential(BitWriter& w, int diff, bool chroma);

// A slice in macroblock row `row` of intra macroblocks that decode to flat
// samples (y, cb, cr); mbCount macroblocks from column 0.
void WriteIntraSlice(BitWriter& w, int row, int mbCount, int y, int cb, int cr, int quantCode = 8);

// A slice of a P picture: its first and last macroblocks (columns 0 and
// mbCount - 1) forward-predicted with vector (dx, dy) in half samples and no
// coefficients, the others skipped. fieldPicture adds the field motion type
// and a field select of `select`. fcode must match the picture's.
void WritePredictedSlice(BitWriter& w, int row, int mbCount, int dx, int dy, int fcode,
                         bool fieldPicture = false, int select = 0);

// A macroblock address increment (with escapes above 33).
void WriteAddressIncrement(BitWriter& w, int n);

// A motion vector component's code and residual for the given f_code.
void WriteMotionComponent(BitWriter& w, int delta, int fcode);

}  // namespace synth
