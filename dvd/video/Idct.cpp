// Separable integer inverse DCT: a row pass with 11 bits of extra precision,
// then a column pass that rounds to the sample. Each pass works on eight
// lanes at once (GCC vector types), the block transposed between them.
#include "Idct.h"

#include <cstring>

namespace dvdvideo {

namespace {

using I16x8 = int16_t __attribute__((vector_size(16)));
using I32x8 = int32_t __attribute__((vector_size(32)));
using U8x8 = uint8_t __attribute__((vector_size(8)));

constexpr int W1 = 2841;  // 2048 * sqrt(2) * cos(1 * pi / 16)
constexpr int W2 = 2676;  // 2048 * sqrt(2) * cos(2 * pi / 16)
constexpr int W3 = 2408;  // 2048 * sqrt(2) * cos(3 * pi / 16)
constexpr int W5 = 1609;  // 2048 * sqrt(2) * cos(5 * pi / 16)
constexpr int W6 = 1108;  // 2048 * sqrt(2) * cos(6 * pi / 16)
constexpr int W7 = 565;   // 2048 * sqrt(2) * cos(7 * pi / 16)

// The rows scale their inputs by 2048 and keep whole products; the columns
// scale by 256, round products to 1/8 and the outputs to the sample.
struct RowShape {
    static constexpr int kScale = 2048, kBias = 128, kProductShift = 0, kOutShift = 8;
};
struct ColumnShape {
    static constexpr int kScale = 256, kBias = 8192, kProductShift = 3, kOutShift = 14;
};

#define IDCT_INLINE inline __attribute__((always_inline))

// (181 * s + 128) >> 8 without the 32-bit product, which extreme blocks overflow.
// In place, as are all helpers: vectors of 32 bytes never cross a call.
template <class T>
IDCT_INLINE void Rotate(T& s) {
    s = 181 * (s >> 8) + ((181 * (s & 255) + 128) >> 8);
}

IDCT_INLINE void Clamp(I32x8& v, int lo, int hi) {
    const I32x8 l = I32x8{} + lo, h = I32x8{} + hi;
    v = v < l ? l : v;
    v = v > h ? h : v;
}

// One 1-D pass over the lanes of T (I32x8, or int for one row): in[k] holds
// coefficient k of every lane. Upper false: in[4] to in[7] are zero.
template <class P, bool Upper, class T>
IDCT_INLINE void Pass(const T* in, T* out) {
    constexpr int S = P::kProductShift, R = S ? 1 << (S - 1) : 0;
    const T zero{};
    T x1 = Upper ? in[4] * P::kScale : zero, x2 = Upper ? in[6] : zero, x3 = in[2], x4 = in[1];
    T x5 = Upper ? in[7] : zero, x6 = Upper ? in[5] : zero, x7 = in[3];
    T x0 = in[0] * P::kScale + P::kBias;
    T x8 = W7 * (x4 + x5) + R;
    x4 = (x8 + (W1 - W7) * x4) >> S;
    x5 = (x8 - (W1 + W7) * x5) >> S;
    x8 = W3 * (x6 + x7) + R;
    x6 = (x8 - (W3 - W5) * x6) >> S;
    x7 = (x8 - (W3 + W5) * x7) >> S;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + R;
    x2 = (x1 - (W2 + W6) * x2) >> S;
    x3 = (x1 + (W2 - W6) * x3) >> S;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = x4 + x5;
    x4 -= x5;
    Rotate(x2);
    Rotate(x4);
    constexpr int O = P::kOutShift;
    out[0] = (x7 + x1) >> O;
    out[1] = (x3 + x2) >> O;
    out[2] = (x0 + x4) >> O;
    out[3] = (x8 + x6) >> O;
    out[4] = (x8 - x6) >> O;
    out[5] = (x0 - x4) >> O;
    out[6] = (x3 - x2) >> O;
    out[7] = (x7 - x1) >> O;
}

// The pass in its sparse form when in[4] to in[7] are zero (upper false).
template <class P, class T>
IDCT_INLINE void SparsePass(const T* in, T* out, bool upper) {
    if (upper)
        Pass<P, true>(in, out);
    else
        Pass<P, false>(in, out);
}

IDCT_INLINE void Widen(const I16x8* v, I32x8* w) {
    for (int k = 0; k < 8; ++k) w[k] = __builtin_convertvector(v[k], I32x8);
}

// 8x8 transpose of 16-bit lanes: pairs of lanes, then of pairs, then halves.
IDCT_INLINE void Transpose(const I16x8* r, I16x8* t) {
    I16x8 a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        a[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4)
        for (int j = 0; j < 2; ++j) {
            b[i + 2 * j] =
                __builtin_shufflevector(a[i + j], a[i + j + 2], 0, 1, 8, 9, 2, 3, 10, 11);
            b[i + 2 * j + 1] =
                __builtin_shufflevector(a[i + j], a[i + j + 2], 4, 5, 12, 13, 6, 7, 14, 15);
        }
    for (int j = 0; j < 4; ++j) {
        t[2 * j] = __builtin_shufflevector(b[j], b[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        t[2 * j + 1] = __builtin_shufflevector(b[j], b[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Both passes; out[r] is output row r, not yet clipped. Coefficients lie in
// the rows of rowMask and the columns of columnMask only.
IDCT_INLINE void Transform(const int16_t* block, unsigned rowMask, unsigned columnMask,
                           I32x8* out) {
    if (rowMask == 1) {
        // Row 0 alone: after its pass every column is its own DC.
        int in[8], mid[8];
        for (int k = 0; k < 8; ++k) in[k] = block[k];
        SparsePass<RowShape>(in, mid, columnMask & 0xF0);
        I32x8 v;
        for (int k = 0; k < 8; ++k) v[k] = int16_t(mid[k]);
        v = (v + 32) >> 6;
        for (int k = 0; k < 8; ++k) out[k] = v;
        return;
    }
    I32x8 in[8], mid[8];
    if (columnMask == 1) {
        // Column 0 alone: the row pass gives each row its DC, 8 * X0.
        for (int k = 0; k < 8; ++k) in[k] = I32x8{} + int16_t(block[8 * k] * 8);
        SparsePass<ColumnShape>(in, out, rowMask & 0xF0);
        return;
    }
    I16x8 r[8], c[8];
    std::memcpy(r, block, sizeof r);
    Transpose(r, c);
    Widen(c, in);
    SparsePass<RowShape>(in, mid, columnMask & 0xF0);
    // The row pass keeps 16 bits, as a block of int16 between passes would.
    for (int k = 0; k < 8; ++k) c[k] = __builtin_convertvector(mid[k], I16x8);
    Transpose(c, r);
    Widen(r, in);
    SparsePass<ColumnShape>(in, out, rowMask & 0xF0);
}

// The output rows clipped to [-256, 255] in 16 bits.
IDCT_INLINE void Clipped(const int16_t* block, unsigned rowMask, unsigned columnMask, I16x8* rows) {
    I32x8 out[8];
    Transform(block, rowMask, columnMask, out);
    for (int k = 0; k < 8; ++k) {
        Clamp(out[k], -256, 255);
        rows[k] = __builtin_convertvector(out[k], I16x8);
    }
}

IDCT_INLINE I16x8 LoadSamples(const uint8_t* p) {
    U8x8 d;
    std::memcpy(&d, p, sizeof d);
    return __builtin_convertvector(d, I16x8);
}

IDCT_INLINE void StoreSamples(I16x8 v, uint8_t* p) {
    const I16x8 zero{}, top = zero + 255;
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    const U8x8 s = __builtin_convertvector(v, U8x8);
    std::memcpy(p, &s, sizeof s);
}

}  // namespace

// Built for the baseline and for AVX2 (eight 32-bit lanes in one register
// there); the loader picks the one the processor runs. Not under the thread
// sanitizer, whose runtime is not up when the loader resolves it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define IDCT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define IDCT_CLONES
#endif

void idct_8x8(int16_t* block) { idct_8x8_rows(block, 0xFF); }

IDCT_CLONES void idct_8x8_rows(int16_t* block, unsigned rowMask, unsigned columnMask) {
    I16x8 rows[8];
    Clipped(block, rowMask, columnMask, rows);
    std::memcpy(block, rows, sizeof rows);
}

IDCT_CLONES void idct_put(int16_t* block, unsigned rowMask, unsigned columnMask, uint8_t* dst,
                          int stride) {
    I16x8 rows[8];
    Clipped(block, rowMask, columnMask, rows);
    std::memset(block, 0, 64 * sizeof(int16_t));
    for (int k = 0; k < 8; ++k, dst += stride) StoreSamples(rows[k] + 128, dst);
}

IDCT_CLONES void idct_add(int16_t* block, unsigned rowMask, unsigned columnMask, uint8_t* dst,
                          int stride) {
    I16x8 rows[8];
    Clipped(block, rowMask, columnMask, rows);
    std::memset(block, 0, 64 * sizeof(int16_t));
    for (int k = 0; k < 8; ++k, dst += stride) StoreSamples(rows[k] + LoadSamples(dst), dst);
}

}  // namespace dvdvideo
