// MPEG audio decoder: frame search and gathering across calls, the output
// bound, the start notification, skipped frames and damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MpaReference.h"
#include "audio/mpa/MPADecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A frame of the header `w` with a body of zeros (all allocations 0: silence).
Bytes SilentFrame(uint32_t w, int frameSize) {
    Bytes f(static_cast<size_t>(frameSize), 0);
    f[0] = static_cast<uint8_t>(w >> 24);
    f[1] = static_cast<uint8_t>(w >> 16);
    f[2] = static_cast<uint8_t>(w >> 8);
    f[3] = static_cast<uint8_t>(w);
    return f;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

const Bytes& Stream48k224() {
    static const Bytes s = mpatest::EncodeMp2(48000, 2, 224000, 1.0);
    return s;
}

TEST(MpaDecoder, PiecesOf2048BytesGiveWholeFramesPerCall) {
    const Bytes& s = Stream48k224();
    ASSERT_EQ(s.size() % 672, 0u);  // 224 kbit/s at 48 kHz: 672-byte frames, no padding
    auto dec = std::make_unique<MPADecoder>();
    size_t fed = 0;
    int framesDone = 0;
    for (size_t pos = 0; pos < s.size(); pos += 2048) {
        const int n = static_cast<int>(std::min<size_t>(2048, s.size() - pos));
        int rate = -1, notify = 0;
        const int bytes = dec->MPADecDecode(s.data() + pos, n, &rate, &notify);
        fed += static_cast<size_t>(n);
        // A frame is decoded once its last byte has arrived.
        const int complete = static_cast<int>(fed / 672);
        EXPECT_EQ(bytes, (complete - framesDone) * 4608) << "piece at " << pos;
        framesDone = complete;
        EXPECT_EQ(rate, 48000);
        EXPECT_FALSE(dec->HasPending());
    }
    EXPECT_EQ(framesDone, static_cast<int>(s.size() / 672));
}

TEST(MpaDecoder, RateIsZeroBeforeAnyHeader) {
    MPADecoder dec;
    const Bytes junk(100, 0x42);
    int rate = -1, notify = 0;
    EXPECT_EQ(dec.MPADecDecode(junk.data(), static_cast<int>(junk.size()), &rate, &notify), 0);
    EXPECT_EQ(rate, 0);
}

TEST(MpaDecoder, HeaderSplitOverTwoCallsIsFound) {
    const Bytes& s = Stream48k224();
    const std::vector<int16_t> whole =
        mpatest::DecodeOurs(Bytes(s.begin(), s.begin() + 672 * 3), 672 * 3);
    ASSERT_EQ(whole.size(), 3u * 2304);
    // Cut two bytes into the second frame's header.
    const int cut = 672 + 2;
    MPADecoder dec;
    int rate = 0, notify = 0;
    std::vector<int16_t> out;
    int bytes = dec.MPADecDecode(s.data(), cut, &rate, &notify);
    out.insert(out.end(), dec.Output(), dec.Output() + bytes / 2);
    EXPECT_EQ(bytes, 4608);
    bytes = dec.MPADecDecode(s.data() + cut, 672 * 3 - cut, &rate, &notify);
    out.insert(out.end(), dec.Output(), dec.Output() + bytes / 2);
    EXPECT_EQ(bytes, 2 * 4608);
    EXPECT_EQ(out, whole);
}

TEST(MpaDecoder, DescribeNamesRateAndChannels) {
    MPADecoder dec;
    char text[64] = {};
    Bytes mono = {0x00, 0x12};
    Append(mono, SilentFrame(0xFFFD80C0, 417));  // 44.1 kHz single channel, layer II 128 kbit/s
    EXPECT_EQ(dec.MPADecDescribe(text, sizeof(text), mono.data(), static_cast<int>(mono.size())),
              1);
    EXPECT_STREQ(text, "44100Hz Mono");
    const Bytes& s = Stream48k224();
    EXPECT_EQ(dec.MPADecDescribe(text, sizeof(text), s.data(), 100), 1);
    EXPECT_STREQ(text, "48000Hz Stereo");
    const Bytes none = {0xFF, 0xF0, 0xF0, 0x00, 0x12, 0x34, 0xFF};  // bitrate index 15
    std::strcpy(text, "unchanged");
    EXPECT_EQ(dec.MPADecDescribe(text, sizeof(text), none.data(), static_cast<int>(none.size())),
              0);
    EXPECT_STREQ(text, "unchanged");
    // Describing does not disturb decoding.
    int rate = 0, notify = 0;
    EXPECT_EQ(dec.MPADecDecode(s.data(), 672 * 2, &rate, &notify), 2 * 4608);
}

TEST(MpaDecoder, LayerIIIIsConsumedWithoutOutputButItsRateReported) {
    Bytes s;
    for (int i = 0; i < 5; ++i)
        Append(s, SilentFrame(0xFFFB9044, 417));  // MPEG-1 layer III 128 kbit/s 44.1 kHz
    MPADecoder dec;
    int rate = 0, notify = 0;
    EXPECT_EQ(dec.MPADecDecode(s.data(), static_cast<int>(s.size()), &rate, &notify), 0);
    EXPECT_EQ(rate, 44100);
    // The frames were consumed as frames: a layer II frame right behind is decoded.
    const Bytes& l2 = Stream48k224();
    EXPECT_EQ(dec.MPADecDecode(l2.data(), 672, &rate, &notify), 4608);
    EXPECT_EQ(rate, 48000);
}

TEST(MpaDecoder, BitrateIndex15IsNoHeader) {
    // 0xFF 0xF? with bitrate index 15 right before a real frame: the search
    // moves on by the skip rule and finds the frame.
    Bytes s = {0xFF, 0xFD, 0xF4, 0x00, 0xFF};
    const Bytes& l2 = Stream48k224();
    s.insert(s.end(), l2.begin(), l2.begin() + 672 * 2);
    MPADecoder dec;
    int rate = 0, notify = 0;
    EXPECT_EQ(dec.MPADecDecode(s.data(), static_cast<int>(s.size()), &rate, &notify), 2 * 4608);
}

// Free format is skipped; pairs of bit rate and mode the standard leaves out
// decode with the table of their bit rate per channel.
TEST(MpaDecoder, FreeFormatIsSkippedAndUnlistedPairsAreDecoded) {
    struct Case {
        const char* what;
        Bytes prefix;
        int outputBytes;  // from the prefix
    };
    const Case cases[] = {
        {"free format layer II", SilentFrame(0xFFFD0400, 300), 0},
        {"free format layer I with padding", SilentFrame(0xFFFF0200, 40), 0},
        {"32 kbit/s stereo", SilentFrame(0xFFFD1400, 96), 4608},
        {"224 kbit/s single channel", SilentFrame(0xFFFDB4C0, 672), 4608},
        {"384 kbit/s single channel", SilentFrame(0xFFFDE4C0, 1152), 4608},
        {"80 kbit/s joint stereo", SilentFrame(0xFFFD5440, 240), 4608},
        {"56 kbit/s single channel", SilentFrame(0xFFFD34C0, 168), 4608},
    };
    const Bytes& l2 = Stream48k224();
    const std::vector<int16_t> expect =
        mpatest::DecodeOurs(Bytes(l2.begin(), l2.begin() + 672 * 2), 4096);
    for (const Case& c : cases) {
        Bytes s = c.prefix;
        s.insert(s.end(), l2.begin(), l2.begin() + 672 * 2);
        MPADecoder dec;
        int rate = 0, notify = 0;
        const int bytes = dec.MPADecDecode(s.data(), static_cast<int>(s.size()), &rate, &notify);
        ASSERT_EQ(bytes, c.outputBytes + 2 * 4608) << c.what;
        std::vector<int16_t> tail(dec.Output() + c.outputBytes / 2, dec.Output() + bytes / 2);
        EXPECT_EQ(tail, expect) << c.what;
        EXPECT_EQ(rate, 48000) << c.what;
    }
}

// At 8 kbit/s and 16 kHz a layer II frame is 72 bytes: one 64 KiB call holds
// far more frames than the 65,536-value output takes.
TEST(MpaDecoder, OutputStaysBoundedAndTheRestWaits) {
    Bytes s;
    const int frames = 1000;
    for (int i = 0; i < frames; ++i) Append(s, SilentFrame(0xFFF518C0, 72));
    MPADecoder dec;
    int rate = 0, notify = 0;
    int total = 0, calls = 0;
    int bytes = dec.MPADecDecode(s.data(), static_cast<int>(s.size()), &rate, &notify);
    EXPECT_LE(bytes, MPADecoder::kOutputValues * 2);
    EXPECT_EQ(bytes, 28 * 4608);  // 28 frames of 2,304 values fit in 65,536
    total += bytes;
    while (dec.HasPending()) {
        bytes = dec.MPADecDecode(nullptr, 0, &rate, &notify);
        EXPECT_LE(bytes, MPADecoder::kOutputValues * 2);
        total += bytes;
        ASSERT_LT(++calls, 100);
    }
    EXPECT_EQ(total, frames * 4608);
    EXPECT_EQ(rate, 16000);
}

TEST(MpaDecoder, BoundedOutputKeepsTheSignalWhole) {
    // Real audio at the lowest LSF rate, all in one call, against small pieces.
    const Bytes s = mpatest::EncodeMp2(16000, 1, 32000, 4.0);
    const std::vector<int16_t> pieces = mpatest::DecodeOurs(s, 500);
    const std::vector<int16_t> once = mpatest::DecodeOurs(s, static_cast<int>(s.size()));
    ASSERT_GT(once.size(), static_cast<size_t>(MPADecoder::kOutputValues));
    EXPECT_EQ(once, pieces);
}

TEST(MpaDecoder, BacklogIsBoundedWhenTheCallerDoesNotDrain) {
    Bytes s;
    for (int i = 0; i < 2000; ++i) Append(s, SilentFrame(0xFFF518C0, 72));
    MPADecoder dec;
    int rate = 0, notify = 0;
    for (int i = 0; i < 10; ++i)
        dec.MPADecDecode(s.data(), static_cast<int>(s.size()), &rate, &notify);
    EXPECT_GT(dec.DroppedBytes(), 0);
    EXPECT_TRUE(dec.HasPending());
}

TEST(MpaDecoder, StartNotificationOncePerCallAtTheFirstFrameStartingInIt) {
    const Bytes& s = Stream48k224();
    MPADecoder dec;
    std::vector<std::pair<int, int>> calls;
    dec.SetStartHook([&](int rate, int before) { calls.emplace_back(rate, before); });
    int rate = 0;
    // The first call completes frame 0 and starts frame 1 and 2: notified at frame 0.
    int notify = 1;
    dec.MPADecDecode(s.data(), 672 * 2 + 10, &rate, &notify);
    EXPECT_EQ(notify, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(48000, 0));
    // The second call first finishes frame 2 (started before): notified at frame 3
    // after the 1,152 samples of frame 2.
    notify = 1;
    dec.MPADecDecode(s.data() + 672 * 2 + 10, 672 * 2, &rate, &notify);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair(48000, 1152));
    // With the flag clear nothing is notified.
    notify = 0;
    dec.MPADecDecode(s.data() + 672 * 4 + 10, 672, &rate, &notify);
    EXPECT_EQ(calls.size(), 2u);
}

TEST(MpaDecoder, InitForgetsTheFrameAndTheFilterHistory) {
    const Bytes& s = Stream48k224();
    const std::vector<int16_t> fresh =
        mpatest::DecodeOurs(Bytes(s.begin() + 672 * 10, s.begin() + 672 * 12), 4096);
    MPADecoder dec;
    int rate = 0, notify = 0;
    dec.MPADecDecode(s.data(), 672 * 5 + 300, &rate, &notify);  // leaves half a frame
    dec.MPADecInit();
    const int bytes = dec.MPADecDecode(s.data() + 672 * 10, 672 * 2, &rate, &notify);
    ASSERT_EQ(bytes, 2 * 4608);
    EXPECT_EQ(std::vector<int16_t>(dec.Output(), dec.Output() + bytes / 2), fresh);
}

TEST(MpaDecoder, TwoDecodersKeepTheirOwnState) {
    const Bytes& a = Stream48k224();
    const Bytes b = mpatest::EncodeMp2(44100, 1, 128000, 0.5);
    const std::vector<int16_t> aAlone = mpatest::DecodeOurs(a, 1000);
    const std::vector<int16_t> bAlone = mpatest::DecodeOurs(b, 1000);
    MPADecoder da, db;
    std::vector<int16_t> aOut, bOut;
    int rate = 0, notify = 0;
    for (size_t pa = 0, pb = 0; pa < a.size() || pb < b.size(); pa += 1000, pb += 1000) {
        if (pa < a.size()) {
            const int n = da.MPADecDecode(a.data() + pa,
                                          static_cast<int>(std::min<size_t>(1000, a.size() - pa)),
                                          &rate, &notify);
            aOut.insert(aOut.end(), da.Output(), da.Output() + n / 2);
        }
        if (pb < b.size()) {
            const int n = db.MPADecDecode(b.data() + pb,
                                          static_cast<int>(std::min<size_t>(1000, b.size() - pb)),
                                          &rate, &notify);
            bOut.insert(bOut.end(), db.Output(), db.Output() + n / 2);
        }
    }
    EXPECT_EQ(aOut, aAlone);
    EXPECT_EQ(bOut, bAlone);
}

// Damaged streams: bit flips and cuts decode without leaving the buffers
// (the sanitizer builds check the memory) and never return more than the output holds.
TEST(MpaDecoder, DamagedStreamsStayInBounds) {
    const Bytes clean = mpatest::EncodeMp2(48000, 2, 192000, 1.0);
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        Bytes s = clean;
        for (int i = 0; i < 200; ++i)
            s[rng() % s.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        MPADecoder dec;
        int rate = 0, notify = 1;
        size_t pos = 0;
        while (pos < s.size()) {
            const int n = static_cast<int>(std::min<size_t>(1 + rng() % 3000, s.size() - pos));
            int bytes = dec.MPADecDecode(s.data() + pos, n, &rate, &notify);
            ASSERT_GE(bytes, 0);
            ASSERT_LE(bytes, MPADecoder::kOutputValues * 2);
            while (dec.HasPending()) {
                bytes = dec.MPADecDecode(nullptr, 0, &rate, &notify);
                ASSERT_LE(bytes, MPADecoder::kOutputValues * 2);
            }
            pos += static_cast<size_t>(n);
        }
        EXPECT_TRUE(rate == 0 || rate == 48000 || rate == 44100 || rate == 32000 || rate == 24000 ||
                    rate == 22050 || rate == 16000);
    }
}

}  // namespace
