// The polyphase synthesis filterbank of MPEG audio: 32 subband samples of a
// channel in, 32 PCM samples out, with a 16-slot history per channel.
#pragma once

#include <cstdint>

namespace mpa {

class Synthesis {
public:
    Synthesis();

    // Clears both channels' history and the current slot.
    void Reset();

    // Runs one block of channel ch (0 or 1): the 32 subband samples go
    // through the 32-point cosine transform into the current slot, the window
    // is applied across the 16 slots, and 32 rounded, clamped samples are
    // written to out[0], out[stride], ... Advances that channel's slot.
    void Run(int ch, const float subbands[32], int16_t* out, int stride);

private:
    float m_cos[32][32];        // [k][m] = cos(m (2k + 1) pi / 64)
    float m_v[2][16][64] = {};  // matrixed blocks by slot
    int m_slot[2] = {0, 0};     // newest slot of each channel
};

}  // namespace mpa
