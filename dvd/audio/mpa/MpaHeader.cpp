// MPEG audio frame header test, fields and sizes.
#include "MpaHeader.h"

#include "MpaTables.h"

namespace mpa {

// w holds four bytes with the first on top. Only sync, layer, bitrate index and sampling index are
// tested, so a passing window may still be free format or carry any emphasis value.
bool IsValidHeader(uint32_t w) {
    const uint32_t b0 = w >> 24, b1 = (w >> 16) & 0xFF, b2 = (w >> 8) & 0xFF;
    if (b0 != 0xFF || (b1 & 0xF0) != 0xF0) return false;  // 12-bit sync: MPEG-2.5 is refused
    if ((b1 & 0x06) == 0) return false;                   // layer bits 00
    if ((b2 >> 4) == 15) return false;                    // bitrate index 15
    if (((b2 >> 2) & 3) == 3) return false;               // sampling index 3
    return true;
}

FrameHeader ParseHeader(uint32_t w) {
    const uint32_t b1 = (w >> 16) & 0xFF, b2 = (w >> 8) & 0xFF, b3 = w & 0xFF;
    FrameHeader h;
    h.lsf = (b1 & 0x08) == 0;
    // Layer bits 3, 2 and 1 give layers 1, 2 and 3. crc is set when the protection bit is 0.
    h.layer = 4 - static_cast<int>((b1 >> 1) & 3);
    h.crc = (b1 & 1) == 0;
    h.bitrateIndex = static_cast<int>(b2 >> 4);
    h.samplingIndex = static_cast<int>((b2 >> 2) & 3);
    h.padding = (b2 & 2) != 0;
    h.privateBit = (b2 & 1) != 0;
    h.mode = static_cast<int>(b3 >> 6);
    h.modeExtension = static_cast<int>((b3 >> 4) & 3);
    h.copyright = (b3 & 8) != 0;
    h.original = (b3 & 4) != 0;
    h.emphasis = static_cast<int>(b3 & 3);
    h.channels = h.mode == 3 ? 1 : 2;
    h.bitrate = kBitrates[h.lsf ? 1 : 0][h.layer - 1][h.bitrateIndex];
    // LSF halves the rate, so sampling index 0 gives 22050 Hz.
    h.sampleRate = kSampleRates[h.samplingIndex] >> (h.lsf ? 1 : 0);
    switch (h.layer) {
    case 1:
        h.frameSize = (h.bitrate * 12000 / h.sampleRate) * 4 + (h.padding ? 4 : 0);
        break;
    case 2:
        // Example: 128 kbit/s at 44100 Hz gives 128 * 144000 / 44100 = 417 bytes, or 418 with
        // padding. Free format (bitrate 0) gives only the padding byte or nothing.
        h.frameSize = h.bitrate * 144000 / h.sampleRate + (h.padding ? 1 : 0);
        break;
    default:
        h.frameSize = h.bitrate * (h.lsf ? 72000 : 144000) / h.sampleRate + (h.padding ? 1 : 0);
        break;
    }
    h.bodySize = h.frameSize - 4;
    h.dataSize = h.bodySize;
    if (h.layer == 3)
        h.dataSize -= h.lsf ? (h.channels == 1 ? 9 : 17) : (h.channels == 1 ? 17 : 32);
    if (h.crc) h.dataSize -= 2;
    return h;
}

bool HasFrameBody(const FrameHeader& h) {
    // Free format bodies come out at zero bytes or less and fail here. The upper limit keeps every
    // accepted body within what BitReader::Load copies.
    return h.bitrateIndex != 0 && h.bodySize > 0 && h.bodySize <= kMaxFrameBody && h.dataSize > 0;
}

int SamplesPerFrame(const FrameHeader& h) { return h.layer == 1 ? 384 : h.layer == 2 ? 1152 : 0; }

int SkipCount(uint32_t w) {
    const uint32_t b1 = (w >> 16) & 0xFF, b2 = (w >> 8) & 0xFF, b3 = w & 0xFF;
    // Returns the smallest shift that brings a possible sync start (0xFF followed by a high nibble
    // of F) to the top byte. A trailing 0xFF is kept because its second byte has not arrived yet.
    // The top byte is never tested, so the shift is at least 1.
    if (b1 == 0xFF && (b2 & 0xF0) == 0xF0) return 1;
    if (b2 == 0xFF && (b3 & 0xF0) == 0xF0) return 2;
    if (b3 == 0xFF) return 3;
    return 4;
}

}  // namespace mpa
