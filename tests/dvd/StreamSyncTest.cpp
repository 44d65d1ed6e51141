// Audio start against video (the delay measurement of the AC-3 and MPEG
// audio paths), and MPEG audio packets with MPEG-1 headers.
#include <gtest/gtest.h>

#include <algorithm>

#include "StreamTestSupport.h"
#include "stream/AudioSync.h"
#include "stream/StreamInput.h"

namespace {

// One measurement at picture 25 of a 25 fps MPEG-2 stream at 48 kHz whose
// difference e (samples) is as given, nothing produced yet.
void Measure(dvd::AudioSync& sync, int64_t e, bool fix = true) {
    sync.SetMark(25, 1000);
    const int64_t c = e - 48000;  // e = x + c with x = 25 * 48000 / 25
    sync.StreamMeasureDelay(48000, 0, 1000 + c / 48, 25.0, fix, true);
}

TEST(AudioSync, FirstPictureSetsTheLead) {
    dvd::AudioSync sync;
    sync.SetMark(0, 1000);
    sync.StreamMeasureDelay(48000, 0, 1080, 25.0, false, true);
    EXPECT_EQ(sync.Delay(), 80 * 48 * 4);
    EXPECT_FALSE(sync.MarkSet());
    sync.SetMark(0, 1000);
    sync.StreamMeasureDelay(44100, 0, 1080, 25.0, false, true);
    EXPECT_EQ(sync.Delay(), 80 * 176 / 4 * 4);
}

// After a seek the audio before the first picture is dropped as it is
// decoded; the I pictures that come meanwhile, measured without the drift
// correction, leave what is still to drop standing.
TEST(AudioSync, LaterPicturesLeaveAPendingDropStanding) {
    dvd::AudioSync sync;
    dvdtest::PcmRecorder pcm;
    sync.SetMark(0, 1980);
    sync.StreamMeasureDelay(48000, 0, 1300, 25.0, false, true);
    EXPECT_EQ(sync.Delay(), -680 * 48 * 4);
    const std::vector<int16_t> block(2 * 1536, 7);
    for (int i = 0; i < 10; ++i) sync.Append(pcm, block.data(), 1536, 48000);
    EXPECT_TRUE(pcm.samples.empty());
    sync.SetMark(12, 2460);
    sync.StreamMeasureDelay(48000, 0, 1620, 25.0, false, true);
    EXPECT_EQ(sync.Delay(), (-680 * 48 + 10 * 1536) * 4);
    // The sound comes once the rest is dropped.
    for (int i = 0; i < 12; ++i) sync.Append(pcm, block.data(), 1536, 48000);
    EXPECT_EQ(pcm.samples.size(), size_t(2 * (22 * 1536 - 680 * 48)));
}

TEST(AudioSync, DriftCorrection) {
    dvd::AudioSync small;
    for (int i = 0; i < 8; ++i) Measure(small, 1440);
    EXPECT_EQ(small.Delay(), 0);  // 1500 samples or less is never corrected

    dvd::AudioSync large;
    const int64_t drifts[4] = {1776, 1680, 1824, 1728};
    for (int i = 0; i < 3; ++i) {
        Measure(large, drifts[i]);
        EXPECT_EQ(large.Delay(), 0);
    }
    Measure(large, drifts[3]);
    EXPECT_EQ(large.Delay(), 1680 * 4);

    dvd::AudioSync off;
    for (int i = 0; i < 4; ++i) Measure(off, 3000, false);
    EXPECT_EQ(off.Delay(), 0);
}

TEST(AudioSync, SilenceAndDropping) {
    dvd::AudioSync sync;
    dvdtest::PcmRecorder pcm;
    const std::vector<int16_t> block(2 * 100, 7);
    sync.SetDelay(10 * 4);
    sync.Append(pcm, block.data(), 100, 48000);
    ASSERT_EQ(pcm.samples.size(), size_t(2 * 110));
    EXPECT_EQ(pcm.samples[19], 0);
    EXPECT_EQ(pcm.samples[20], 7);
    EXPECT_EQ(sync.ProducedSamples(), 110);
    pcm.samples.clear();
    sync.SetDelay(-150 * 4);
    sync.Append(pcm, block.data(), 100, 48000);
    EXPECT_TRUE(pcm.samples.empty());
    EXPECT_EQ(sync.Delay(), -50 * 4);
    sync.Append(pcm, block.data(), 100, 48000);
    EXPECT_EQ(pcm.samples.size(), size_t(2 * 50));
    EXPECT_EQ(sync.Delay(), 0);
}

std::vector<uint8_t> Mpeg1Audio(uint8_t id, uint8_t fill, bool pts) {
    std::vector<uint8_t> body;
    if (pts)
        body = {0x21, 0x00, 0x01, 0x00, 0x01};  // PTS 0
    else
        body = {0xFF, 0xFF, 0x0F};  // stuffing, no time stamps
    body.resize(body.size() + 100, fill);
    std::vector<uint8_t> p(6 + body.size());
    const uint8_t head[6] = {0, 0, 1, id, uint8_t(body.size() >> 8), uint8_t(body.size())};
    std::copy(head, head + 6, p.begin());
    std::copy(body.begin(), body.end(), p.begin() + 6);
    return p;
}

// Only the chosen stream reaches the MPEG audio decoder, whatever its header kind.
TEST(StreamInputMpegAudio, Mpeg1HeadersOfOtherStreamsAreSkipped) {
    std::vector<uint8_t> bytes = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    for (int i = 0; i < 3; ++i)
        for (const auto& p : {Mpeg1Audio(0xC0, 0xA0, i == 0), Mpeg1Audio(0xC1, 0xA1, i == 0)})
            bytes.insert(bytes.end(), p.begin(), p.end());
    const std::vector<uint8_t> video = {0, 0, 1, 0xE0, 0, 7, 0x0F, 0, 0, 1, 0xB3, 1, 2};
    bytes.insert(bytes.end(), video.begin(), video.end());
    for (int track : {0, 1}) {
        dvdtest::MemoryReader source(bytes, 50);
        dvdtest::PayloadRecorder mpa;
        dvd::StreamInput in(&source);
        in.Reset();
        in.SetPackMode(true);
        dvd::DispatchOptions o;
        o.audioTrack = track;
        in.Dispatch().SetOptions(o);
        in.Dispatch().SetConsumers(nullptr, &mpa, nullptr, nullptr);
        uint8_t buf[64];
        const size_t n = in.Refill(buf, sizeof buf);
        ASSERT_EQ(n, 6u);
        EXPECT_EQ(buf[3], 0xB3);
        ASSERT_EQ(mpa.bytes.size(), 1u);
        const std::vector<uint8_t>& got = mpa.bytes[0xC0 + track];
        ASSERT_EQ(got.size(), 300u);
        for (uint8_t b : got) ASSERT_EQ(b, 0xA0 + track);
        EXPECT_EQ(mpa.starts[0xC0 + track], 1);
    }
}

}  // namespace
