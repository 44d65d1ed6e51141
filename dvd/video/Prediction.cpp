// Motion-compensated prediction: frame, field, 16x8 and dual-prime modes.
#include "Prediction.h"

#include <algorithm>

#include "DecodeStatus.h"
#include "MotionKernels.h"

namespace dvdvideo {

namespace {

// Vector of a subsampled chroma direction: halved, truncated toward zero.
inline int ChromaVector(int v, int shift) { return shift ? v / 2 : v; }

// Rounds (v * m) / 2 to the nearest, halves away from zero.
inline int ScaleDualPrime(int v, int m) { return (v * m + (v > 0)) >> 1; }

// One kernel call on a plane. The source block is kept inside the
// reference: a vector that points outside it is clamped to its edge.
void PredictPlane(const uint8_t* ref, int refStride, int cols, int rows, uint8_t* dst,
                  int dstStride, int x, int y, int w, int h, int dx, int dy, bool average) {
    // The low bit of each half-sample vector turns on interpolation; the arithmetic shift floors,
    // so dx = -3 gives hx 1 and an integer step of -2, which is -1.5 samples.
    const int hx = dx & 1, hy = dy & 1;
    // The upper bound leaves room for the extra column that horizontal interpolation reads (w + hx
    // samples); std::max keeps the clamp range valid when the plane is narrower than that.
    const int sx = std::clamp(x + (dx >> 1), 0, std::max(0, cols - w - hx));
    const int sy = std::clamp(y + (dy >> 1), 0, std::max(0, rows - h - hy));
    PredictionBlock p;
    p.src = ref + size_t(sy) * refStride + sx;
    // Only the source moves with the vector; the destination stays at the block's own position.
    p.dst = dst + size_t(y) * dstStride + x;
    p.srcStride = refStride;
    p.dstStride = dstStride;
    p.width = w;
    p.height = h;
    p.halfX = hx;
    p.halfY = hy;
    p.average = average ? 1 : 0;
    RunPredictionKernel(p);
}

}  // namespace

void DualPrimeFrameVectors(int mvx, int mvy, const int* dmv, bool tff, int out[2][2]) {
    // Example: mvx 5, mvy 3, dmvector {1, 0} and top field first give out[0] = {4, 1} and out[1] =
    // {9, 6}.
    const int mTop = tff ? 1 : 3, mBottom = tff ? 3 : 1;
    out[0][0] = ScaleDualPrime(mvx, mTop) + dmv[0];
    out[0][1] = ScaleDualPrime(mvy, mTop) + dmv[1] - 1;
    out[1][0] = ScaleDualPrime(mvx, mBottom) + dmv[0];
    out[1][1] = ScaleDualPrime(mvy, mBottom) + dmv[1] + 1;
}

void DualPrimeFieldVector(int mvx, int mvy, const int* dmv, bool bottomField, int out[2]) {
    // Example: mvx 3, mvy -3, dmvector {0, 1} for a top field: the scaled values are 2 and -2, so
    // out is {2, -2}.
    out[0] = ScaleDualPrime(mvx, 1) + dmv[0];
    out[1] = ScaleDualPrime(mvy, 1) + dmv[1] + (bottomField ? 1 : -1);
}

void MacroblockPredictor::form_component_prediction(const PredictionFrames& f,
                                                    const FramePlanes& ref, int refField,
                                                    int dstField, int x, int y, int h, int dx,
                                                    int dy, bool average) {
    const FrameGeometry& g = *f.geometry;
    for (int c = 0; c < 3; ++c) {
        // Luma is unshifted; for chroma the geometry's shifts scale position, size and vector.
        // With both shifts 1, x 32, h 16 and dx -3 become 16, 8 and -1, and the width 8.
        const int sx = c ? g.ChromaShiftX() : 0, sy = c ? g.ChromaShiftY() : 0;
        const int stride = c ? g.chromaWidth : g.codedWidth;
        const int rows = c ? g.chromaHeight : g.codedHeight;
        const uint8_t* src = ref.plane[c];
        int srcStride = stride, srcRows = rows;
        // A field reference starts on its field's first row and steps two rows, so it has half the
        // rows; a negative field keeps frame addressing.
        if (refField >= 0) {
            src += refField * stride;
            srcStride = 2 * stride;
            srcRows = rows / 2;
        }
        uint8_t* dst = f.current.plane[c];
        int dstStride = stride;
        // The destination field is addressed the same way, so the prediction lands on every other
        // line of the current frame.
        if (dstField >= 0) {
            dst += dstField * stride;
            dstStride = 2 * stride;
        }
        PredictPlane(src, srcStride, stride, srcRows, dst, dstStride, x >> sx, y >> sy, 16 >> sx,
                     h >> sy, ChromaVector(dx, sx), ChromaVector(dy, sy), average);
    }
}

void MacroblockPredictor::FramePicture(const PredictionFrames& f, int mbx, int mby, int s,
                                       int motionType, const MotionState& m, bool average,
                                       int& status) {
    // s picks the direction: 0 reads the forward reference and 1 the backward one, and s also
    // indexes the vectors and field selects.
    const FramePlanes& ref = s ? f.backward : f.forward;
    const int x = 16 * mbx;
    switch (motionType) {
    case kMotionFrame:
        form_component_prediction(f, ref, -1, -1, x, 16 * mby, 16, m.PMV[0][s][0], m.PMV[0][s][1],
                                  average);
        break;
    case kMotionField:
        // Each field holds 8 of the macroblock's 16 lines, hence 8 * mby in field rows. The
        // vertical vector is halved by a floor shift into field units, and each field reads the
        // reference field its select names.
        for (int r = 0; r < 2; ++r)
            form_component_prediction(f, ref, m.motion_vertical_field_select[r][s], r, x, 8 * mby,
                                      8, m.PMV[r][s][0], m.PMV[r][s][1] >> 1, average);
        break;
    case kMotionDualPrime: {
        const int mvx = m.PMV[0][s][0], mvy = m.PMV[0][s][1] >> 1;
        int dmv[2][2];
        DualPrimeFrameVectors(mvx, mvy, m.dmvector, f.picture->top_field_first != 0, dmv);
        for (int r = 0; r < 2; ++r) {
            // Each field first takes the same-parity prediction with the plain vector, then
            // averages in the opposite parity with its derived vector; the caller's average flag
            // is not used here.
            form_component_prediction(f, ref, r, r, x, 8 * mby, 8, mvx, mvy, false);
            form_component_prediction(f, ref, 1 - r, r, x, 8 * mby, 8, dmv[r][0], dmv[r][1], true);
        }
        break;
    }
    default:
        // Only a status below the stop level is replaced, so a stronger status already set stays.
        if (status < kStatusStopLevel) status = kStatusBadMotionType;
        break;
    }
}

void MacroblockPredictor::FieldPicture(const PredictionFrames& f, int mbx, int mby, int s,
                                       int motionType, const MotionState& m, bool average,
                                       int& status) {
    // Every prediction here writes into the current picture's own field, in field rows, hence y =
    // 16 * mby.
    const int parity = f.picture->picture_structure == kBottomField ? 1 : 0;
    // The second field of a P picture refers to its own first field for the
    // opposite parity; every other reference field lies in a reference frame.
    auto refFor = [&](int sel) -> const FramePlanes& {
        if (s == 0 && f.secondField && f.picture->picture_coding_type == kPictureP && sel != parity)
            return f.current;
        return s ? f.backward : f.forward;
    };
    const int x = 16 * mbx, y = 16 * mby;
    switch (motionType) {
    case kMotionField: {
        const int sel = m.motion_vertical_field_select[0][s];
        form_component_prediction(f, refFor(sel), sel, parity, x, y, 16, m.PMV[0][s][0],
                                  m.PMV[0][s][1], average);
        break;
    }
    case kMotion16x8:
        // The upper and lower 8-line halves each use their own vector and field select.
        for (int r = 0; r < 2; ++r) {
            const int sel = m.motion_vertical_field_select[r][s];
            form_component_prediction(f, refFor(sel), sel, parity, x, y + 8 * r, 8, m.PMV[r][s][0],
                                      m.PMV[r][s][1], average);
        }
        break;
    case kMotionDualPrime: {
        const int mvx = m.PMV[0][s][0], mvy = m.PMV[0][s][1];
        int dmv[2];
        DualPrimeFieldVector(mvx, mvy, m.dmvector, parity == 1, dmv);
        form_component_prediction(f, refFor(parity), parity, parity, x, y, 16, mvx, mvy, false);
        form_component_prediction(f, refFor(1 - parity), 1 - parity, parity, x, y, 16, dmv[0],
                                  dmv[1], true);
        break;
    }
    default:
        if (status < kStatusStopLevel) status = kStatusBadMotionType;
        break;
    }
}

void MacroblockPredictor::form_predictions(const PredictionFrames& f, int mbx, int mby,
                                           bool forward, bool backward, int motionType,
                                           const MotionState& m, int& status) {
    const bool frame = f.picture->picture_structure == kFramePicture;
    // Forward runs first so that the backward prediction can average into what it wrote.
    if (forward) {
        if (frame)
            FramePicture(f, mbx, mby, 0, motionType, m, false, status);
        else
            FieldPicture(f, mbx, mby, 0, motionType, m, false, status);
    }
    if (backward) {
        // A failed forward prediction wrote nothing: the backward one then writes.
        const bool average = forward && motionType != kMotionNone;
        if (frame)
            FramePicture(f, mbx, mby, 1, motionType, m, average, status);
        else
            FieldPicture(f, mbx, mby, 1, motionType, m, average, status);
    }
}

}  // namespace dvdvideo
