// Motion compensation: the kernels against the standard's two-step rounding
// over every sample combination that matters, vector arithmetic, chroma
// vectors and dual-prime vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/MotionKernels.h"
#include "video/MotionVectors.h"
#include "video/Prediction.h"

namespace {

using namespace dvdvideo;

// The standard: each direction's prediction rounded on its own, then the
// two averaged with rounding.
int StandardPrediction(int s, int sh, int sv, int shv, int hx, int hy) {
    if (!hx && !hy) return s;
    if (!hx) return (s + sv + 1) >> 1;
    if (!hy) return (s + sh + 1) >> 1;
    return (s + sh + sv + shv + 2) >> 2;
}

// Two source rows: s sh s sh ... in the first, sv shv sv shv ... in the second.
struct Source {
    uint8_t rows[2][20];
    Source(int s, int sh, int sv, int shv) {
        for (int x = 0; x < 20; ++x) {
            rows[0][x] = uint8_t(x & 1 ? sh : s);
            rows[1][x] = uint8_t(x & 1 ? shv : sv);
        }
    }
    int Run(int width, int d, int hx, int hy, int avg) const {
        uint8_t dst[16];
        std::memset(dst, d, sizeof dst);
        PredictionBlock p{&rows[0][0], dst, 20, 16, width, 1, hx, hy, avg};
        RunPredictionKernel(p);
        return dst[0];
    }
};

int RunOne(int width, int s, int sh, int sv, int shv, int d, int hx, int hy, int avg) {
    return Source(s, sh, sv, shv).Run(width, d, hx, hy, avg);
}

TEST(MotionKernels, TwoSampleCasesMatchTheStandardExhaustively) {
    for (int width : {16, 8})
        for (int hx = 0; hx < 2; ++hx)
            for (int hy = 0; hy < 2; ++hy) {
                if (hx && hy) continue;
                for (int a = 0; a < 256; ++a)
                    for (int b = 0; b < 256; b += (hx || hy) ? 1 : 255) {
                        // a at s, b at the neighbour the case reads.
                        const int s = a, sh = hx ? b : a, sv = hy ? b : a;
                        const Source src(s, sh, sv, a);
                        const int pred = StandardPrediction(s, sh, sv, a, hx, hy);
                        ASSERT_EQ(src.Run(width, 0, hx, hy, 0), pred);
                        for (int d = 0; d < 256; ++d)
                            ASSERT_EQ(src.Run(width, d, hx, hy, 1), (pred + d + 1) >> 1)
                                << width << " " << hx << hy << " " << a << " " << b << " " << d;
                    }
            }
}

TEST(MotionKernels, FourSampleCaseMatchesTheStandardForEverySumAndDestination) {
    for (int width : {16, 8})
        for (int sum = 0; sum <= 1020; ++sum) {
            const int s = std::min(sum, 255), sh = std::min(sum - s, 255),
                      sv = std::min(sum - s - sh, 255);
            const int shv = sum - s - sh - sv;
            const Source src(s, sh, sv, shv);
            const int pred = StandardPrediction(s, sh, sv, shv, 1, 1);
            ASSERT_EQ(src.Run(width, 0, 1, 1, 0), pred);
            for (int d = 0; d < 256; ++d)
                ASSERT_EQ(src.Run(width, d, 1, 1, 1), (pred + d + 1) >> 1) << sum << " " << d;
        }
}

TEST(MotionKernels, BidirectionalExamples) {
    // Forward 10 and backward 13 at whole samples: 12.
    EXPECT_EQ(RunOne(16, 13, 13, 13, 13, 10, 0, 0, 1), 12);
    // A half-sample vertical backward pair 13 and 14 over a forward 10: 12.
    EXPECT_EQ(RunOne(16, 13, 13, 14, 14, 10, 0, 1, 1), 12);
}

TEST(MotionVectors, WrapWithinTheRangeOfTheFCode) {
    // f_code 1: [-16, 15] half samples.
    EXPECT_EQ(UpdateMotionPredictor(15, 1, 0, 0), -16);
    EXPECT_EQ(UpdateMotionPredictor(-16, -1, 0, 0), 15);
    EXPECT_EQ(UpdateMotionPredictor(0, 0, 0, 0), 0);
    // f_code 2: codes step by 2 with the residual in between.
    EXPECT_EQ(UpdateMotionPredictor(0, 3, 1, 1), 6);
    EXPECT_EQ(UpdateMotionPredictor(0, -3, 1, 1), -6);
    EXPECT_EQ(UpdateMotionPredictor(31, 1, 0, 1), -32);
}

// One 16x16 luma block predicted from a reference whose chroma rows hold
// 10 * row: the chroma vector tells how the luma vector was halved.
TEST(Prediction, ChromaVectorsAreTruncatedTowardZero) {
    FrameGeometry g;
    SequenceParams seq;
    seq.horizontal_size = 64;
    seq.vertical_size = 64;
    ASSERT_TRUE(g.FromSequence(seq));
    FrameBuffers buffers;
    buffers.Allocate(g);
    for (int c = 1; c < 3; ++c)
        for (int y = 0; y < g.chromaHeight; ++y)
            std::memset(buffers.forward.plane[c] + y * g.chromaWidth, 10 * y, g.chromaWidth);
    PictureParams pic;
    PredictionFrames f;
    f.geometry = &g;
    f.picture = &pic;
    f.forward = buffers.forward;
    f.backward = buffers.backward;
    f.current = buffers.bPicture;
    MacroblockPredictor predictor;
    // Luma -3 half samples: chroma -1 (rows 7 and 8 averaged at row 8), not -2 (row 7).
    predictor.form_component_prediction(f, f.forward, -1, -1, 16, 16, 16, 0, -3, false);
    EXPECT_EQ(f.current.plane[1][8 * g.chromaWidth + 8], (70 + 80 + 1) >> 1);
    predictor.form_component_prediction(f, f.forward, -1, -1, 16, 16, 16, 0, -4, false);
    EXPECT_EQ(f.current.plane[1][8 * g.chromaWidth + 8], 70);
}

TEST(Prediction, VectorsPointingOutsideAreClampedToTheReference) {
    FrameGeometry g;
    SequenceParams seq;
    seq.horizontal_size = 32;
    seq.vertical_size = 32;
    ASSERT_TRUE(g.FromSequence(seq));
    FrameBuffers buffers;
    buffers.Allocate(g);
    for (int y = 0; y < g.codedHeight; ++y)
        for (int x = 0; x < g.codedWidth; ++x)
            buffers.forward.plane[0][y * g.codedWidth + x] = uint8_t(x + 8 * y);
    PictureParams pic;
    PredictionFrames f{&g, &pic, buffers.forward, buffers.backward, buffers.bPicture, false};
    MacroblockPredictor predictor;
    predictor.form_component_prediction(f, f.forward, -1, -1, 16, 16, 16, -4000, 9000, false);
    // The source block sits at the bottom-left corner of the reference.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(f.current.plane[0][(16 + y) * g.codedWidth + 16 + x],
                      uint8_t(x + 8 * (16 + y)));
}

TEST(Prediction, DualPrimeVectorsFollowTheFieldDistances) {
    const int dmv[2] = {1, -1};
    int v[2][2];
    // Top field first: the top field's opposite-parity vector is half the
    // same-parity one, the bottom field's one and a half.
    DualPrimeFrameVectors(6, -6, dmv, true, v);
    EXPECT_EQ(v[0][0], 3 + 1);
    EXPECT_EQ(v[0][1], -3 - 1 - 1);
    EXPECT_EQ(v[1][0], 9 + 1);
    EXPECT_EQ(v[1][1], -9 - 1 + 1);
    // Halves round away from zero.
    DualPrimeFrameVectors(3, -3, dmv, false, v);
    EXPECT_EQ(v[0][0], 5 + 1);   // 4.5 -> 5
    EXPECT_EQ(v[0][1], -5 - 2);  // -4.5 -> -5
    EXPECT_EQ(v[1][0], 2 + 1);   // 1.5 -> 2
    EXPECT_EQ(v[1][1], -2 + 0);  // -1.5 -> -2, then -1 + 1
    int w[2];
    DualPrimeFieldVector(5, 5, dmv, false, w);
    EXPECT_EQ(w[0], 3 + 1);
    EXPECT_EQ(w[1], 3 - 1 - 1);
    DualPrimeFieldVector(5, 5, dmv, true, w);
    EXPECT_EQ(w[1], 3 - 1 + 1);
}

}  // namespace
