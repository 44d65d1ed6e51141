// Most-significant-bit-first reader over one frame's data. Reads past the
// end give zero bits, so damaged frames cannot take it out of its buffer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "MpaHeader.h"

namespace mpa {

class BitReader {
public:
    // Copies up to kMaxFrameBody bytes of frame data.
    void Load(const uint8_t* data, int size) {
        if (size < 0) size = 0;
        if (size > kMaxFrameBody) size = kMaxFrameBody;
        std::memcpy(m_data, data, static_cast<size_t>(size));
        std::memset(m_data + size, 0, 8);  // reads end within 4 bytes past the data
        m_bits = size * 8;
        m_pos = 0;
    }

    // n = 0..25 bits.
    uint32_t Read(int n) {
        if (n <= 0) return 0;
        if (m_pos >= m_bits) {
            m_pos += n;
            return 0;
        }
        uint32_t cache;
        std::memcpy(&cache, m_data + (m_pos >> 3), 4);
        if constexpr (std::endian::native == std::endian::little) cache = __builtin_bswap32(cache);
        cache <<= (m_pos & 7);
        m_pos += n;
        return cache >> (32 - n);  // bits past the end come from the zero padding
    }

    int Position() const { return m_pos; }
    bool Overrun() const { return m_pos > m_bits; }

private:
    uint8_t m_data[kMaxFrameBody + 8] = {};
    int m_bits = 0;
    int m_pos = 0;
};

}  // namespace mpa
