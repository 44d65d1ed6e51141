// Motion-compensated prediction of one macroblock into the current picture.
#pragma once

#include "FrameBuffers.h"
#include "MotionVectors.h"
#include "VideoParams.h"

namespace dvdvideo {

// Motion types as coded (frame_motion_type / field_motion_type).
enum MotionType : int {
    kMotionNone = 0,
    kMotionField = 1,  // frame pictures: field; field pictures: field
    kMotionFrame = 2,  // frame pictures: frame; field pictures: 16x8
    kMotion16x8 = 2,
    kMotionDualPrime = 3,
};

// What a prediction reads and writes: the references and the current frame,
// which a field picture addresses as one of its fields.
struct PredictionFrames {
    const FrameGeometry* geometry = nullptr;
    const PictureParams* picture = nullptr;
    FramePlanes forward;
    FramePlanes backward;
    FramePlanes current;
    bool secondField = false;
};

class MacroblockPredictor {
public:
    // Writes the prediction of a non-intra macroblock at (mbx, mby) (in
    // macroblocks) for the directions in forward/backward. Sets status 5 for
    // motion type 0.
    void form_predictions(const PredictionFrames& f, int mbx, int mby, bool forward, bool backward,
                          int motionType, const MotionState& m, int& status);

    // One prediction of luma and both chroma planes. refField and dstField are
    // -1 for frame addressing, else the field (0 top, 1 bottom); x, y and h
    // are luma samples in that addressing; dx, dy half-sample luma vectors.
    void form_component_prediction(const PredictionFrames& f, const FramePlanes& ref, int refField,
                                   int dstField, int x, int y, int h, int dx, int dy, bool average);

private:
    void FramePicture(const PredictionFrames& f, int mbx, int mby, int s, int motionType,
                      const MotionState& m, bool average, int& status);
    void FieldPicture(const PredictionFrames& f, int mbx, int mby, int s, int motionType,
                      const MotionState& m, bool average, int& status);
};

// Derived dual-prime vectors of a frame picture: [0] for the top field from
// the bottom field, [1] for the bottom field from the top field.
void DualPrimeFrameVectors(int mvx, int mvy, const int* dmvector, bool topFieldFirst,
                           int out[2][2]);
// Derived dual-prime vector of a field picture (opposite parity reference).
void DualPrimeFieldVector(int mvx, int mvy, const int* dmvector, bool bottomField, int out[2]);

}  // namespace dvdvideo
