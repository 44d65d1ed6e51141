// Decoder of DVD-Video LPCM packets (private stream 1, sub-streams 0xA0 to
// 0xA7): 16- and 24-bit samples, one to eight channels, to signed 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dvd {

enum class LpcmStatus {
    kOk,
    kTooShort,  // no data behind the 6-byte header
    kUnsupported20Bit,
    kOutputTooSmall,  // the destination held fewer samples than the packet
};

struct LpcmResult {
    size_t bytes = 0;    // bytes written
    int sampleRate = 0;  // from the header (0 when too short)
    int channels = 0;    // from the header
    int bits = 0;        // 16, 20 or 24
    LpcmStatus status = LpcmStatus::kOk;
};

// The header fields of a payload (6 bytes after the sub-stream id); false
// when shorter than 6 bytes.
bool LpcmParseHeader(const uint8_t* src, size_t length, LpcmResult* header);

// Decodes every channel: interleaved native-order 16-bit samples in the
// header's channel count, at most `capacity` bytes (whole sample frames).
LpcmResult LPCMDecodeChannels(uint8_t* dst, size_t capacity, const uint8_t* src, size_t length);

// The engine's form: interleaved stereo 16-bit, mono copied to both sides,
// more than two channels reduced to the first two (front left and right).
// *sampleRate is set from the header.
LpcmResult LPCMDecode(uint8_t* dst, size_t capacity, const uint8_t* src, size_t length,
                      int* sampleRate);

// Bytes LPCMDecode writes for a payload of this length (0 when it refuses it).
size_t LpcmStereoBytes(const uint8_t* src, size_t length);

}  // namespace dvd
