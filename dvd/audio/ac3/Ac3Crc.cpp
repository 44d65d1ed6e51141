// Table-driven CRC-16 (0x8005, MSB first) of AC-3 frames, eight bytes per
// step (slicing by eight).
#include "audio/ac3/Ac3Crc.h"

#include <array>

namespace ac3 {

namespace {

// kTables[k][v]: the CRC, from 0, of byte v followed by k zero bytes.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        for (int b = 0; b < 8; ++b)
            c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x8005) : uint16_t(c << 1);
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            t[k][i] = uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc) {
    const auto& t = kTables;
    size_t i = 0;
    // The register enters the first two bytes of each step.
    for (; i + 8 <= size; i += 8) {
        const uint8_t* p = data + i;
        crc = uint16_t(t[7][(crc >> 8) ^ p[0]] ^ t[6][(crc & 0xff) ^ p[1]] ^ t[5][p[2]] ^
                       t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; i < size; ++i) crc = uint16_t((crc << 8) ^ t[0][(crc >> 8) ^ data[i]]);
    return crc;
}

}  // namespace ac3
