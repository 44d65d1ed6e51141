// AC-3 windowing and overlap-add.
#include "audio/ac3/Ac3Overlap.h"

#include <cstring>

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

void Overlap::Reset() { std::memset(m_delay, 0, sizeof(m_delay)); }

void Overlap::Apply(int channel, const double* x, double* pcm) {
    const double* w = Window();
    double* delay = m_delay[channel];
    for (int n = 0; n < 256; ++n) {
        pcm[n] = 2.0 * (x[n] * w[n] + delay[n]);
        delay[n] = x[256 + n] * w[255 - n];
    }
}

}  // namespace ac3
