// The LPCM decoder on packets built byte by byte, and its warnings through
// the dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MediaDiagnostics.h"
#include "StreamTestSupport.h"
#include "audio/LpcmDecoder.h"
#include "stream/AudioDispatch.h"

namespace {

using dvd::LpcmResult;
using dvd::LpcmStatus;

// Bytes 0-3 of the 6-byte header are fixed; byte 4 is the format byte under test and byte 5 the
// dynamic range byte.
std::vector<uint8_t> Packet(uint8_t b4, uint8_t b5, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> p(6 + data.size());
    const uint8_t header[6] = {1, 0, 4, 0, b4, b5};
    std::memcpy(p.data(), header, 6);
    if (!data.empty()) std::memcpy(p.data() + 6, data.data(), data.size());
    return p;
}

// Reads the decoder output as host-order 16-bit samples; bytes must be even.
std::vector<int16_t> Samples(const std::vector<uint8_t>& out, size_t bytes) {
    std::vector<int16_t> s(bytes / 2);
    std::memcpy(s.data(), out.data(), bytes);
    return s;
}

TEST(Lpcm, Stereo16BitIsByteSwapped) {
    std::vector<uint8_t> data(1000);
    // Each byte differs, so a misplaced sample is caught: bytes 0x03, 0x0A must become the sample
    // 0x030A.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> p = Packet(0x01, 0x80, data);
    std::vector<uint8_t> out(4096);
    int rate = 0;
    const LpcmResult r = dvd::LPCMDecode(out.data(), out.size(), p.data(), p.size(), &rate);
    ASSERT_EQ(r.status, LpcmStatus::kOk);
    // 16-bit in, 16-bit out: 1000 payload bytes give 1000 output bytes, i.e. 250 stereo frames.
    ASSERT_EQ(r.bytes, 1000u);
    EXPECT_EQ(rate, 48000);
    const std::vector<int16_t> s = Samples(out, r.bytes);
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(uint16_t(s[i]), uint16_t(data[2 * i] << 8 | data[2 * i + 1])) << i;
}

TEST(Lpcm, Stereo24BitRoundsToSixteen) {
    // Two groups: L0 R0 L1 R1 upper 16 bits, then their low bytes.
    const int32_t values[8] = {0x7FFFFF, -0x800000, 0x000080, 0x000180,
                               0x00017F, -0x000080, 0x0000FF, 0x123456};
    // Rounds half to even on the low byte and clamps. 0x000080 gives 0 but 0x000180 gives 2.
    // 0x0000FF rounds up to 1, -0x000080 rounds to even 0, and 0x7FFFFF would round past the top,
    // so it clamps to 32767.
    const int16_t expected[8] = {32767, -32768, 0, 2, 1, 0, 1, 0x1234};
    std::vector<uint8_t> data;
    for (int g = 0; g < 2; ++g) {
        for (int k = 0; k < 4; ++k) {
            // Each 4-sample group is 8 bytes of upper halves followed by 4 low bytes: 12 bytes, so
            // two groups make 24.
            const uint32_t v = uint32_t(values[4 * g + k]) & 0xFFFFFF;
            data.push_back(uint8_t(v >> 16));
            data.push_back(uint8_t(v >> 8));
        }
        for (int k = 0; k < 4; ++k) data.push_back(uint8_t(uint32_t(values[4 * g + k])));
    }
    ASSERT_EQ(data.size(), 24u);
    const std::vector<uint8_t> p = Packet(0x81, 0x80, data);
    std::vector<uint8_t> out(64);
    const LpcmResult r = dvd::LPCMDecode(out.data(), out.size(), p.data(), p.size(), nullptr);
    // 24 input bytes carry 8 samples, which give 16 output bytes.
    ASSERT_EQ(r.bytes, 16u);
    const std::vector<int16_t> s = Samples(out, r.bytes);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s[size_t(i)], expected[i]) << i;
}

TEST(Lpcm, HeaderFields) {
    struct Case {
        uint8_t b4;
        int rate, channels, bits;
    };
    // Parsing alone is checked: 0x47 (20 bits) parses here, although decoding refuses it in
    // RefusalsAndBounds.
    const Case cases[] = {{0x21, 44100, 2, 16}, {0x11, 96000, 2, 16}, {0x31, 32000, 2, 16},
                          {0x00, 48000, 1, 16}, {0x85, 48000, 6, 24}, {0x47, 48000, 8, 20},
                          {0xC1, 48000, 2, 16}};
    for (const Case& c : cases) {
        LpcmResult h;
        const std::vector<uint8_t> p = Packet(c.b4, 0x80, {0, 0, 0, 0});
        ASSERT_TRUE(dvd::LpcmParseHeader(p.data(), p.size(), &h));
        EXPECT_EQ(h.sampleRate, c.rate) << int(c.b4);
        EXPECT_EQ(h.channels, c.channels) << int(c.b4);
        EXPECT_EQ(h.bits, c.bits) << int(c.b4);
    }
}

// Mono is copied to both sides; four channels keep front left and right
// instead of being read as two stereo frames.
TEST(Lpcm, MonoAndMultichannel) {
    const std::vector<uint8_t> mono = Packet(0x00, 0x80, {0x01, 0x02, 0xFF, 0xFE});
    std::vector<uint8_t> out(64);
    LpcmResult r = dvd::LPCMDecode(out.data(), out.size(), mono.data(), mono.size(), nullptr);
    ASSERT_EQ(r.bytes, 8u);
    // 0x0102 and 0xFFFE (-2) are each written to both sides.
    EXPECT_EQ(Samples(out, r.bytes), (std::vector<int16_t>{0x0102, 0x0102, -2, -2}));

    const std::vector<uint8_t> quad =
        Packet(0x03, 0x80, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8});
    r = dvd::LPCMDecode(out.data(), out.size(), quad.data(), quad.size(), nullptr);
    ASSERT_EQ(r.bytes, 8u);
    // 16 bytes make two 4-channel frames. LPCMDecode keeps channels 1-2 of each (1, 2, then 5, 6);
    // LPCMDecodeChannels below keeps all four.
    EXPECT_EQ(Samples(out, r.bytes), (std::vector<int16_t>{1, 2, 5, 6}));
    r = dvd::LPCMDecodeChannels(out.data(), out.size(), quad.data(), quad.size());
    ASSERT_EQ(r.bytes, 16u);
    EXPECT_EQ(r.channels, 4);
    EXPECT_EQ(Samples(out, r.bytes), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Byte 5 is the dynamic range control, not a sync: other values decode too.
TEST(Lpcm, DynamicRangeByteIsData) {
    for (uint8_t drc : {uint8_t(0x80), uint8_t(0x81), uint8_t(0x00), uint8_t(0xFF)}) {
        const std::vector<uint8_t> p = Packet(0x01, drc, {0x12, 0x34, 0x56, 0x78});
        std::vector<uint8_t> out(16);
        const LpcmResult r = dvd::LPCMDecode(out.data(), out.size(), p.data(), p.size(), nullptr);
        EXPECT_EQ(r.status, LpcmStatus::kOk);
        EXPECT_EQ(Samples(out, r.bytes), (std::vector<int16_t>{0x1234, 0x5678})) << int(drc);
    }
}

TEST(Lpcm, RefusalsAndBounds) {
    std::vector<uint8_t> out(64);
    // A header with no samples is kTooShort; so is the 3-byte call below, shorter than the header
    // itself.
    const std::vector<uint8_t> shortOne = {1, 0, 4, 0, 1, 0x80};
    LpcmResult r =
        dvd::LPCMDecode(out.data(), out.size(), shortOne.data(), shortOne.size(), nullptr);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(r.status, LpcmStatus::kTooShort);
    r = dvd::LPCMDecode(out.data(), out.size(), shortOne.data(), 3, nullptr);
    EXPECT_EQ(r.status, LpcmStatus::kTooShort);
    const std::vector<uint8_t> twenty = Packet(0x41, 0x80, std::vector<uint8_t>(20, 1));
    r = dvd::LPCMDecode(out.data(), out.size(), twenty.data(), twenty.size(), nullptr);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(r.status, LpcmStatus::kUnsupported20Bit);
    // An odd last byte and a partial 24-bit group are left out.
    const std::vector<uint8_t> odd = Packet(0x01, 0x80, {1, 2, 3, 4, 5});
    EXPECT_EQ(dvd::LPCMDecode(out.data(), out.size(), odd.data(), odd.size(), nullptr).bytes, 4u);
    const std::vector<uint8_t> partial = Packet(0x81, 0x80, std::vector<uint8_t>(20, 0));
    // 20 bytes hold one 12-byte group, i.e. 4 samples or 8 output bytes; the other 8 bytes are
    // dropped.
    EXPECT_EQ(
        dvd::LPCMDecode(out.data(), out.size(), partial.data(), partial.size(), nullptr).bytes, 8u);
    // The destination bounds the output.
    const std::vector<uint8_t> big = Packet(0x01, 0x80, std::vector<uint8_t>(4000, 9));
    std::vector<uint8_t> small(10);
    r = dvd::LPCMDecode(small.data(), small.size(), big.data(), big.size(), nullptr);
    // A 10-byte destination takes 8 bytes, rounded down to whole 4-byte stereo frames.
    EXPECT_EQ(r.bytes, 8u);
    EXPECT_EQ(r.status, LpcmStatus::kOutputTooSmall);
    // Reports the full size needed, 4000 bytes, whatever the destination.
    EXPECT_EQ(dvd::LpcmStereoBytes(big.data(), big.size()), 4000u);
}

// A refused packet is reported once per kind, not once per packet.
TEST(Lpcm, WarningsArePrintedOnce) {
    dvd::AudioDispatch dispatch;
    dvdtest::PcmRecorder pcm;
    dispatch.SetConsumers(nullptr, nullptr, nullptr, &pcm);
    dispatch.Reset();
    const std::vector<uint8_t> twenty = Packet(0x41, 0x80, std::vector<uint8_t>(60, 1));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i)
        dispatch.PrivateStream1(0xA0, twenty.data(), twenty.size(), 1000, true, 1000, 1000);
    const std::string out = testing::internal::GetCapturedStdout();
    // Five refused packets, one line.
    EXPECT_EQ(out, "LPCM Decoder Warning: not support 20bits LPCM\n");
    // The warning text stays available after printing.
    EXPECT_FALSE(dispatch.LpcmWarning().empty());
    EXPECT_TRUE(pcm.samples.empty());
}

// A tool that writes its media to the standard output points the warnings
// elsewhere: nothing of them reaches the media.
TEST(Lpcm, WarningsGoWhereTheDiagnosticsArePointed) {
    dvd::AudioDispatch dispatch;
    dvdtest::PcmRecorder pcm;
    dispatch.SetConsumers(nullptr, nullptr, nullptr, &pcm);
    dispatch.Reset();
    const std::vector<uint8_t> twenty = Packet(0x41, 0x80, std::vector<uint8_t>(60, 1));
    SetMediaDiagnosticsStream(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dispatch.PrivateStream1(0xA0, twenty.data(), twenty.size(), 1000, true, 1000, 1000);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // Reset so that later tests do not inherit stderr.
    SetMediaDiagnosticsStream(nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "LPCM Decoder Warning: not support 20bits LPCM\n");
}

// The delay rule: an early first packet drops audio, whole packets first.
TEST(Lpcm, EarlyTrackDropsItsLead) {
    dvd::AudioDispatch dispatch;
    dvdtest::PcmRecorder pcm;
    dispatch.SetConsumers(nullptr, nullptr, nullptr, &pcm);
    dispatch.Reset();
    // 80 ms early: 15,360 bytes (3840 samples) to drop; packets of 1000 samples.
    std::vector<uint8_t> data(4000);
    for (size_t i = 0; i < data.size(); i += 2) {
        // Both channels of frame n hold n (i/4 steps once per 4 bytes), so each output sample
        // names its source frame.
        const int16_t v = int16_t(i / 4);
        data[i] = uint8_t(v >> 8);
        data[i + 1] = uint8_t(v);
    }
    const std::vector<uint8_t> p = Packet(0x01, 0x80, data);
    for (int k = 0; k < 5; ++k)
        dispatch.PrivateStream1(0xA0, p.data(), p.size(), 920, true, 920, 1000);
    // 3 whole packets dropped, then 840 samples of the fourth.
    ASSERT_EQ(pcm.samples.size(), size_t(2 * (160 + 1000)));
    // 3840 frames dropped: 3 packets of 1000, then 840 of the fourth. Its remaining 160 start with
    // frame 840, and the fifth packet starts at index 2*160 with frame 0.
    EXPECT_EQ(pcm.samples[0], 840);
    EXPECT_EQ(pcm.samples[2 * 160], 0);
    // 80 ms late: 3840 silent samples first.
    dispatch.Reset();
    pcm.samples.clear();
    dispatch.PrivateStream1(0xA0, p.data(), p.size(), 1080, true, 1080, 1000);
    ASSERT_EQ(pcm.samples.size(), size_t(2 * (3840 + 1000)));
    EXPECT_EQ(pcm.samples[2 * 3839], 0);
    // Frame 0 is 0, just like silence, so frame 1 at 3841 is what proves the packet starts right
    // after 3840 silent frames.
    EXPECT_EQ(pcm.samples[2 * 3841], 1);
}

}  // namespace
