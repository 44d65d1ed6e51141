// Lookup tables for variable-length codes, generated from (bit string, value)
// rows: a primary table on the first bits and sub-tables for longer codes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dvdvideo {

// One row of a code table: the code's bits as a string of '0' and '1'
// (spaces allowed) and the value it stands for.
struct VlcRow {
    const char* bits;
    int value;
};

class VlcLookup {
public:
    struct Entry {
        int16_t value;    // the row's value, or a sub-table's first index
        uint8_t length;   // code length in bits (0: no code)
        uint8_t subBits;  // > 0: look the following subBits bits up at value
    };

    // invalidValue is what a bit pattern that starts no code decodes to.
    VlcLookup(std::span<const VlcRow> rows, int primaryBits, int invalidValue);

    // The entries and primary width, for a loop to keep in registers.
    struct View {
        const Entry* entries;
        int primaryBits;
        // Decodes the code at the top of a 32-bit window (next bit in bit 31).
        const Entry& Decode(uint32_t window) const {
            const Entry* e = &entries[window >> (32 - primaryBits)];
            if (e->subBits) e = &entries[e->value + ((window << primaryBits) >> (32 - e->subBits))];
            return *e;
        }
    };
    View Codes() const { return View{m_entries.data(), m_primaryBits}; }
    const Entry& Decode(uint32_t window) const { return Codes().Decode(window); }

    int MaxLength() const { return m_maxLength; }

private:
    int m_primaryBits;
    int m_maxLength = 0;
    std::vector<Entry> m_entries;
};

// Code length and bits of a row's string (spaces ignored).
int VlcRowLength(const char* bits);
uint32_t VlcRowCode(const char* bits);

}  // namespace dvdvideo
