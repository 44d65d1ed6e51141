// MPEG audio frame headers: the validity test, the header fields, the frame
// sizes and the skip rule of the frame search.
#pragma once

#include <cstdint>

namespace mpa {

// The value the header window holds when it holds no header.
inline constexpr uint32_t kEmptyWindow = 0x88888888u;
// Largest frame body (frame less its 4 header bytes) of any valid header.
inline constexpr int kMaxFrameBody = 2048;

struct FrameHeader {
    bool lsf = false;  // MPEG-2 low sampling frequency
    int layer = 0;     // 1, 2, 3
    bool crc = false;  // a 16-bit CRC follows the header
    int bitrateIndex = 0;
    int bitrate = 0;  // kbit/s
    int samplingIndex = 0;
    int sampleRate = 0;  // Hz
    bool padding = false;
    bool privateBit = false;
    int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int modeExtension = 0;
    bool copyright = false;
    bool original = false;
    int emphasis = 0;
    int channels = 0;   // 1 for single channel, else 2
    int frameSize = 0;  // bytes, header included
    int bodySize = 0;   // frameSize - 4
    int dataSize = 0;   // body less layer III side information and the CRC
};

// The header test of four bytes, oldest in the top byte of the window.
bool IsValidHeader(uint32_t window);
// The fields of a header that passed IsValidHeader.
FrameHeader ParseHeader(uint32_t window);
// True when the frame can be gathered: a header whose frame size is above its
// own 4 bytes (free format, bitrate index 0, is not).
bool HasFrameBody(const FrameHeader& h);
// Samples per channel of one frame of this layer (0 for layer III, which
// gives no output).
int SamplesPerFrame(const FrameHeader& h);
// How many bytes to shift into a window that is not a valid header (1 to 4).
int SkipCount(uint32_t window);

}  // namespace mpa
