// Lookup table generation for variable-length codes.
#include "VlcLookup.h"

#include <algorithm>
#include <stdexcept>

namespace dvdvideo {

int VlcRowLength(const char* bits) {
    int n = 0;
    for (const char* p = bits; *p; ++p)
        if (*p == '0' || *p == '1') ++n;
    return n;
}

uint32_t VlcRowCode(const char* bits) {
    uint32_t c = 0;
    for (const char* p = bits; *p; ++p)
        if (*p == '0' || *p == '1') c = c << 1 | uint32_t(*p == '1');
    return c;
}

VlcLookup::VlcLookup(std::span<const VlcRow> rows, int primaryBits, int invalidValue)
    : m_primaryBits(primaryBits) {
    // The longest code length is kept for MaxLength.
    for (const VlcRow& r : rows) m_maxLength = std::max(m_maxLength, VlcRowLength(r.bits));
    const Entry invalid{int16_t(invalidValue), 0, 0};
    const size_t primary = size_t(1) << primaryBits;
    // Every primary slot starts as the invalid entry, with length 0.
    m_entries.assign(primary, invalid);

    // The longest code under each primary prefix decides its sub-table's size.
    std::vector<int> subLength(primary, 0);
    for (const VlcRow& r : rows) {
        const int len = VlcRowLength(r.bits);
        if (len <= primaryBits) continue;
        // Only codes longer than the primary width get sub-tables, each sized by the longest
        // remaining suffix under its prefix.
        const uint32_t prefix = VlcRowCode(r.bits) >> (len - primaryBits);
        subLength[prefix] = std::max(subLength[prefix], len - primaryBits);
    }
    for (size_t p = 0; p < primary; ++p) {
        if (!subLength[p]) continue;
        const size_t first = m_entries.size();
        // A sub-table's start index is stored in the int16_t value, so it must not exceed 0x7FFF.
        if (first > 0x7FFF) throw std::length_error("code table too large");
        m_entries.resize(first + (size_t(1) << subLength[p]), invalid);
        m_entries[p] = Entry{int16_t(first), 0, uint8_t(subLength[p])};
    }
    for (const VlcRow& r : rows) {
        const int len = VlcRowLength(r.bits);
        const uint32_t code = VlcRowCode(r.bits);
        const Entry e{int16_t(r.value), uint8_t(len), 0};
        if (len <= primaryBits) {
            // A short code fills every slot that starts with its bits: with 4 primary bits, code
            // 10 fills slots 8 to 11.
            const int spare = primaryBits - len;
            for (uint32_t i = 0; i < (1u << spare); ++i) {
                Entry& slot = m_entries[(code << spare) | i];
                // A slot that already points at a sub-table means a longer code starts with this
                // one.
                if (slot.subBits) throw std::logic_error("code table is not a prefix code");
                slot = e;
            }
        } else {
            const uint32_t prefix = code >> (len - primaryBits);
            const Entry& head = m_entries[prefix];
            const int rest = len - primaryBits;
            // A suffix shorter than its sub-table's width likewise fills 2^spare consecutive
            // slots.
            const int spare = head.subBits - rest;
            const uint32_t low = code & ((1u << rest) - 1);
            for (uint32_t i = 0; i < (1u << spare); ++i)
                m_entries[size_t(head.value) + ((low << spare) | i)] = e;
        }
    }
}

}  // namespace dvdvideo
