// Blending subtitle bitmaps and libass images into a delivered picture.
#pragma once

#include <cstdint>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
}

namespace filedecoder {

// The first plane of the output picture.
struct SCanvas {
    uint8_t* pPlane = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    int iLineSize = 0;
    int enumColorFormat = -1;
};

// A palette bitmap, kept inside the picture with a bottom margin of 10 rows.
void BlendBitmapRect(const SCanvas& canvas, const AVSubtitleRect* pRect);
// Every image of a libass list.
void BlendAssImages(const SCanvas& canvas, const ASS_Image* pImages);

}  // namespace filedecoder
