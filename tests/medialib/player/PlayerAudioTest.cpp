// What the audio device played: the decoder's own blocks with the volume
// applied, without gaps or repeats across Pause and Play, and the right blocks
// after Stop and Seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>

#include "PlayerTestUtil.h"

using namespace playertest;

namespace {

using Chunks = std::vector<std::vector<int16_t>>;

// Number of leading chunks of `played` equal to those of `expected`.
size_t CommonPrefix(const Chunks& played, const Chunks& expected) {
    size_t n = 0;
    while (n < played.size() && n < expected.size() && played[n] == expected[n]) ++n;
    return n;
}

void ExpectSameChunks(const Chunks& got, size_t from, const Chunks& want) {
    ASSERT_EQ(got.size() - from, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[from + i] != want[i]) {
            ADD_FAILURE() << "chunk " << i << " (of " << want.size() << ") differs";
            return;
        }
    }
}

}  // namespace

struct VolumeCase {
    const char* name;
    std::string (*file)();
    int nChannels;  // played channels
    double dbVolume;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class PlayerVolumeTest : public PlayerTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(PlayerVolumeTest, DevicePlaysTheDecoderBlocksWithTheVolumeApplied) {
    const VolumeCase& c = GetParam();
    const std::string path = c.file();
    const SFilePlayerParam param = Param(320, 240);
    ASSERT_TRUE(OpenPlayer(path, param));
    ASSERT_EQ(m_player->SetVolume(c.dbVolume), 0);
    ASSERT_TRUE(PlayToEnd());
    const Chunks got = AudibleChunks(Played(), c.nChannels);
    const Chunks want = AudibleChunks(DecoderBlocks(path, param), c.nChannels, c.dbVolume);
    ASSERT_GT(want.size(), 50u);
    ExpectSameChunks(got, 0, want);
    EXPECT_EQ(m_events.Codes(), std::vector<int>{FILEPLAYER_EVENT_END_OF_STREAM});
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayerVolumeTest,
    testing::Values(VolumeCase{"AacResampledUnity", &fixtures::H264AacMp4, 2, 0.0},
                    VolumeCase{"AacMinus6dB", &fixtures::H264AacMp4, 2, -6.0},
                    VolumeCase{"FlacPlus12dBClips", &AvFlac, 2, 12.0},
                    VolumeCase{"Flac51DownmixedToStereo", &fixtures::Flac51, 2, 0.0},
                    VolumeCase{"WavWithoutVideoMinus3dB", &fixtures::Wav48k, 2, -3.0}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, PauseAndPlayLeaveNoGapAndTheEndIsReportedOnce) {
    const std::string path = AvFlac();
    const SFilePlayerParam param = Param(320, 240);
    ASSERT_TRUE(OpenPlayer(path, param));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetAudioClock() >= 1.0; }, 10000));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m_player->Pause(), 0);
        EXPECT_EQ(m_player->GetStatus(), 1);
        // (A frame already due when the clock stopped may still be handed over.)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double clock = m_player->GetAudioClock();
        const double pos = m_player->GetPos();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(m_player->GetAudioClock(), clock);  // the clock rests
        EXPECT_EQ(m_player->GetPos(), pos);
        ASSERT_EQ(m_player->Play(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(PlayToEnd());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_player->GetStatus(), 0);  // the host stops
    EXPECT_TRUE(m_player->IsBufferEmpty());
    // At the end, pausing or stopping and playing again reads nothing new.
    ASSERT_EQ(m_player->Pause(), 0);
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_EQ(m_player->Stop(false), 0);
    ASSERT_EQ(m_player->Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(m_player->IsBufferEmpty());
    EXPECT_EQ(m_events.Codes(), std::vector<int>{FILEPLAYER_EVENT_END_OF_STREAM});
    EXPECT_TRUE(m_events.AllOnOtherThreadThan(std::this_thread::get_id()));

    ExpectSameChunks(AudibleChunks(Played(), 2), 0,
                     AudibleChunks(DecoderBlocks(path, param), 2, 0.0));
}

TEST_F(PlayerTest, StopThenPlayGoesOnWhereTheDecoderStands) {
    const std::string path = AvFlac();
    const SFilePlayerParam param = Param(320, 240);
    ASSERT_TRUE(OpenPlayer(path, param));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetAudioClock() >= 1.0; }, 10000));
    ASSERT_EQ(m_player->Stop(false), 0);
    EXPECT_EQ(m_player->GetStatus(), 2);
    EXPECT_TRUE(m_player->IsBufferEmpty());
    ASSERT_TRUE(PlayToEnd());

    // What played is a run from the start, then (after the blocks Stop threw
    // away) a run to the end, each in order.
    const Chunks got = AudibleChunks(Played(), 2);
    const Chunks want = AudibleChunks(DecoderBlocks(path, param), 2, 0.0);
    const size_t first = CommonPrefix(got, want);
    ASSERT_GE(first, 10u);
    ASSERT_LT(first, got.size());
    // (The pattern repeats every second, so the second run is placed by its
    // length: it must be the decoder's last blocks.)
    ASSERT_LE(got.size() - first, want.size() - first) << "blocks played twice";
    const size_t second = want.size() - (got.size() - first);
    EXPECT_GT(second, first) << "Stop threw nothing away";
    EXPECT_TRUE(std::equal(got.begin() + first, got.end(), want.begin() + second));
}

class PlayerSeekAudioTest : public PlayerTest, public testing::WithParamInterface<bool> {};

// Seeking back to 0.73 s (off the 40 ms grid of the first pass, so no block
// of it can pass for one of the second) drops every queued block and plays
// the decoder's blocks from the target on, whole.
TEST_P(PlayerSeekAudioTest, AfterASeekTheDevicePlaysTheBlocksFromTheTarget) {
    const bool bPaused = GetParam();
    const std::string path = AvFlac();
    const SFilePlayerParam param = Param(320, 240);
    ASSERT_TRUE(OpenPlayer(path, param));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetAudioClock() >= 2.5; }, 10000));
    if (bPaused) {
        ASSERT_EQ(m_player->Pause(), 0);
    }
    ASSERT_GE(m_player->Seek(0.73), 0);
    EXPECT_EQ(m_player->GetStatus(), bPaused ? 1 : 0);
    if (bPaused) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_DOUBLE_EQ(m_player->GetAudioClock(), 0.73);
    }
    ASSERT_TRUE(PlayToEnd());
    EXPECT_EQ(m_events.Count(FILEPLAYER_EVENT_END_OF_STREAM), 1);

    const Chunks got = AudibleChunks(Played(), 2);
    const Chunks before = AudibleChunks(DecoderBlocks(path, param), 2, 0.0);
    const Chunks after = AudibleChunks(DecoderBlocks(path, param, 0.73), 2, 0.0);
    const size_t first = CommonPrefix(got, before);
    EXPECT_GE(first, 20u);
    ExpectSameChunks(got, first, after);
}

INSTANTIATE_TEST_SUITE_P(States, PlayerSeekAudioTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WhilePaused" : "WhilePlaying");
                         });

// The blocks are described as what they hold: 16-bit samples, so the level
// meter reads the tone's peaks (about 10362) on both channels.
TEST_F(PlayerTest, BlocksAreDescribedAsSixteenBitForTheLevelMeter) {
    ASSERT_TRUE(OpenPlayer(AvFlac(), Param(320, 240)));
    ASSERT_EQ(m_player->Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_player->GetAudioClock() >= 1.0; }, 10000));
    ASSERT_EQ(m_player->Pause(), 0);
    int levels[129] = {};
    ASSERT_EQ(m_player->Presenter()->GetVUMeter(levels), 0);
    EXPECT_EQ(levels[0], 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_GE(levels[97 + c], 9500) << "peak of channel " << c;
        EXPECT_LE(levels[97 + c], 10362) << "peak of channel " << c;
        EXPECT_NEAR(levels[33 + c], 10362 * 2 / 3.14159, 300) << "mean of channel " << c;
    }
}
