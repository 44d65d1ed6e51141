// Dither generator of one AC-3 decoder: a 64-bit linear congruential
// sequence, restarted by Seed, giving Q15 values in [-23170, 23170]. The
// values are made 256 at a time over four interleaved steps of the sequence
// (the same values as one step after the other).
#pragma once

#include <cstdint>

namespace ac3 {

class Dither {
public:
    static constexpr uint64_t kDefaultSeed = 0x2545f4914f6cdd1dull;

    void Seed(uint64_t seed = kDefaultSeed) {
        m_state = seed;
        m_next = kBuffer;
    }

    // The next dither mantissa (Q15, uniform over +-0.7071).
    int Next() {
        if (m_next == kBuffer) Refill();
        return m_values[m_next++];
    }

    // The sequence one step at a time: state = state A + C, value from its top 31 bits.
    static constexpr uint64_t kA = 6364136223846793005ull;
    static constexpr uint64_t kC = 1442695040888963407ull;
    static int Value(uint64_t state) { return int(((state >> 33) * 46341u) >> 31) - 23170; }

private:
    static constexpr int kBuffer = 256;
    // Four steps at once: state A^4 + C (A^3 + A^2 + A + 1).
    static constexpr uint64_t kA4 = kA * kA * kA * kA;
    static constexpr uint64_t kC4 = kC * (kA * kA * kA + kA * kA + kA + 1);

    void Refill() {
        uint64_t s[4];
        s[0] = m_state * kA + kC;
        for (int k = 1; k < 4; ++k) s[k] = s[k - 1] * kA + kC;
        for (int i = 0; i < kBuffer; i += 4) {
            for (int k = 0; k < 4; ++k) {
                m_values[i + k] = int16_t(Value(s[k]));
                if (i + 4 < kBuffer) s[k] = s[k] * kA4 + kC4;
            }
        }
        m_state = s[3];
        m_next = 0;
    }

    uint64_t m_state = kDefaultSeed;
    int m_next = kBuffer;
    int16_t m_values[kBuffer] = {};
};

}  // namespace ac3
