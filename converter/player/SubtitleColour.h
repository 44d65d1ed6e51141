// Subtitle palettes and blending: RGBA palette entries turned into YUVA
// (ITU-R BT.601, studio range) and bitmap rectangles blended into a YUV
// 4:2:0 picture.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace qbplay {

// 0xAARRGGBB to 0xAAYYUUVV.
uint32_t RgbaToYuva(uint32_t argb);
// Every palette entry of every bitmap rectangle of the subtitle.
void PaletteToYuva(AVSubtitle& sub);
// Blends one bitmap rectangle (palette in YUVA) into the YUV 4:2:0 frame,
// clipped to the picture.
void BlendSubtitleRect(AVFrame* picture, const AVSubtitleRect& rect);

}  // namespace qbplay
