// Subtitle palettes in YUVA and bitmap blending into YUV 4:2:0.
#include "player/SubtitleColour.h"

#include <algorithm>

namespace qbplay {

uint32_t RgbaToYuva(uint32_t argb) {
    const int a = (argb >> 24) & 0xff, r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff,
              b = argb & 0xff;
    // Integer BT.601 studio-range formulae with +128 rounding. White (255, 255, 255) gives Y 235,
    // U 128 and V 128.
    const int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(y) << 16 |
           static_cast<uint32_t>(u) << 8 | static_cast<uint32_t>(v);
}

// Works in place on each palette, so it must run once per decoded subtitle.
void PaletteToYuva(AVSubtitle& sub) {
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        AVSubtitleRect* rect = sub.rects[i];
        // Only bitmap rectangles with a palette are converted.
        if (rect->type != SUBTITLE_BITMAP || !rect->data[1]) continue;
        auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
        for (int j = 0; j < rect->nb_colors; ++j) palette[j] = RgbaToYuva(palette[j]);
    }
}

void BlendSubtitleRect(AVFrame* picture, const AVSubtitleRect& rect) {
    if (rect.type != SUBTITLE_BITMAP || !rect.data[0] || !rect.data[1]) return;
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    // The rectangle is clipped to the picture; when nothing is left, the function returns.
    const int x0 = std::clamp(rect.x, 0, picture->width),
              y0 = std::clamp(rect.y, 0, picture->height);
    const int x1 = std::clamp(rect.x + rect.w, 0, picture->width);
    const int y1 = std::clamp(rect.y + rect.h, 0, picture->height);
    if (x0 >= x1 || y0 >= y1) return;
    // Maps picture coordinates back into the rectangle's index bitmap and looks up the YUVA
    // palette entry.
    auto entry = [&](int x, int y) {
        return palette[rect.data[0][(y - rect.y) * rect.linesize[0] + (x - rect.x)]];
    };
    // Luma.
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = entry(x, y);
            const int a = c >> 24, luma = (c >> 16) & 0xff;
            // An alpha of 255 replaces the value and 0 keeps it. Row 100, luma 200 and alpha 128
            // give (12700 + 25600) / 255 = 150.
            row[x] = static_cast<uint8_t>((row[x] * (255 - a) + luma * a) / 255);
        }
    }
    // Chroma, per 2x2 block (or the part of it the rectangle covers).
    for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
        uint8_t* urow = picture->data[1] + static_cast<ptrdiff_t>(cy) * picture->linesize[1];
        uint8_t* vrow = picture->data[2] + static_cast<ptrdiff_t>(cy) * picture->linesize[2];
        for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
            int k = 0, sumA = 0, sumU = 0, sumV = 0;
            for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                for (int x = 2 * cx; x < 2 * cx + 2; ++x) {
                    // Only pixels inside the clipped rectangle count, so k is from 1 to 4 at the
                    // edges.
                    if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
                    const uint32_t c = entry(x, y);
                    ++k;
                    sumA += c >> 24;
                    sumU += (c >> 8) & 0xff;
                    sumV += c & 0xff;
                }
            if (k == 0) continue;
            const int a = sumA / k;
            // Blends with the averaged alpha. The old value is weighted by k so it matches the sum
            // of k chroma values.
            urow[cx] = static_cast<uint8_t>((urow[cx] * k * (255 - a) + sumU * a) / (255 * k));
            vrow[cx] = static_cast<uint8_t>((vrow[cx] * k * (255 - a) + sumV * a) / (255 * k));
        }
    }
}

}  // namespace qbplay
