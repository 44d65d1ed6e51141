// PCM queue of the DVD engine.
#include "PcmQueue.h"

#include <cstring>

PcmQueue::PcmQueue() : m_values(kCapacity, 0) {}

void PcmQueue::append_pcm(int length, const int16_t* samples) {
    // A closed gate drops the block before any other check, and that drop is not counted as an
    // overflow.
    if (m_gate && !m_gate()) return;
    if (!samples || length <= 0) return;
    // The count is in values, not frames: 4,000 bytes give 2,000 values, and an odd trailing byte
    // is ignored.
    const int n = length / 2;
    if (m_count + n > kCapacity) {
        m_count = 0;
        ++m_overflows;
        return;
    }
    std::memcpy(m_values.data() + m_count, samples, sizeof(int16_t) * static_cast<size_t>(n));
    m_count += n;
}

void PcmQueue::Consume(int n) {
    if (n <= 0) return;
    if (n >= m_count) {
        m_count = 0;
        return;
    }
    // memmove is used because source and destination overlap; the kept values move to index 0, so
    // Data() always starts at the oldest.
    std::memmove(m_values.data(), m_values.data() + n,
                 sizeof(int16_t) * static_cast<size_t>(m_count - n));
    m_count -= n;
}
