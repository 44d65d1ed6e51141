// The engine's PCM queue: 200,000 interleaved stereo 16-bit values waiting to
// be handed out with the pictures, and its append rule.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class PcmQueue {
public:
    static constexpr int kCapacity = 200000;

    PcmQueue();

    // While the gate returns false (decode status 50 or more, or audio not
    // enabled) appended blocks are ignored. No gate: always open.
    void SetGate(std::function<bool()> gate) { m_gate = std::move(gate); }

    // Appends length bytes of interleaved stereo samples; a block that does
    // not fit empties the queue and is dropped with it.
    void append_pcm(int length, const int16_t* samples);

    const int16_t* Data() const { return m_values.data(); }
    int Count() const { return m_count; }
    // Removes the first n values (all when n >= Count()).
    void Consume(int n);
    void Clear() { m_count = 0; }
    // Blocks dropped by an overflow since construction.
    int64_t Overflows() const { return m_overflows; }

private:
    std::vector<int16_t> m_values;  // kCapacity
    int m_count = 0;
    int64_t m_overflows = 0;
    std::function<bool()> m_gate;
};
