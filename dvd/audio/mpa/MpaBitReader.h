// Most-significant-bit-first reader over one frame's data. Reads past the
// end give zero bits, so damaged frames cannot take it out of its buffer.
#pragma once

#include <cstdint>
#include <cstring>

#include "MpaHeader.h"

namespace mpa {

class BitReader {
public:
    // Copies up to kMaxFrameBody bytes of frame data.
    void Load(const uint8_t* data, int size)
    {
        if (size < 0) size = 0;
        if (size > kMaxFrameBody) size = kMaxFrameBody;
        std::memcpy(m_data, data, static_cast<size_t>(size));
        std::memset(m_data + size, 0, sizeof(m_data) - static_cast<size_t>(size));
        m_bits = size * 8;
        m_pos = 0;
    }

    // n = 0..16 bits.
    uint32_t Read(int n)
    {
        if (n <= 0) return 0;
        if (m_pos >= m_bits) {
            m_pos += n;
            return 0;
        }
        const int byte = m_pos >> 3;
        uint32_t cache = (uint32_t(m_data[byte]) << 24) | (uint32_t(m_data[byte + 1]) << 16) |
                         (uint32_t(m_data[byte + 2]) << 8) | uint32_t(m_data[byte + 3]);
        cache <<= (m_pos & 7);
        uint32_t v = cache >> (32 - n);
        const int over = m_pos + n - m_bits;   // bits read past the end are zero
        if (over > 0) v &= ~((1u << over) - 1u);
        m_pos += n;
        return v;
    }

    int Position() const { return m_pos; }
    bool Overrun() const { return m_pos > m_bits; }

private:
    uint8_t m_data[kMaxFrameBody + 8] = {};
    int m_bits = 0;
    int m_pos = 0;
};

}  // namespace mpa
