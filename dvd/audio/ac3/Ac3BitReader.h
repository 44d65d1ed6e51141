// Big-endian bit reader over one collected AC-3 frame. Reads past the end
// give zero bits and mark the reader as overrun.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ac3 {

class BitReader {
public:
    // data must stay readable for size + 4 bytes (the frame buffer is padded).
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_bits(size * 8) {}

    // Reads n bits, 0 <= n <= 24.
    uint32_t Get(int n) {
        if (n == 0) return 0;
        if (m_pos + size_t(n) > m_bits) {
            m_overrun = true;
            m_pos = m_bits;
            return 0;
        }
        uint32_t word;
        std::memcpy(&word, m_data + (m_pos >> 3), 4);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
        const uint32_t value = (word << (m_pos & 7)) >> (32 - n);
        m_pos += size_t(n);
        return value;
    }
    // Two's-complement value of n bits.
    int32_t GetSigned(int n) {
        const uint32_t v = Get(n);
        return int32_t(v << (32 - n)) >> (32 - n);
    }
    void Skip(size_t n) {
        if (m_pos + n > m_bits) {
            m_overrun = true;
            m_pos = m_bits;
        } else {
            m_pos += n;
        }
    }
    size_t Position() const { return m_pos; }
    bool Overrun() const { return m_overrun; }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_pos = 0;
    bool m_overrun = false;
};

}  // namespace ac3
