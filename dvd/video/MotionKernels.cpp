// The sixteen prediction kernels (eight rounding cases, 16 and 8 wide).
#include "MotionKernels.h"

namespace dvdvideo {

namespace {

template <int W, int HX, int HY, int AVG>
void Kernel(const uint8_t* __restrict s, uint8_t* __restrict d, int ss, int ds, int w, int h)
{
    const int width = W ? W : w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < width; ++x) {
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

using KernelFn = void (*)(const uint8_t*, uint8_t*, int, int, int, int);

template <int W>
constexpr KernelFn kKernels[8] = {
    Kernel<W, 0, 0, 0>, Kernel<W, 0, 1, 0>, Kernel<W, 1, 0, 0>, Kernel<W, 1, 1, 0>,
    Kernel<W, 0, 0, 1>, Kernel<W, 0, 1, 1>, Kernel<W, 1, 0, 1>, Kernel<W, 1, 1, 1>,
};

}  // namespace

void RunPredictionKernel(const PredictionBlock& p)
{
    const int index = (p.halfY & 1) | (p.halfX & 1) << 1 | (p.average & 1) << 2;
    const KernelFn fn = p.width == 16 ? kKernels<16>[index] : p.width == 8 ? kKernels<8>[index] : kKernels<0>[index];
    fn(p.src, p.dst, p.srcStride, p.dstStride, p.width, p.height);
}

}  // namespace dvdvideo
