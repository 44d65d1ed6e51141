// Test fixtures for the MPEG audio decoder: layer II streams encoded at test
// time with libavcodec's mp2 encoder, and the black-box reference decode of
// any MPEG audio byte stream with a libavcodec decoder ("mp2float", "mp1float").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpatest {

// Raw layer II frames of `seconds` of the fixture tone pattern
// (fixtures::ExpectedSample) at sampleRate with 1 or 2 channels.
std::vector<uint8_t> EncodeMp2(int sampleRate, int channels, int bitRate, double seconds);

struct ReferenceAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1..1
};

// Decodes the byte stream with the named libavcodec decoder through its parser.
ReferenceAudio DecodeReference(const std::vector<uint8_t>& stream, const std::string& decoder);

// Feeds the whole stream to a fresh MPADecoder in pieces of `piece` bytes and
// returns the interleaved stereo output; *sampleRate gets the last reported rate.
std::vector<int16_t> DecodeOurs(const std::vector<uint8_t>& stream, int piece,
                                int* sampleRate = nullptr);

// SNR in dB of ours (16-bit) against the reference (float scaled by 32768),
// over the first `values` values of both; the reference is widened to stereo
// when it is mono.
double SnrDb(const std::vector<int16_t>& ours, const ReferenceAudio& ref,
             size_t* compared = nullptr);

}  // namespace mpatest
