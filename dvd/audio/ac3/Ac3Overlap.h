// The inverse-transform delay of each AC-3 output channel: the windowed
// second half of the previous block, which Imdct's overlap pass adds to the
// next block and replaces.
#pragma once

namespace ac3 {

class Overlap {
public:
    Overlap() { Reset(); }
    void Reset();
    // 256 values of the channel (LFE at 5) in the transform's own order.
    double* Delay(int channel) { return m_delay[channel]; }

private:
    double m_delay[6][256];
};

}  // namespace ac3
