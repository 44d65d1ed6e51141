// One picture buffer.
#include "MediaBuffer.h"

// A null format gives zero width, height and line size, so BufferSize returns 0 and no memory is
// allocated.
CVideoSurface::CVideoSurface(const SSurfaceFormat* pFormat, int* piResult)
    : CMediaBuffer(pFormat ? *pFormat : SSurfaceFormat{0, 0, 0, -1}, piResult) {}

SSurfaceDescription CVideoSurface::EmptyDescription(const SSurfaceFormat& f) {
    return SSurfaceDescription{f.iWidth, f.iHeight,        f.enumColorFormat,
                               0.0,      f.iTotalLineSize, nullptr};
}

// Bytes = height × total line size. For example, 1080 rows × 2880 bytes = 3,110,400.
size_t CVideoSurface::BufferSize(const SSurfaceFormat& f) {
    if (f.iHeight <= 0 || f.iTotalLineSize <= 0) return 0;
    return static_cast<size_t>(f.iHeight) * static_cast<size_t>(f.iTotalLineSize);
}
