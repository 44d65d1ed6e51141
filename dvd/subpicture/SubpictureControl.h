// Parsing of a subpicture unit's control sequences: display area, colour and
// contrast words, field offsets and the start and end of display.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

// Display area in picture samples; a unit without an area command shows one
// sample at (0, 0).
struct SubpictureArea {
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
};

struct SubpictureControl {
    SubpictureArea area;
    uint16_t contrastWord = 0;
    uint16_t colourWord = 0;
    uint16_t topFieldOffset = 0;  // bytes from the unit's first byte
    uint16_t bottomFieldOffset = 0;
    double start = 0.0;  // seconds
    // Seconds; a unit without a stop sequence stays until the next one replaces it.
    double end = std::numeric_limits<double>::infinity();
};

struct ControlParseResult {
    bool ok = false;
    SubpictureControl control;
    std::string error;  // why the unit cannot be shown, when !ok
};

// Delays count in units of 1/88 s; the end of display is held 0.3 s longer
// than the stop sequence asks.
inline constexpr double kDelayTicksPerSecond = 88.0;
inline constexpr double kEndHoldSeconds = 0.3;

// Reads the control sequences of one whole unit (its size is unit.size(), the
// first sequence at controlOffset). baseTime (seconds) is the unit's
// presentation time. Every read stays inside the unit.
ControlParseResult ParseSubpictureControl(std::span<const uint8_t> unit, uint16_t controlOffset,
                                          double baseTime);
