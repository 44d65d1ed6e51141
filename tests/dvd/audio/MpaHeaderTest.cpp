// MPEG audio header test, fields, frame sizes and the skip rule.
#include <gtest/gtest.h>

#include "audio/mpa/MpaHeader.h"

using namespace mpa;

namespace {

// Each word holds the header's first byte in its top eight bits. Each invalid case breaks one
// field of a valid header, so a failure points at a single check, and 0x88888888 is a word with no
// sync at all.
TEST(MpaHeader, Validity) {
    struct Case {
        uint32_t w;
        bool valid;
    };
    const Case cases[] = {
        {0xFFFDC400, true},   // MPEG-1 layer II 224 kbit/s 48 kHz
        {0xFFF5C400, true},   // LSF layer II
        {0xFFFF8000, true},   // layer I
        {0xFFFB9064, true},   // layer III
        {0xFFFD0400, true},   // free format passes the test
        {0xFEFDC400, false},  // first byte not 0xFF
        {0xFFEDC400, false},  // 11-bit sync only (MPEG-2.5)
        {0xFFF9C400, false},  // layer bits 00
        {0xFFFDF400, false},  // bitrate index 15
        {0xFFFDCC00, false},  // sampling index 3
        {0x88888888, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidHeader(c.w), c.valid) << std::hex << c.w;
}

TEST(MpaHeader, FieldsAndFrameSizes) {
    struct Case {
        uint32_t w;
        int layer, rate, bitrate, channels, frameSize, dataSize;
        bool lsf, crc;
    };
    const Case cases[] = {
        {0xFFFDB400, 2, 48000, 224, 2, 672, 668, false, false},
        {0xFFFDA200, 2, 44100, 192, 2, 627, 623, false, false},  // padding
        {0xFFFC84C0, 2, 48000, 128, 1, 384, 378, false, true},   // CRC, mono
        {0xFFFFC000, 1, 44100, 384, 2, 416, 412, false, false},
        {0xFFFFC200, 1, 44100, 384, 2, 420, 416, false, false},  // layer I padding adds 4
        {0xFFF58400, 2, 24000, 64, 2, 384, 380, true, false},
        {0xFFF418C0, 2, 16000, 8, 1, 72, 68 - 2, true, true},
        {0xFFF28064, 3, 22050, 64, 2, 208, 204 - 17 - 2, true, true},
        {0xFFFB9064, 3, 44100, 128, 2, 417, 413 - 32, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(IsValidHeader(c.w)) << std::hex << c.w;
        const FrameHeader h = ParseHeader(c.w);
        EXPECT_EQ(h.layer, c.layer) << std::hex << c.w;
        EXPECT_EQ(h.sampleRate, c.rate) << std::hex << c.w;
        EXPECT_EQ(h.bitrate, c.bitrate) << std::hex << c.w;
        EXPECT_EQ(h.channels, c.channels) << std::hex << c.w;
        EXPECT_EQ(h.frameSize, c.frameSize) << std::hex << c.w;
        EXPECT_EQ(h.bodySize, c.frameSize - 4) << std::hex << c.w;
        EXPECT_EQ(h.dataSize, c.dataSize) << std::hex << c.w;
        EXPECT_EQ(h.lsf, c.lsf) << std::hex << c.w;
        EXPECT_EQ(h.crc, c.crc) << std::hex << c.w;
        // Every sized frame here must report a body to gather.
        EXPECT_TRUE(HasFrameBody(h));
    }
    // Mode and mode extension are kept as fields, and joint stereo still counts as two channels.
    const FrameHeader j = ParseHeader(0xFFFDC460);  // joint stereo, mode extension 2
    EXPECT_EQ(j.mode, 1);
    EXPECT_EQ(j.modeExtension, 2);
    EXPECT_EQ(j.channels, 2);
}

// A free-format bitrate index passes IsValidHeader but gives no frame length from the header
// alone, so no body is gathered. This holds for every layer here.
TEST(MpaHeader, FreeFormatHasNoFrameToGather) {
    for (uint32_t w : {0xFFFD0400u, 0xFFFF0000u, 0xFFFF0200u, 0xFFFB0064u}) {
        ASSERT_TRUE(IsValidHeader(w));
        EXPECT_FALSE(HasFrameBody(ParseHeader(w))) << std::hex << w;
    }
}

// The cases expect the number of bytes to drop to reach the next possible header start. That start
// is the first later 0xFF followed by a byte with its top four bits set, or a final 0xFF whose
// partner byte is still to come. The count is 4 when no byte qualifies, and at least 1 in every
// case.
TEST(MpaHeader, SkipRule) {
    struct Case {
        uint32_t w;
        int skip;
    };
    const Case cases[] = {
        {0x00FFF000, 1}, {0x12FFFA34, 1}, {0x0000FFF0, 2}, {0x00FFE0FF, 3},
        {0x000000FF, 3}, {0x88888888, 4}, {0xFFFFF0F0, 1}, {0x00FF00F0, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(SkipCount(c.w), c.skip) << std::hex << c.w;
}

}  // namespace
