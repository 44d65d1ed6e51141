// Control sequence parsing of subpicture units.
#include "subpicture/SubpictureControl.h"

namespace {

uint16_t Read16(std::span<const uint8_t> unit, size_t at) {
    return uint16_t(unit[at] << 8 | unit[at + 1]);
}

// Parses the commands from pos up to and including 0xFF (or the unit's end).
// Returns the offset of the byte after 0xFF, or unit.size() when the
// sequence is not terminated inside the unit.
size_t ParseCommands(std::span<const uint8_t> unit, size_t pos, SubpictureControl& c) {
    const size_t size = unit.size();
    while (pos < size) {
        const uint8_t command = unit[pos++];
        switch (command) {
        case 0xFF:
            return pos;
        case 0x03:
            if (pos + 2 > size) return size;
            c.colourWord = Read16(unit, pos);
            pos += 2;
            break;
        case 0x04:
            if (pos + 2 > size) return size;
            c.contrastWord = Read16(unit, pos);
            pos += 2;
            break;
        case 0x05: {
            if (pos + 6 > size) return size;
            const uint8_t* b = unit.data() + pos;
            const int x1 = b[0] << 4 | b[1] >> 4;
            const int x2 = (b[1] & 15) << 8 | b[2];
            const int y1 = b[3] << 4 | b[4] >> 4;
            const int y2 = (b[4] & 15) << 8 | b[5];
            c.area = SubpictureArea{x1, y1, x2 - x1 + 1, y2 - y1 + 1};
            pos += 6;
            break;
        }
        case 0x06:
            if (pos + 4 > size) return size;
            c.topFieldOffset = Read16(unit, pos);
            c.bottomFieldOffset = Read16(unit, pos + 2);
            pos += 4;
            break;
        default:  // commands without arguments (start, stop, forced start, others)
            break;
        }
    }
    return size;
}

}  // namespace

ControlParseResult ParseSubpictureControl(std::span<const uint8_t> unit, uint16_t controlOffset,
                                          double baseTime) {
    ControlParseResult result;
    const size_t size = unit.size();
    if (controlOffset < 4 || size_t(controlOffset) + 4 > size) {
        result.error = "control sequence offset " + std::to_string(controlOffset) +
                       " lies outside the " + std::to_string(size) + "-byte unit";
        return result;
    }
    SubpictureControl& c = result.control;
    c.start = Read16(unit, controlOffset) / kDelayTicksPerSecond + baseTime;

    // Each further sequence is taken to follow the 0xFF of the one before; the
    // last one points to itself and only its delay is used.
    size_t next = ParseCommands(unit, size_t(controlOffset) + 4, c);
    while (next + 1 < size) {
        c.end = Read16(unit, next) / kDelayTicksPerSecond + baseTime + kEndHoldSeconds;
        if (next + 4 > size || Read16(unit, next + 2) == next) break;
        next = ParseCommands(unit, next + 4, c);
    }

    if (c.area.width <= 0 || c.area.height <= 0) {
        result.error = "empty display area " + std::to_string(c.area.width) + "x" +
                       std::to_string(c.area.height);
        return result;
    }
    result.ok = true;
    return result;
}
