// Dither generator of one AC-3 decoder: a 64-bit linear congruential
// sequence, restarted by Seed, giving Q15 values in [-23170, 23170].
#pragma once

#include <cstdint>

namespace ac3 {

class Dither {
public:
    static constexpr uint64_t kDefaultSeed = 0x2545f4914f6cdd1dull;

    void Seed(uint64_t seed = kDefaultSeed) { m_state = seed; }

    // The next dither mantissa (Q15, uniform over +-0.7071).
    int Next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t r = m_state >> 33;  // 31 bits
        return int((r * 46341u) >> 31) - 23170;
    }

private:
    uint64_t m_state = kDefaultSeed;
};

}  // namespace ac3
