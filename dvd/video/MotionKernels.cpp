// The prediction kernels: eight rounding cases, 16 and 8 samples wide a row
// at a time, other widths sample by sample.
#include "MotionKernels.h"

#include <cstring>
#include <type_traits>

namespace dvdvideo {

namespace {

// Any width, one sample at a time.
template <int HX, int HY, int AVG>
void GenericKernel(const uint8_t* __restrict s, uint8_t* __restrict d, int ss, int ds, int w,
                   int h) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v;
            if (!HX && !HY) {
                v = AVG ? (s[x] + d[x] + 1) >> 1 : s[x];
            } else if (!HX) {
                const int a = s[x] + s[x + ss];
                v = AVG ? (a + 2 * d[x] + 3) >> 2 : (a + 1) >> 1;
            } else if (!HY) {
                const int a = s[x] + s[x + 1];
                v = AVG ? (a + 2 * d[x] + 3) >> 2 : (a + 1) >> 1;
            } else {
                const int a = s[x] + s[x + 1] + s[x + ss] + s[x + ss + 1];
                v = AVG ? (a + 4 * d[x] + 6) >> 3 : (a + 2) >> 2;
            }
            d[x] = uint8_t(v);
        }
        s += ss;
        d += ds;
    }
}

// A row of W samples and the same widened to 16 bits (sums of eight
// samples and the rounding fit).
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Wide8 = uint16_t __attribute__((vector_size(16)));
using Wide16 = uint16_t __attribute__((vector_size(32)));

template <class B, class H>
struct RowOf {
    using Bytes = B;
    using Wide = H;
    // By reference: 32-byte vectors do not cross calls.
    static void Load(const uint8_t* p, Wide& v) {
        Bytes b;
        std::memcpy(&b, p, sizeof b);
        v = __builtin_convertvector(b, Wide);
    }
    static void Add(const uint8_t* p, Wide& v) {
        Wide w;
        Load(p, w);
        v += w;
    }
    static void Store(uint8_t* p, const Wide& v) {
        const Bytes b = __builtin_convertvector(v, Bytes);
        std::memcpy(p, &b, sizeof b);
    }
};
template <int W>
using Row = std::conditional_t<W == 16, RowOf<Bytes16, Wide16>, RowOf<Bytes8, Wide8>>;

// The same rounding as the generic loop, a whole row at once.
template <int W, int HX, int HY, int AVG>
void RowKernel(const uint8_t* s, uint8_t* d, int ss, int ds, int, int h) {
    using R = Row<W>;
    for (int y = 0; y < h; ++y, s += ss, d += ds) {
        typename R::Wide a, v;
        R::Load(s, a);
        if (HX) R::Add(s + 1, a);
        if (HY) R::Add(s + ss, a);
        if (HX && HY) R::Add(s + ss + 1, a);
        constexpr int taps = (1 + HX) * (1 + HY);  // 1, 2 or 4
        if (AVG) {
            // (prediction + d + 1) >> 1 with the prediction's own rounding.
            typename R::Wide dst;
            R::Load(d, dst);
            if (taps == 1)
                v = (a + dst + 1) >> 1;
            else if (taps == 2)
                v = (a + 2 * dst + 3) >> 2;
            else
                v = (a + 4 * dst + 6) >> 3;
        } else {
            if (taps == 1)
                v = a;
            else if (taps == 2)
                v = (a + 1) >> 1;
            else
                v = (a + 2) >> 2;
        }
        R::Store(d, v);
    }
}

using KernelFn = void (*)(const uint8_t*, uint8_t*, int, int, int, int);

template <int W, int HX, int HY, int AVG>
void Kernel(const uint8_t* s, uint8_t* d, int ss, int ds, int w, int h) {
    if constexpr (W == 0)
        GenericKernel<HX, HY, AVG>(s, d, ss, ds, w, h);
    else
        RowKernel<W, HX, HY, AVG>(s, d, ss, ds, w, h);
}

template <int W>
constexpr KernelFn kKernels[8] = {
    Kernel<W, 0, 0, 0>, Kernel<W, 0, 1, 0>, Kernel<W, 1, 0, 0>, Kernel<W, 1, 1, 0>,
    Kernel<W, 0, 0, 1>, Kernel<W, 0, 1, 1>, Kernel<W, 1, 0, 1>, Kernel<W, 1, 1, 1>,
};

}  // namespace

void RunPredictionKernel(const PredictionBlock& p) {
    const int index = (p.halfY & 1) | (p.halfX & 1) << 1 | (p.average & 1) << 2;
    const KernelFn fn = p.width == 16  ? kKernels<16>[index]
                        : p.width == 8 ? kKernels<8>[index]
                                       : kKernels<0>[index];
    fn(p.src, p.dst, p.srcStride, p.dstStride, p.width, p.height);
}

}  // namespace dvdvideo
