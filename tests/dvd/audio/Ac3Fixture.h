// AC-3 fixtures for the decoder's tests and benchmark: streams encoded at
// test time by libavcodec's ac3 encoder (channel coupling forced on) from a
// known multi-tone signal, and libavcodec's ac3 decoder as the black-box
// reference (float output, no dynamic range compression, no downmix).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ac3test {

struct EncodeSpec {
    std::string layout = "stereo";  // libavcodec layout name; its channel order is the reference's
    int64_t bitRate = 448000;
    int sampleRate = 48000;
    int frames = 40;        // AC-3 frames of 1536 samples
    int cplStartBand = -1;  // the encoder's "cpl_start_band"; -1 its own choice
    double level = 1.0;     // scales the whole signal
};

// The test signal of channel c at sample n, in [-1, 1]: the fixture tone of
// the channel (about -10 dBFS) plus quieter tones up in the coupling range.
double SignalSample(int64_t n, int channel, int sampleRate, double level = 1.0);

struct EncodedStream {
    std::vector<uint8_t> bytes;                // the frames back to back
    std::vector<std::vector<uint8_t>> frames;  // one entry per AC-3 frame
};

// Number of channels of a layout name.
int LayoutChannels(const std::string& layout);

// Encodes the signal; cached per process by its spec. Throws std::runtime_error
// when the encoder is missing or fails.
const EncodedStream& Encode(const EncodeSpec& spec);

// Decodes frames with libavcodec's ac3 decoder into planar float channels in
// libavcodec's order. checkCrc false turns its CRC checks off.
std::vector<std::vector<float>> ReferenceDecode(const std::vector<std::vector<uint8_t>>& frames,
                                                bool checkCrc = true);

// Signal-to-noise ratio in dB of test against reference over [from, to).
double SnrDb(const std::vector<double>& reference, const std::vector<double>& test, size_t from,
             size_t to);

// The signal through a linear-phase low-pass FIR (Kaiser-windowed sinc)
// cut at cutoffHz, delay compensated.
std::vector<double> LowPass(const std::vector<double>& x, double cutoffHz, int sampleRate);

}  // namespace ac3test
