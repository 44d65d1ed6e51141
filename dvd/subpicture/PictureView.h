// A planar YUV picture as the subpicture overlay writes into it: plane
// pointers with their strides, the luma size and the chroma subsampling.
#pragma once

#include <cstdint>

struct YuvPictureView {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;  // Cb
    uint8_t* v = nullptr;  // Cr
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    int width = 0;   // luma samples
    int height = 0;  // luma rows
    // log2 of the chroma subsampling: (1, 1) is 4:2:0, (1, 0) 4:2:2, (0, 0)
    // 4:4:4. The chroma planes hold the luma size divided by 2^shift, rounded up.
    int chromaShiftX = 1;
    int chromaShiftY = 1;
};

// A view of tightly packed 4:2:0 planes laid one after another (Y, then Cb,
// then Cr), as the frame queue holds them.
inline YuvPictureView PackedYuv420View(uint8_t* data, int width, int height) {
    YuvPictureView view;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    view.y = data;
    view.u = data + static_cast<long>(width) * height;
    view.v = view.u + static_cast<long>(chromaWidth) * chromaHeight;
    view.yStride = width;
    view.uStride = chromaWidth;
    view.vStride = chromaWidth;
    view.width = width;
    view.height = height;
    return view;
}
