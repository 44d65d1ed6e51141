// Motion vector decoding: motion codes, residuals, predictor updates and the
// dual-prime differential.
#pragma once

#include "BitReader.h"
#include "VlcTables.h"

namespace dvdvideo {

// Vectors of one macroblock and the slice's predictors, in half samples.
struct MotionState {
    int PMV[2][2][2] = {};  // [first/second][forward/backward][horizontal/vertical]
    int motion_vertical_field_select[2][2] = {};
    int dmvector[2] = {};

    void ResetPredictors() {
        for (auto& r : PMV)
            for (auto& s : r) s[0] = s[1] = 0;
    }
};

class MotionVectorDecoder {
public:
    MotionVectorDecoder(VideoBitReader& bits, const VlcTables& tables, int& status)
        : m_bits(bits), m_tables(tables), m_status(status) {}

    // One vector, horizontal then vertical, updating the predictor pair.
    void motion_vector(int* PMV, int* dmvector, int h_r_size, int v_r_size, bool dmv, bool mvscale,
                       bool full_pel);
    // The vectors of direction s (0 forward, 1 backward) of one macroblock.
    void motion_vectors(MotionState& m, int s, int motion_vector_count, bool fieldFormat,
                        int h_r_size, int v_r_size, bool dmv, bool mvscale);

private:
    int DecodeMotionCode();
    int DecodeDmvector();
    void UpdateComponent(int& pred, int r_size, bool full_pel);

    VideoBitReader& m_bits;
    const VlcTables& m_tables;
    int& m_status;
};

// Predictor update of one component: the vector after motion_code and
// motion_residual are applied with f = 16 << r_size (wrapping in [-f, f-1]).
int UpdateMotionPredictor(int pred, int motion_code, int motion_residual, int r_size);

}  // namespace dvdvideo
