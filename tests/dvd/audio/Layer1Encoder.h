// A small MPEG audio layer I encoder for the tests: standard analysis
// filterbank, greedy bit allocation, optional joint stereo and CRC.
#pragma once

#include <cstdint>
#include <vector>

namespace mpatest {

struct Layer1Options {
    int sampleRate = 48000;  // 32000, 44100, 48000 or (LSF) 16000, 22050, 24000
    int channels = 2;
    int bitrateIndex = 12;  // 384 kbit/s MPEG-1, 192 kbit/s LSF
    int jointBound = 0;     // 0: stereo (mode 0); 4, 8, 12, 16: joint stereo with that bound
    bool crc = false;
};

// Encodes interleaved 16-bit samples (frames of 384 per channel; a last part
// frame is padded with silence) into layer I frames.
std::vector<uint8_t> EncodeLayer1(const std::vector<int16_t>& pcm, const Layer1Options& options);

// The fixture tone pattern, interleaved, `frames` samples per channel.
std::vector<int16_t> TonePattern(int sampleRate, int channels, int frames);

}  // namespace mpatest
