// CRC-16 of AC-3 frames: generator x^16 + x^15 + x^2 + 1, initial value 0,
// most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ac3 {

// CRC of size bytes, continuing from crc (0 to start). A frame is intact when
// the CRC over everything after its sync word is 0.
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0);

}  // namespace ac3
