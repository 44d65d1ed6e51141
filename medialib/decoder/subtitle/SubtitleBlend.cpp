// Alpha blending of palette bitmaps and libass coverage images into packed
// RGB pictures.
#include "decoder/subtitle/SubtitleBlend.h"

#include <algorithm>
#include <cstring>

#include "MediaFormat.h"

namespace filedecoder {

namespace {

// Byte positions of red, green and blue in the packed RGB formats.
struct SRgbLayout {
    // Bytes per pixel, then the byte offsets of red, green and blue within a pixel.
    int bpp, r, g, b;
};

// For any other format the callers draw nothing. Any alpha byte of the picture is left unchanged.
bool RgbLayoutOf(int enumColorFormat, SRgbLayout* pLayout) {
    switch (enumColorFormat) {
    case CF_RGBA:
        *pLayout = {4, 0, 1, 2};
        return true;
    case CF_BGRA:
        *pLayout = {4, 2, 1, 0};
        return true;
    case CF_ARGB:
        *pLayout = {4, 1, 2, 3};
        return true;
    case CF_ABGR:
        *pLayout = {4, 3, 2, 1};
        return true;
    case CF_RGB24:
        *pLayout = {3, 0, 1, 2};
        return true;
    case CF_BGR24:
        *pLayout = {3, 2, 1, 0};
        return true;
    default:
        return false;
    }
}

}  // namespace

void BlendBitmapRect(const SCanvas& canvas, const AVSubtitleRect* rect) {
    SRgbLayout L;
    if (!RgbLayoutOf(canvas.enumColorFormat, &L)) return;
    // No index plane, no palette, or no colours: nothing to draw.
    if (!rect->data[0] || !rect->data[1] || rect->nb_colors <= 0) return;
    const int W = canvas.iWidth, H = canvas.iHeight, ls = canvas.iLineSize;
    // The size is clipped to the frame, and the width also to the source line size, so each row
    // read stays within its source row: a width of 720 on a 640 frame gives 640.
    int w = rect->w < 0 ? 0 : (rect->w > W ? W : rect->w);
    int h = rect->h < 0 ? 0 : (rect->h > H ? H : rect->h);
    if (rect->linesize[0] < w) w = rect->linesize[0] > 0 ? rect->linesize[0] : 0;
    if (w <= 0 || h <= 0) return;
    // x is capped at (W - w) / 2: with W 640 and w 400, at most 120. y leaves 10 rows below: with
    // H 480 and h 60, at most 410.
    int x = rect->x < 0 ? 0 : std::min(rect->x, (W - w) / 2);
    int y = rect->y < 0 ? 0 : std::min(rect->y, H - h - 10);
    if (y < 0) y = 0;  // taller than the frame less its margin: from the top
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = rect->data[0] + static_cast<int64_t>(row) * rect->linesize[0];
        uint8_t* dst =
            canvas.pPlane + static_cast<int64_t>(y + row) * ls + static_cast<int64_t>(x) * L.bpp;
        for (int col = 0; col < w; ++col, dst += L.bpp) {
            // Indices beyond the palette are skipped.
            const int idx = src[col];
            if (idx >= rect->nb_colors) continue;
            uint32_t c;
            // Each palette entry is a 32-bit value read in native byte order: alpha in the top
            // byte, then red, green, blue.
            std::memcpy(&c, rect->data[1] + 4 * idx, 4);
            const int a = c >> 24;
            if (a == 0) continue;
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            // The result is (colour × a + old × (255 − a)) / 255. Red 255 at a 128 over 0 gives
            // 128.
            dst[L.r] = static_cast<uint8_t>((r * a + dst[L.r] * (255 - a)) / 255);
            dst[L.g] = static_cast<uint8_t>((g * a + dst[L.g] * (255 - a)) / 255);
            dst[L.b] = static_cast<uint8_t>((b * a + dst[L.b] * (255 - a)) / 255);
        }
    }
}

void BlendAssImages(const SCanvas& canvas, const ASS_Image* pImages) {
    SRgbLayout L;
    if (!RgbLayoutOf(canvas.enumColorFormat, &L)) return;
    const int W = canvas.iWidth, H = canvas.iHeight, ls = canvas.iLineSize;
    for (const ASS_Image* img = pImages; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0 || !img->bitmap) continue;
        // libass packs the colour as red, green and blue in the high bytes and transparency in the
        // low byte, 0 being opaque; keep turns that into an opacity.
        const int r = img->color >> 24, g = (img->color >> 16) & 0xFF, b = (img->color >> 8) & 0xFF;
        const int keep = 255 - static_cast<int>(img->color & 0xFF);
        // Parts outside the frame are skipped: a dst_x of −5 starts at column 5, and columns past
        // the frame's right edge are cut.
        const int col0 = img->dst_x < 0 ? -img->dst_x : 0;
        const int row0 = img->dst_y < 0 ? -img->dst_y : 0;
        const int col1 = std::min(img->w, W - img->dst_x);
        const int row1 = std::min(img->h, H - img->dst_y);
        for (int row = row0; row < row1; ++row) {
            const uint8_t* src = img->bitmap + static_cast<int64_t>(row) * img->stride;
            uint8_t* line = canvas.pPlane + static_cast<int64_t>(img->dst_y + row) * ls;
            for (int col = col0; col < col1; ++col) {
                // The coverage is scaled by the colour's opacity: coverage 255 with keep 128 gives
                // 128, and 0 leaves the pixel as it is.
                const int op = src[col] * keep / 255;
                if (op == 0) continue;
                uint8_t* px = line + static_cast<int64_t>(img->dst_x + col) * L.bpp;
                // The same mix as for bitmaps, with op in place of the palette alpha.
                px[L.r] = static_cast<uint8_t>((px[L.r] * (255 - op) + op * r) / 255);
                px[L.g] = static_cast<uint8_t>((px[L.g] * (255 - op) + op * g) / 255);
                px[L.b] = static_cast<uint8_t>((px[L.b] * (255 - op) + op * b) / 255);
            }
        }
    }
}

}  // namespace filedecoder
