// Run-length decoding of a subpicture unit's pixel data: 2-bit pixel values
// coded as variable-length nibble codes, one field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "subpicture/SubpicturePainter.h"

// Reads nibbles (high nibble first) from [begin, end) of a unit; past the end
// it gives 0 and reads nothing.
class NibbleReader {
public:
    NibbleReader(std::span<const uint8_t> unit, size_t begin, size_t end)
        : m_unit(unit), m_pos(begin), m_end(end < unit.size() ? end : unit.size()) {}

    bool at_end() const { return m_pos >= m_end; }
    int next() {
        if (at_end()) return 0;
        const uint8_t byte = m_unit[m_pos];
        if (!m_half) {
            m_half = true;
            return byte >> 4;
        }
        m_half = false;
        ++m_pos;
        return byte & 15;
    }
    void align() {
        if (m_half) {
            m_half = false;
            ++m_pos;
        }
    }

private:
    std::span<const uint8_t> m_unit;
    size_t m_pos;
    size_t m_end;
    bool m_half = false;
};

// Decodes the codes of one field from `begin` up to `end` (the control
// sequence offset) into the painter. The top field also ends when the painter
// has passed the area's last row; the bottom field reads to the end.
void DecodeSubpictureField(std::span<const uint8_t> unit, size_t begin, size_t end,
                           bool stopAtAreaEnd, SubpicturePainter& painter);
