// Motion vector decoding.
#include "MotionVectors.h"

#include "DecodeStatus.h"

namespace dvdvideo {

// Adds or subtracts the magnitude ((|code| - 1) << r_size) + residual + 1 and wraps the result
// back into [-f, f-1]; code 0 leaves pred unchanged. Example: r_size 0 gives f 16; pred 15, code
// 2, residual 0 gives 15 + 1 + 0 + 1 = 17, which is at least 16, so the result is 17 - 32 = -15.
int UpdateMotionPredictor(int pred, int code, int residual, int r_size) {
    const int f = 16 << r_size;
    if (code > 0) {
        pred += ((code - 1) << r_size) + residual + 1;
        if (pred >= f) pred -= 2 * f;
    } else if (code < 0) {
        const int v = pred - ((((-code) - 1) << r_size) + residual + 1);
        // Only values below -f wrap, so -f itself stays; for example, v -17 with f 16 becomes 15.
        pred = v < -f ? v + 2 * f : v;
    }
    return pred;
}

int MotionVectorDecoder::DecodeMotionCode() {
    const VlcLookup::Entry& e = m_tables.motionCode.Decode(m_bits.show_bits(32));
    // A status already at or above kStatusStopLevel is kept. No bits are flushed, and the
    // component is decoded as code 0.
    if (e.value == kNoMotionCode) {
        if (m_status < kStatusStopLevel) m_status = kStatusBadMotionCode;
        return 0;
    }
    m_bits.flush_bits(e.length);
    return e.value;
}

int MotionVectorDecoder::DecodeDmvector() {
    const VlcLookup::Entry& e = m_tables.dmvector.Decode(m_bits.show_bits(32));
    m_bits.flush_bits(e.length);
    return e.value;
}

void MotionVectorDecoder::UpdateComponent(int& pred, int r_size, bool full_pel) {
    const int code = DecodeMotionCode();
    // Residual bits are read only when both r_size and the code are non-zero.
    const int residual = (r_size && code) ? int(m_bits.get_bits(r_size)) : 0;
    // In full-pel mode the update runs on pred / 2 and is doubled back, so the stored predictor
    // keeps half-sample units. Example: pred 6 becomes 3; code 1 with r_size 0 gives 4, stored as
    // 8.
    if (full_pel) pred >>= 1;
    pred = UpdateMotionPredictor(pred, code, residual, r_size);
    if (full_pel) pred *= 2;
}

void MotionVectorDecoder::motion_vector(int* PMV, int* dmvector, int h_r_size, int v_r_size,
                                        bool dmv, bool mvscale, bool full_pel) {
    UpdateComponent(PMV[0], h_r_size, full_pel);
    // Reads follow stream order: horizontal code, dmvector[0], vertical code, dmvector[1].
    if (dmv) dmvector[0] = DecodeDmvector();
    // With mvscale, the vertical predictor is halved for the update and doubled after it.
    if (mvscale) PMV[1] >>= 1;
    UpdateComponent(PMV[1], v_r_size, full_pel);
    if (mvscale) PMV[1] *= 2;
    if (dmv) dmvector[1] = DecodeDmvector();
}

void MotionVectorDecoder::motion_vectors(MotionState& m, int s, int count, bool fieldFormat,
                                         int h_r_size, int v_r_size, bool dmv, bool mvscale) {
    // Two vectors: each is preceded by its own field-select bit and updates its own predictor
    // pair.
    if (count == 2) {
        m.motion_vertical_field_select[0][s] = int(m_bits.get_bit());
        motion_vector(m.PMV[0][s], m.dmvector, h_r_size, v_r_size, dmv, mvscale, false);
        m.motion_vertical_field_select[1][s] = int(m_bits.get_bit());
        motion_vector(m.PMV[1][s], m.dmvector, h_r_size, v_r_size, dmv, mvscale, false);
    } else {
        // With a single vector, the second predictor pair is copied from the first, so both hold
        // the same values afterwards.
        if (fieldFormat && !dmv) m.motion_vertical_field_select[0][s] = int(m_bits.get_bit());
        motion_vector(m.PMV[0][s], m.dmvector, h_r_size, v_r_size, dmv, mvscale, false);
        m.PMV[1][s][0] = m.PMV[0][s][0];
        m.PMV[1][s][1] = m.PMV[0][s][1];
    }
}

}  // namespace dvdvideo
