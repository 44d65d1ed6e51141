// Table-driven CRC-16 (0x8005, MSB first) of AC-3 frames.
#include "audio/ac3/Ac3Crc.h"

#include <array>

namespace ac3 {

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x8005) : uint16_t(c << 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc) {
    for (size_t i = 0; i < size; ++i) crc = uint16_t((crc << 8) ^ kTable[(crc >> 8) ^ data[i]]);
    return crc;
}

}  // namespace ac3
