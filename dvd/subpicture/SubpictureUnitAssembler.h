// Collects the payload chunks of a subpicture stream into whole units. A unit
// starts with its size and its control sequence offset (big-endian 16-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class SubpictureUnitAssembler {
public:
    // A unit's size field is 16 bits, so a whole unit always fits.
    static constexpr size_t kCapacity = 65536;

    SubpictureUnitAssembler();

    struct FeedResult {
        size_t consumed = 0;   // bytes taken from the chunk
        bool damaged = false;  // the held bytes were dropped, see error
        std::string error;
    };
    // Takes bytes of a chunk up to the end of the unit being collected. When
    // complete() turns true, unit() is whole and release_unit() lets the next
    // one start. A size field below 4 cannot be a unit: the held bytes and the
    // rest of the chunk are dropped (damaged).
    FeedResult feed(const uint8_t* bytes, size_t length);

    bool complete() const { return m_unitSize != 0 && m_held == m_unitSize; }
    std::span<const uint8_t> unit() const { return {m_buffer.data(), m_held}; }
    uint16_t control_offset() const { return uint16_t(m_buffer[2] << 8 | m_buffer[3]); }
    void release_unit();

    // Forgets every byte held.
    void clear();
    size_t held() const { return m_held; }

private:
    // Every field: the owner's thread only; no lock.
    std::vector<uint8_t> m_buffer;
    size_t m_held = 0;
    size_t m_unitSize = 0;  // 0 until the first four bytes are in
};
