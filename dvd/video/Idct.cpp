// Separable integer inverse DCT: a row pass with 11 bits of extra precision,
// then a column pass that rounds to the sample.
#include "Idct.h"

namespace dvdvideo {

namespace {

constexpr int W1 = 2841;  // 2048 * sqrt(2) * cos(1 * pi / 16)
constexpr int W2 = 2676;  // 2048 * sqrt(2) * cos(2 * pi / 16)
constexpr int W3 = 2408;  // 2048 * sqrt(2) * cos(3 * pi / 16)
constexpr int W5 = 1609;  // 2048 * sqrt(2) * cos(5 * pi / 16)
constexpr int W6 = 1108;  // 2048 * sqrt(2) * cos(6 * pi / 16)
constexpr int W7 = 565;   // 2048 * sqrt(2) * cos(7 * pi / 16)

// (181 * s + 128) >> 8 without the 32-bit product, which extreme blocks overflow.
inline int Rotate(int s) { return 181 * (s >> 8) + ((181 * (s & 255) + 128) >> 8); }

inline int Clip(int x) { return x < -256 ? -256 : x > 255 ? 255 : x; }

void RowPass(int16_t* b)
{
    int x1 = b[4] * 2048, x2 = b[6], x3 = b[2], x4 = b[1], x5 = b[7], x6 = b[5], x7 = b[3];
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        const int16_t dc = int16_t(b[0] * 8);
        for (int i = 0; i < 8; ++i) b[i] = dc;
        return;
    }
    int x0 = b[0] * 2048 + 128;
    int x8 = W7 * (x4 + x5);
    x4 = x8 + (W1 - W7) * x4;
    x5 = x8 - (W1 + W7) * x5;
    x8 = W3 * (x6 + x7);
    x6 = x8 - (W3 - W5) * x6;
    x7 = x8 - (W3 + W5) * x7;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2);
    x2 = x1 - (W2 + W6) * x2;
    x3 = x1 + (W2 - W6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = Rotate(x4 + x5);
    x4 = Rotate(x4 - x5);
    b[0] = int16_t((x7 + x1) >> 8);
    b[1] = int16_t((x3 + x2) >> 8);
    b[2] = int16_t((x0 + x4) >> 8);
    b[3] = int16_t((x8 + x6) >> 8);
    b[4] = int16_t((x8 - x6) >> 8);
    b[5] = int16_t((x0 - x4) >> 8);
    b[6] = int16_t((x3 - x2) >> 8);
    b[7] = int16_t((x7 - x1) >> 8);
}

// All eight columns at once, without the DC shortcut (which gives the same
// values), so the compiler can vectorise across columns. Upper: rows 4 to 7
// hold coefficients (else they are zero and fold away).
template <bool Upper>
void ColumnPass(int16_t* b)
{
    int out[8][8];
    for (int c = 0; c < 8; ++c) {
        int x1 = Upper ? b[8 * 4 + c] * 256 : 0, x2 = Upper ? b[8 * 6 + c] : 0, x3 = b[8 * 2 + c], x4 = b[8 * 1 + c];
        int x5 = Upper ? b[8 * 7 + c] : 0, x6 = Upper ? b[8 * 5 + c] : 0, x7 = b[8 * 3 + c];
        int x0 = b[c] * 256 + 8192;
        int x8 = W7 * (x4 + x5) + 4;
        x4 = (x8 + (W1 - W7) * x4) >> 3;
        x5 = (x8 - (W1 + W7) * x5) >> 3;
        x8 = W3 * (x6 + x7) + 4;
        x6 = (x8 - (W3 - W5) * x6) >> 3;
        x7 = (x8 - (W3 + W5) * x7) >> 3;
        x8 = x0 + x1;
        x0 -= x1;
        x1 = W6 * (x3 + x2) + 4;
        x2 = (x1 - (W2 + W6) * x2) >> 3;
        x3 = (x1 + (W2 - W6) * x3) >> 3;
        x1 = x4 + x6;
        x4 -= x6;
        x6 = x5 + x7;
        x5 -= x7;
        x7 = x8 + x3;
        x8 -= x3;
        x3 = x0 + x2;
        x0 -= x2;
        x2 = Rotate(x4 + x5);
        x4 = Rotate(x4 - x5);
        out[0][c] = (x7 + x1) >> 14;
        out[1][c] = (x3 + x2) >> 14;
        out[2][c] = (x0 + x4) >> 14;
        out[3][c] = (x8 + x6) >> 14;
        out[4][c] = (x8 - x6) >> 14;
        out[5][c] = (x0 - x4) >> 14;
        out[6][c] = (x3 - x2) >> 14;
        out[7][c] = (x7 - x1) >> 14;
    }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b[8 * r + c] = int16_t(Clip(out[r][c]));
}

}  // namespace

void idct_8x8(int16_t* block) { idct_8x8_rows(block, 0xFF); }

// Built for the baseline and for AVX2 (32-bit lanes multiply natively
// there); the loader picks the one the processor runs. Not under the
// thread sanitizer, whose runtime is not up when the loader resolves it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void idct_8x8_rows(int16_t* block, unsigned rowMask)
{
    for (int r = 0; r < 8; ++r)
        if (rowMask & (1u << r)) RowPass(block + 8 * r);
    if ((rowMask & 0xFE) == 0) {
        // Only the first row: every column is its own DC, (X0 + 32) >> 6.
        int16_t v[8];
        for (int c = 0; c < 8; ++c) v[c] = int16_t(Clip((block[c] + 32) >> 6));
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) block[8 * r + c] = v[c];
        return;
    }
    if (rowMask & 0xF0)
        ColumnPass<true>(block);
    else
        ColumnPass<false>(block);
}

}  // namespace dvdvideo
