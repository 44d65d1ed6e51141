// Helpers of the subpicture suites around the decoder: the test palette and
// reading the canvas back as pixel values.
#pragma once

#include <cstdint>
#include <vector>

#include "SubpictureFixtures.h"
#include "subpicture/SubpictureDecoder.h"

namespace spufix {

// Settings with track 0 and the test palette (entry i: Y = TestPaletteLevel(i)).
inline SubpictureSettings TestSettings(int shift = 0) {
    uint8_t entries[16][3];
    for (int i = 0; i < 16; ++i) {
        entries[i][0] = TestPaletteLevel(i);
        entries[i][1] = 128;
        entries[i][2] = 128;
    }
    SubpictureSettings settings;
    settings.track = 0;
    settings.titlePalette = true;
    settings.title = SubpicturePalette::FromTitle(entries);
    settings.shift = shift;
    return settings;
}

// A decoder with the test settings and a canvas of width x height.
inline SubpictureDecoder TestDecoder(int width, int height, int shift = 0) {
    SubpictureDecoder decoder;
    decoder.configure(TestSettings(shift));
    decoder.reset_subpicture(width, height);
    return decoder;
}

inline SubpictureChunkResult Feed(SubpictureDecoder& decoder, const std::vector<uint8_t>& bytes,
                                  double baseTime = 0.0) {
    return decoder.decode_subpicture_chunk(bytes.data(), bytes.size(), baseTime);
}

// One canvas sample as (contrast nibble, palette index); index -1 where transparent.
struct CanvasSample {
    int contrast;
    int index;
    bool operator==(const CanvasSample&) const = default;
};

inline CanvasSample SampleAt(const SubpictureCanvas& canvas, int x, int y) {
    const int alpha = canvas.alpha_row(y)[x];
    if (alpha == 0) return CanvasSample{0, -1};
    return CanvasSample{alpha / 16, TestPaletteIndex(canvas.y_row(y)[x])};
}

// What a bitmap drawn at (x0, y0) with the given words leaves at (x, y) of the canvas.
inline CanvasSample ExpectedSample(const IndexedBitmap& bitmap, int x0, int y0, uint16_t contrast,
                                   uint16_t colour, int x, int y) {
    const int bx = x - x0;
    const int by = y - y0;
    if (bx < 0 || by < 0 || bx >= bitmap.width || by >= bitmap.height) return CanvasSample{0, -1};
    const int v = bitmap.at(bx, by);
    const int c = contrast >> (4 * v) & 15;
    if (c == 0) return CanvasSample{0, -1};
    return CanvasSample{c, colour >> (4 * v) & 15};
}

}  // namespace spufix
