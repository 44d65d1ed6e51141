// The polyphase synthesis filterbank of MPEG audio: 32 subband samples of a
// channel in, 32 PCM samples out, with a 16-slot history per channel.
#pragma once

#include <cstdint>

namespace mpa {

class Synthesis {
public:
    // wide: use the 256-bit vector build where the processor has one (the
    // samples are the same to the bit; false forces the baseline build).
    explicit Synthesis(bool wide = true);

    // Clears both channels' history and the current slot.
    void Reset();

    // Runs one block of channel ch (0 or 1): the 32 subband samples go
    // through the 32-point cosine transform into the current slot, the window
    // is applied across the 16 slots, and 32 rounded, clamped samples are
    // written to out[0], out[stride], ... Advances that channel's slot.
    void Run(int ch, const float subbands[32], int16_t* out, int stride);

    bool Wide() const { return m_wide; }

private:
    void RunBase(int ch, const float subbands[32], int16_t* out, int stride);
    void RunWide(int ch, const float subbands[32], int16_t* out, int stride);
    void RunBody(int ch, const float subbands[32], int16_t* out, int stride);

    bool m_wide;
    // Butterfly factors 1 / (2 cos((2k + 1) pi / 2N)) of the fast cosine
    // transform, for N = 32, 16, 8, 4, 2 one after another.
    float m_twiddle[31];
    float m_v[2][16][64] = {};  // matrixed blocks by slot
    int m_slot[2] = {0, 0};     // newest slot of each channel
};

}  // namespace mpa
