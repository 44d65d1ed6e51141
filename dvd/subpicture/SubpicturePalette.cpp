// The built-in and title subpicture palettes and ink resolution.
#include "subpicture/SubpicturePalette.h"

SubpicturePalette::SubpicturePalette() {
    m_entries[0] = PaletteEntry{0, 128, 128};
    for (int i = 1; i < 16; ++i) m_entries[i] = PaletteEntry{255, 128, 128};
}

SubpicturePalette SubpicturePalette::FromTitle(const uint8_t entries[16][3]) {
    SubpicturePalette palette;
    // PaletteEntry's fields are in y, cr, cb order, which matches the title's byte order.
    for (int i = 0; i < 16; ++i)
        palette.m_entries[i] = PaletteEntry{entries[i][0], entries[i][1], entries[i][2]};
    return palette;
}

std::array<SubpictureInk, 4> ResolveInks(const SubpicturePalette& palette, uint16_t contrastWord,
                                         uint16_t colourWord) {
    std::array<SubpictureInk, 4> inks{};
    for (int v = 0; v < 4; ++v) {
        const int contrast = (contrastWord >> (4 * v)) & 15;
        // The palette masks its index to 15, so every colour nibble names an entry.
        const PaletteEntry& entry = palette[(colourWord >> (4 * v)) & 15];
        // Contrast 15 gives alpha 240, so no ink is fully opaque. For example, contrastWord 0x00F0
        // makes value 1 alpha 240 and value 0 transparent.
        inks[v] = SubpictureInk{static_cast<uint8_t>(contrast * 16), entry.y, entry.cb, entry.cr};
    }
    return inks;
}
