// Coefficient decoding of one 8x8 block: DC differential, run/level codes,
// escapes and inverse quantisation.
#pragma once

#include <cstdint>

#include "BitReader.h"
#include "VideoParams.h"
#include "VlcTables.h"

namespace dvdvideo {

// Where a decoded block's coefficients lie: rows (bit r), columns (bit 8 + c)
// and whether the DC is the only one.
constexpr unsigned kBlockRow0 = 1u;
constexpr unsigned kBlockColumn0 = 1u << 8;
constexpr unsigned kBlockDcOnly = 1u << 16;
inline unsigned BlockRows(int where) { return unsigned(where) & 0xFF; }
inline unsigned BlockColumns(int where) { return unsigned(where) >> 8 & 0xFF; }

class BlockDecoder {
public:
    BlockDecoder(VideoBitReader& bits, const VlcTables& tables, int& status,
                 const SequenceParams& seq, const PictureParams& pic)
        : m_bits(bits), m_tables(tables), m_status(status), m_seq(seq), m_pic(pic) {}

    // DC predictors (Y, Cb, Cr), relative to the mid level: reset to 0.
    void ResetDcPredictors() { m_dc[0] = m_dc[1] = m_dc[2] = 0; }
    // Whether MPEG-2 blocks get the standard's mismatch control.
    void SetMismatchControl(bool on) { m_mismatch = on; }

    // Decodes into block (cleared beforehand, raster order). component 0 Y,
    // 1 Cb, 2 Cr. Returns where the coefficients lie (kBlock* bits), or -1
    // with the status set on a bad code.
    int DecodeIntra(int16_t* block, int component, int quantiserScale);
    int DecodeNonIntra(int16_t* block, int component, int quantiserScale);

private:
    // The run/level codes of a block from scan index first on.
    struct Run {
        const VlcLookup* table;
        const uint8_t* matrix;
        int quantiserScale;
        int first;     // 1 after an intra DC, else 0
        int nonIntra;  // 1: levels reconstruct as 2|level| + 1
        int sum;       // of the coefficients before first
    };
    int DecodeCoefficients(int16_t* block, const Run& run);
    int DecodeDcDifferential(int component);
    void Fail() {
        if (m_status < 50) m_status = 1;
    }

    VideoBitReader& m_bits;
    const VlcTables& m_tables;
    int& m_status;
    const SequenceParams& m_seq;
    const PictureParams& m_pic;
    int m_dc[3] = {0, 0, 0};
    bool m_mismatch = true;
};

}  // namespace dvdvideo
