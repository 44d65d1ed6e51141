// IEEE 1180-1990 accuracy of the inverse DCT: 10000 random blocks for each
// input range and sign, against a double-precision transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "video/Idct.h"

namespace {

// The random generator of the IEEE 1180 test procedure.
class Ieee1180Random {
public:
    // A linear congruential step on 32-bit unsigned state, so the multiply wraps modulo 2^32. The
    // mask keeps 31 bits with bit 0 cleared, and dividing by 0x7fffffff gives x in [0, 1). Scaling
    // by L + H + 1, truncating and subtracting L then yields an integer in [-L, H]. For example, L
    // 256 and H 255 give -256..255.
    long Next(long L, long H) {
        m_x = m_x * 1103515245 + 12345;
        const long i = long(m_x & 0x7ffffffe);
        double x = double(i) / double(0x7fffffff);
        x *= double(L + H + 1);
        return long(x) - L;
    }

private:
    // The seed is reset for every parameter, so each range runs over the same fixed sequence of
    // blocks on every run.
    uint32_t m_x = 1;
};

// T[u][x] = c(u) cos((2x + 1) u pi / 16): the 1-D DCT basis.
struct Basis {
    // Row u holds frequency u and column x holds sample position x. The scale factors sqrt(1/8)
    // and 1/2 make the basis orthonormal, so the inverse is the transpose.
    double t[8][8];
    Basis() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                t[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16);
    }
};
// Built once, before any test runs, and shared read-only by Transform.
const Basis kBasis;

// out = T in T' (forward) or T' in T (inverse), separably.
void Transform(const double in[64], double out[64], bool inverse) {
    // The first pass transforms each row into tmp, and the second transforms each column of tmp
    // into out. The forward direction sums in[j] * T[k][j]; the inverse uses T[j][k], the
    // transpose.
    double tmp[64];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) {
            double s = 0;
            for (int j = 0; j < 8; ++j)
                s += in[8 * r + j] * (inverse ? kBasis.t[j][k] : kBasis.t[k][j]);
            tmp[8 * r + k] = s;
        }
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 8; ++k) {
            double s = 0;
            for (int j = 0; j < 8; ++j)
                s += tmp[8 * j + c] * (inverse ? kBasis.t[j][k] : kBasis.t[k][j]);
            out[8 * k + c] = s;
        }
}

void ForwardDct(const double in[64], double out[64]) { Transform(in, out, false); }
void ReferenceIdct(const double in[64], double out[64]) { Transform(in, out, true); }

struct Range {
    long L, H;
    int sign;
};

class Ieee1180 : public ::testing::TestWithParam<Range> {};

// Each block follows these steps. Random spatial values in [-L, H] are multiplied by the sign and
// run through the forward DCT. The coefficients are rounded and clamped to 12 bits, [-2048, 2047].
// The double inverse and idct_8x8 then run on the same rounded coefficients, and the rounded
// reference output, clamped to [-256, 255], is the target.
TEST_P(Ieee1180, MeetsTheAccuracyLimits) {
    const Range r = GetParam();
    constexpr int kBlocks = 10000;
    Ieee1180Random rnd;
    double err[64] = {}, sq[64] = {};
    int peak = 0;
    for (int n = 0; n < kBlocks; ++n) {
        double spatial[64], coef[64], ref[64];
        for (int i = 0; i < 64; ++i) spatial[i] = double(rnd.Next(r.L, r.H) * r.sign);
        ForwardDct(spatial, coef);
        int16_t block[64];
        double rounded[64];
        for (int i = 0; i < 64; ++i) {
            const double c = std::clamp(std::round(coef[i]), -2048.0, 2047.0);
            rounded[i] = c;
            block[i] = int16_t(c);
        }
        ReferenceIdct(rounded, ref);
        dvdvideo::idct_8x8(block);
        for (int i = 0; i < 64; ++i) {
            const double want = std::clamp(std::round(ref[i]), -256.0, 255.0);
            const double e = block[i] - want;
            peak = std::max(peak, int(std::fabs(e)));
            // err keeps the signed sum per position, so it measures bias, while sq keeps squared
            // errors for the mean square error.
            err[i] += e;
            sq[i] += e * e;
        }
    }
    double totalErr = 0, totalSq = 0, worstMse = 0, worstMean = 0;
    for (int i = 0; i < 64; ++i) {
        totalErr += err[i];
        totalSq += sq[i];
        worstMse = std::max(worstMse, sq[i] / kBlocks);
        worstMean = std::max(worstMean, std::fabs(err[i]) / kBlocks);
    }
    EXPECT_LE(peak, 1);
    EXPECT_LE(worstMse, 0.06);
    EXPECT_LE(totalSq / (64.0 * kBlocks), 0.02);
    EXPECT_LE(worstMean, 0.015);
    EXPECT_LE(std::fabs(totalErr) / (64.0 * kBlocks), 0.0015);
}

// Each range is run with both signs, and sign -1 negates the spatial values, so for example L 256
// and H 255 also cover -255..256.
INSTANTIATE_TEST_SUITE_P(Ranges, Ieee1180,
                         ::testing::Values(Range{256, 255, 1}, Range{256, 255, -1}, Range{5, 5, 1},
                                           Range{5, 5, -1}, Range{300, 300, 1}, Range{300, 300, -1},
                                           Range{384, 383, 1}, Range{384, 383, -1}),
                         [](const auto& info) {
                             return "L" + std::to_string(info.param.L) + "H" +
                                    std::to_string(info.param.H) +
                                    (info.param.sign > 0 ? "Plus" : "Minus");
                         });

// All-zero coefficients must come out exactly zero, with no rounding bias.
TEST(Idct, ZeroInGivesZeroOut) {
    int16_t block[64] = {};
    dvdvideo::idct_8x8(block);
    for (int16_t v : block) EXPECT_EQ(v, 0);
}

TEST(Idct, OutputIsClippedNotWrapped) {
    // A DC that gives 140 above the mid level clips at 255 - 128 headroom: the
    // transform clips to [-256, 255] and the sample clamp does the rest.
    int16_t bright[64] = {};
    bright[0] = 2047;  // about +256
    dvdvideo::idct_8x8(bright);
    // Every sample clips at 255. In the same way, the dark block below clips at -256.
    for (int16_t v : bright) EXPECT_EQ(v, 255);
    int16_t dark[64] = {};
    dark[0] = -2048;
    dvdvideo::idct_8x8(dark);
    for (int16_t v : dark) EXPECT_EQ(v, -256);
}

// Blocks with coefficients only in some rows and columns, as the block
// decoder reports them: the sparse forms and the sample writers must give
// what the full transform gives.
TEST(Idct, SparseFormsAndSampleWritersMatchTheFullTransform) {
    struct Area {
        unsigned rows, columns;
    };
    // Bit r of rows and bit c of columns permit coefficients at row r and column c; for example
    // {0x80, 0x80} allows only position 63. Positions outside the mask are skipped, so the masks
    // passed on record only the rows and columns actually used, and they can be zero when every
    // draw is skipped.
    const Area areas[] = {{0xFF, 0xFF}, {0x0F, 0x0F}, {0x0F, 0xFF}, {0xFF, 0x0F}, {0x01, 0xFF},
                          {0xFF, 0x01}, {0x01, 0x01}, {0x80, 0x80}, {0x03, 0x0C}};
    // A fixed seed keeps the 3600 blocks the same on every run.
    std::mt19937 rng(7);
    for (const Area& a : areas)
        for (int n = 0; n < 400; ++n) {
            int16_t block[64] = {};
            unsigned rows = 0, columns = 0;
            const int count = 1 + int(rng() % 12);
            for (int k = 0; k < count; ++k) {
                const int r = int(rng() % 8), c = int(rng() % 8);
                if (!(a.rows >> r & 1) || !(a.columns >> c & 1)) continue;
                // Mostly small levels, now and then the extremes.
                const int v = n % 5 == 0 ? (rng() & 1 ? 2047 : -2048) : int(rng() % 601) - 300;
                block[8 * r + c] = int16_t(v);
                rows |= 1u << r;
                columns |= 1u << c;
            }
            int16_t full[64], sparse[64], put[64], add[64];
            std::memcpy(full, block, sizeof block);
            std::memcpy(sparse, block, sizeof block);
            std::memcpy(put, block, sizeof block);
            std::memcpy(add, block, sizeof block);
            dvdvideo::idct_8x8(full);
            dvdvideo::idct_8x8_rows(sparse, rows, columns);
            // The sample arrays are 12 wide and the block is written at columns 2..9 with stride
            // 12. Columns 0, 1, 10 and 11 act as guards that must keep their random values.
            uint8_t putSamples[8][12], addSamples[8][12], before[8][12];
            for (auto& row : before)
                for (uint8_t& v : row) v = uint8_t(rng());
            std::memcpy(putSamples, before, sizeof before);
            std::memcpy(addSamples, before, sizeof before);
            dvdvideo::idct_put(put, rows, columns, &putSamples[0][2], 12);
            dvdvideo::idct_add(add, rows, columns, &addSamples[0][2], 12);
            for (int i = 0; i < 64; ++i) {
                const int r = i / 8, c = i % 8;
                ASSERT_EQ(sparse[i], full[i])
                    << "rows " << rows << " columns " << columns << " at " << i;
                // idct_put stores the transform plus 128, clamped to 0..255, while idct_add adds
                // the transform to the existing sample and clamps.
                ASSERT_EQ(putSamples[r][c + 2], std::clamp(full[i] + 128, 0, 255)) << i;
                ASSERT_EQ(addSamples[r][c + 2], std::clamp(before[r][c + 2] + full[i], 0, 255))
                    << i;
                // Both writers must leave the coefficient block zeroed after use.
                ASSERT_EQ(put[i], 0);
                ASSERT_EQ(add[i], 0);
            }
            for (int r = 0; r < 8; ++r)
                for (int c : {0, 1, 10, 11}) {
                    ASSERT_EQ(putSamples[r][c], before[r][c]);
                    ASSERT_EQ(addSamples[r][c], before[r][c]);
                }
        }
}

}  // namespace
