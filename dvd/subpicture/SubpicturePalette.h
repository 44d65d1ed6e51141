// The 16-entry subpicture palette and the four inks of one unit, resolved
// from its colour and contrast words.
#pragma once

#include <array>
#include <cstdint>

struct PaletteEntry {
    uint8_t y;
    uint8_t cr;
    uint8_t cb;
};

class SubpicturePalette {
public:
    // Entry 0 black (0, 128, 128), entries 1 to 15 white (255, 128, 128).
    SubpicturePalette();
    // A title's palette: 16 entries of three bytes (Y, Cr, Cb).
    static SubpicturePalette FromTitle(const uint8_t entries[16][3]);

    const PaletteEntry& operator[](int index) const { return m_entries[index & 15]; }

private:
    std::array<PaletteEntry, 16> m_entries;
};

// What one pixel value (0 to 3) of a unit draws.
struct SubpictureInk {
    uint8_t alpha;  // contrast nibble x 16: 0 transparent, at most 240
    uint8_t y;
    uint8_t cb;
    uint8_t cr;
};

// The inks of pixel values 0 to 3: pixel value v takes the nibble at bits
// 4v..4v+3 of each word, the colour nibble naming a palette entry.
std::array<SubpictureInk, 4> ResolveInks(const SubpicturePalette& palette, uint16_t contrastWord,
                                         uint16_t colourWord);
