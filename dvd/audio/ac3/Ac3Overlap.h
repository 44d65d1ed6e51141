// Windowing and overlap-add of AC-3 blocks: each block's 512 transform
// samples are windowed, the first half added to the delay of the previous
// block and the second half kept as the next delay.
#pragma once

namespace ac3 {

class Overlap {
public:
    Overlap() { Reset(); }
    void Reset();

    // pcm[n] = 2 (x[n] w[n] + delay[n]) for n < 256; delay = x[256+n] w[511-n].
    void Apply(int channel, const double* x, double* pcm);

private:
    double m_delay[6][256];  // per output channel, LFE at 5
};

}  // namespace ac3
