// Unit collection for subpicture streams.
#include "subpicture/SubpictureUnitAssembler.h"

#include <algorithm>
#include <cstring>

// The buffer is sized once at full capacity, so feed copies into it without growing.
SubpictureUnitAssembler::SubpictureUnitAssembler() : m_buffer(kCapacity) {}

SubpictureUnitAssembler::FeedResult SubpictureUnitAssembler::feed(const uint8_t* bytes,
                                                                  size_t length) {
    FeedResult result;
    // A completed unit blocks all further input, with consumed left at 0, until release_unit.
    if (complete()) return result;
    while (result.consumed < length && !complete()) {
        // Until the size is known, only the 4-byte header is gathered, so no byte of the unit body
        // is taken early.
        const size_t want = m_unitSize != 0 ? m_unitSize : 4;
        const size_t take = std::min(want - m_held, length - result.consumed);
        std::memcpy(m_buffer.data() + m_held, bytes + result.consumed, take);
        m_held += take;
        result.consumed += take;
        if (m_unitSize == 0 && m_held == 4) {
            // The size counts the whole unit, header included. For example, bytes 0x01 0x00 give
            // 256, so 252 more bytes are collected.
            const size_t size = size_t(m_buffer[0] << 8 | m_buffer[1]);
            if (size < 4) {
                result.damaged = true;
                result.error =
                    "subpicture unit size " + std::to_string(size) + " is smaller than its header";
                // The rest of the chunk is reported as consumed, so it is not fed again as the
                // start of a unit.
                result.consumed = length;
                clear();
                return result;
            }
            m_unitSize = size;
        }
    }
    return result;
}

void SubpictureUnitAssembler::release_unit() {
    m_held = 0;
    m_unitSize = 0;
}

void SubpictureUnitAssembler::clear() { release_unit(); }
