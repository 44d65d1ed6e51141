// A small MPEG audio layer II encoder for the tests: joint stereo, every
// scale factor selection pattern and CRC, which libavcodec's encoder never
// writes.
#pragma once

#include <cstdint>
#include <vector>

namespace mpatest {

struct Layer2Options {
    int sampleRate = 48000;  // MPEG-1 or LSF rates
    int channels = 2;
    int bitrateIndex = 10;  // 192 kbit/s MPEG-1, 96 kbit/s LSF
    int jointBound = 0;     // 0: stereo; 4, 8, 12, 16: joint stereo with that bound
    bool crc = false;
    bool cycleScfsi = false;  // use selection 0, 1, 2, 3 in turn instead of the best one
};

// Encodes interleaved 16-bit samples (1,152 per channel a frame) into layer II frames.
std::vector<uint8_t> EncodeLayer2(const std::vector<int16_t>& pcm, const Layer2Options& options);

}  // namespace mpatest
