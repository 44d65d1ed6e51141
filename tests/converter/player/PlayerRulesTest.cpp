// The simple player's rules that need no input: refresh timing, audio
// synchronisation, read-ahead limits, the play window, seek bounds, picture
// placement, the audio display's start, channel layouts, subtitle colours
// and the state record's seek requests, clocks and pause.
#include <gtest/gtest.h>

#include <vector>

#include "player/AudioDisplay.h"
#include "player/AudioSync.h"
#include "player/ChannelLayout.h"
#include "player/PictureRect.h"
#include "player/ReadLimits.h"
#include "player/RefreshTiming.h"
#include "player/SubtitleColour.h"
#include "player/VideoState.h"

namespace qbplay {
namespace {

struct DelayCase {
    double diff, expected;
};
class TargetDelayTest : public ::testing::TestWithParam<DelayCase> {};

// A 40 ms frame: 50 ms behind the master gives 0, 50 ms ahead 80 ms, 30 ms
// either way and differences beyond 10 s leave 40 ms.
TEST_P(TargetDelayTest, FollowsTheMasterClock) {
    // The third argument true means video follows another master clock. The false case below shows
    // the delay left unchanged.
    EXPECT_DOUBLE_EQ(TargetDelay(0.04, GetParam().diff, true), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Delays, TargetDelayTest,
                         ::testing::Values(DelayCase{-0.05, 0.0}, DelayCase{0.05, 0.08},
                                           DelayCase{0.03, 0.04}, DelayCase{-0.03, 0.04},
                                           DelayCase{-20.0, 0.04}, DelayCase{20.0, 0.04}));

// With video as master, even 0.5 s behind keeps the 40 ms delay. AdvanceFrameTimer adds the delay:
// 1.0 + 0.04 = 1.04 while now is 1.01. When now (1.21) is past that, the timer catches up to the
// last step at or before now: 1.0 + 5 × 0.04 = 1.2. A zero delay leaves the timer at 1.0.
TEST(RefreshTiming, VideoMasterKeepsTheDelayAndTheTimerCatchesUp) {
    EXPECT_DOUBLE_EQ(TargetDelay(0.04, -0.5, false), 0.04);
    EXPECT_DOUBLE_EQ(AdvanceFrameTimer(1.0, 0.04, 1.01), 1.04);
    EXPECT_NEAR(AdvanceFrameTimer(1.0, 0.04, 1.21), 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(AdvanceFrameTimer(1.0, 0.0, 5.0), 1.0);
}

TEST(AudioSync, StretchesAfterTwentyMeasurementsWithinTenPercent) {
    AudioSyncState s;
    // The threshold is two 1024-sample buffers at 48 kHz, about 42.7 ms, so a 50 ms difference
    // counts. The first kAudioDiffAvgCount calls only build the average and return the size
    // unchanged.
    s.threshold = 2.0 * 1024 / 48000;
    for (int i = 0; i < kAudioDiffAvgCount; ++i)
        EXPECT_EQ(SynchronizeAudio(s, 0.05, 1024, 48000), 1024);
    // 1024 + 0.05 * 48000 = 3424, limited to 110 %.
    EXPECT_EQ(SynchronizeAudio(s, 0.05, 1024, 48000), 1126);
    AudioSyncState behind;
    behind.threshold = s.threshold;
    for (int i = 0; i < kAudioDiffAvgCount; ++i) SynchronizeAudio(behind, -0.05, 1024, 48000);
    // Behind by 50 ms would want 1024 − 2400, which is negative. It is limited to 90 %: 921.6
    // truncates to 921, just as 1126.4 gave 1126.
    EXPECT_EQ(SynchronizeAudio(behind, -0.05, 1024, 48000), 921);
}

// After 30 steady measurements, a 20 s difference either way returns the size unchanged and clears
// count and cum, so the average starts again.
TEST(AudioSync, LargeDifferencesEitherWayResetTheAverage) {
    AudioSyncState s;
    s.threshold = 0.04;
    for (int i = 0; i < 30; ++i) SynchronizeAudio(s, 0.05, 1024, 48000);
    // A master clock far ahead (audio 20 s behind) must not shrink the audio.
    EXPECT_EQ(SynchronizeAudio(s, -20.0, 1024, 48000), 1024);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.cum, 0.0);
    EXPECT_EQ(SynchronizeAudio(s, 20.0, 1024, 48000), 1024);
    EXPECT_EQ(s.count, 0);
}

// Full means every open stream has enough or the byte total is too large. Audio is judged by bytes
// above kAudioEnoughBytes and video by packet count, where 10 is enough and 5 is not.
// kMaxQueueBytes in the video queue is full whatever the counts. A stream that is not open, like
// video in audioOnly, is not waited on.
TEST(ReadLimits, EnoughOfEveryOpenStreamOrTooMuchInAll) {
    QueueLevels q;
    q.audioOpen = q.videoOpen = true;
    q.audioBytes = 1000;
    q.videoPackets = 10;
    EXPECT_FALSE(QueuesFull(q));
    q.audioBytes = kAudioEnoughBytes + 1;
    EXPECT_TRUE(QueuesFull(q));
    q.videoPackets = 5;
    EXPECT_FALSE(QueuesFull(q));
    q.videoBytes = kMaxQueueBytes;
    EXPECT_TRUE(QueuesFull(q));
    QueueLevels audioOnly;
    audioOnly.audioOpen = true;
    audioOnly.audioBytes = kAudioEnoughBytes + 1;
    EXPECT_TRUE(QueuesFull(audioOnly));
}

// Arguments are pts, stream start, time base, start position and duration, the last two in
// microseconds. Without a duration every packet plays. A 1 s window from 0 keeps 1000 ms but not
// 1001, so the end is inclusive. A start of 2 s keeps 3000 but not 3100. With a stream start of
// 1400, pts 2400 is 1000 ms in and still kept.
TEST(ReadLimits, PlayWindowFromTheStartPosition) {
    const AVRational ms{1, 1000};
    EXPECT_TRUE(PacketInPlayRange(2000, 0, ms, AV_NOPTS_VALUE, AV_NOPTS_VALUE));
    EXPECT_TRUE(PacketInPlayRange(1000, 0, ms, AV_NOPTS_VALUE, 1000000));
    EXPECT_FALSE(PacketInPlayRange(1001, 0, ms, AV_NOPTS_VALUE, 1000000));
    EXPECT_TRUE(PacketInPlayRange(3000, 0, ms, 2000000, 1000000));
    EXPECT_FALSE(PacketInPlayRange(3100, 0, ms, 2000000, 1000000));
    EXPECT_TRUE(PacketInPlayRange(2400, 1400, ms, AV_NOPTS_VALUE, 1000000));
}

// A stream without a start time counts from 0 and never overflows.
TEST(ReadLimits, UnknownStartTimeCountsAsZero) {
    const AVRational ms{1, 1000};
    EXPECT_TRUE(PacketInPlayRange(500, AV_NOPTS_VALUE, ms, AV_NOPTS_VALUE, 1000000));
    EXPECT_FALSE(PacketInPlayRange(1500, AV_NOPTS_VALUE, ms, AV_NOPTS_VALUE, 1000000));
    // A packet without a pts is kept.
    EXPECT_TRUE(PacketInPlayRange(AV_NOPTS_VALUE, AV_NOPTS_VALUE, ms, AV_NOPTS_VALUE, 1000000));
    // INT64_MAX is rejected without the subtraction and scaling overflowing.
    EXPECT_FALSE(PacketInPlayRange(INT64_MAX, AV_NOPTS_VALUE, ms, 0, 1000000));
}

// For a seek to 20 s by +10 s, the lower bound sits just above the old position: 20000000 −
// 10000000 + 2. For −10 s, the upper bound sits just below it: 30000000 − 2. The other side stays
// open, and a zero step leaves both open.
TEST(ReadLimits, SeekBoundsLeaveTheWayBackOpen) {
    int64_t lo, hi;
    SeekBounds(20000000, 10000000, &lo, &hi);
    EXPECT_EQ(lo, 10000002);
    EXPECT_EQ(hi, INT64_MAX);
    SeekBounds(20000000, -10000000, &lo, &hi);
    EXPECT_EQ(lo, INT64_MIN);
    EXPECT_EQ(hi, 29999998);
    SeekBounds(5, 0, &lo, &hi);
    EXPECT_EQ(lo, INT64_MIN);
    EXPECT_EQ(hi, INT64_MAX);
}

struct RectCase {
    const char* name;
    AVRational sar;
    int areaW, areaH;
    SDL_Rect expected;
};
class PictureRectTest : public ::testing::TestWithParam<RectCase> {};

// The area is 720×576 unless a case widens it. SAR 3:2 gives aspect 720·3/(576·2) = 1.875, so h =
// 720/1.875 = 384 and y = (576−384)/2 = 96. 16:15 gives 4:3, h = 540 and y = 18. Square pixels in
// a 1000-wide area give w = 720 and x = 140. A 0/1 SAR is taken as square.
TEST_P(PictureRectTest, CentredAtTheDisplayAspect) {
    const RectCase& c = GetParam();
    const SDL_Rect r = PictureRect(0, 0, c.areaW, c.areaH, DisplayAspect(c.sar, 720, 576));
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
}
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureRectTest,
    ::testing::Values(RectCase{"Sar3to2", {3, 2}, 720, 576, {0, 96, 720, 384}},
                      RectCase{"Pal4to3", {16, 15}, 720, 576, {0, 18, 720, 540}},
                      RectCase{"SquareInWideWindow", {1, 1}, 1000, 576, {140, 0, 720, 576}},
                      RectCase{"UnknownSarIsSquare", {0, 1}, 720, 576, {0, 0, 720, 576}}),
    [](const auto& info) { return std::string(info.param.name); });

// 40 ms since the last callback is 1920 samples at 48 kHz, not a wrapped
// 16-bit count.
TEST(AudioDisplay, TimeSinceTheCallbackDoesNotWrap) {
    const int start = AudioDisplayStart(100000, 2, 640, 0, 40000, 48000);
    // delay = -1920 + 1280 < used: used = 640 samples per channel.
    EXPECT_EQ(start, 100000 - 640 * 2);
    const int later = AudioDisplayStart(100000, 2, 640, 4096, 0, 48000);
    EXPECT_EQ(later, 100000 - (1024 + 1280) * 2);
    // With −1 as the fifth argument the start is 100 − 640·2 = −1180, which wraps to the end of
    // the ring.
    EXPECT_EQ(AudioDisplayStart(100, 1, 640, 0, -1, 48000), kSampleRingSize - 1180);
}

// The sine has a 100-sample period, so the search from 5000 must stop within the last 1000
// samples. The XOR of two ints is negative only when their signs differ, so the last check finds a
// sign change between start+4 and start+5.
TEST(AudioDisplay, WaveStartIsAZeroCrossing) {
    std::vector<int16_t> ring(kSampleRingSize);
    for (int i = 0; i < kSampleRingSize; ++i)
        ring[i] = static_cast<int16_t>(10000 * std::sin(i * 2 * M_PI / 100.0));
    const int start = WaveStart(ring, 5000, 1);
    EXPECT_LE(start, 5000);
    EXPECT_GT(start, 4000);
    EXPECT_LT(ring[(start + 4) % kSampleRingSize] ^ ring[(start + 5) % kSampleRingSize], 0);
}

struct LayoutCase {
    const char* name;
    int streamChannels;
    int env;
    int expected;
};
class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// With 0 as the second argument the device gets the stream's count except 5 → 4, 3 → 2 and 8 → 6.
// The value 2 turns 5.1 into two channels.
TEST_P(LayoutTest, DeviceTakesTheChannels) {
    AVChannelLayout stream{}, out{};
    av_channel_layout_default(&stream, GetParam().streamChannels);
    WantedChannelLayout(stream, GetParam().env, &out);
    EXPECT_EQ(out.nb_channels, GetParam().expected);
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&stream);
}
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::Values(LayoutCase{"Stereo", 2, 0, 2}, LayoutCase{"FivePointOneToStereo", 6, 2, 2},
                      LayoutCase{"FiveToFour", 5, 0, 4}, LayoutCase{"ThreeToTwo", 3, 0, 2},
                      LayoutCase{"SevenPointOneKept", 8, 0, 6}, LayoutCase{"SixKept", 6, 0, 6},
                      LayoutCase{"Mono", 1, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelLayout, DownmixChannelsAreDropped) {
    AVChannelLayout stream{}, out{};
    // Stereo plus the stereo-downmix pair makes a four-channel layout. Only the plain stereo mask
    // must remain.
    av_channel_layout_from_mask(&stream, AV_CH_LAYOUT_STEREO | AV_CH_LAYOUT_STEREO_DOWNMIX);
    WantedChannelLayout(stream, 0, &out);
    EXPECT_EQ(out.nb_channels, 2);
    EXPECT_EQ(out.u.mask, static_cast<uint64_t>(AV_CH_LAYOUT_STEREO));
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&stream);
}

// Colours are 0xAARRGGBB in and 0xAAYYUUVV out, in studio range. White gives Y 235 with neutral
// 128 chroma, and black gives Y 16 with alpha kept. Pure red gives Y 82 and V 240.
TEST(SubtitleColour, StudioRangeYuva) {
    EXPECT_EQ(RgbaToYuva(0xffffffffu), 0xffeb8080u);
    EXPECT_EQ(RgbaToYuva(0x80000000u), 0x80108080u);
    const uint32_t red = RgbaToYuva(0xffff0000u);
    EXPECT_EQ((red >> 16) & 0xff, 82u);
    EXPECT_EQ(red & 0xff, 240u);
}

// An 8×8 YUV420P frame filled with 16 gets a 4×4 rectangle at (2,2). Index 0 is opaque white,
// index 1 is transparent at (5,2), and the bottom row uses index 2 with alpha 128, which mixes 127
// parts of 16 with 128 parts of 235. Rows 1 and 6 lie outside the rectangle and stay 16.
TEST(SubtitleColour, OpaqueCoversHalfAlphaMixesTransparentLeaves) {
    const qbav::FramePtr fOwner(av_frame_alloc());
    AVFrame* f = fOwner.get();
    f->width = 8;
    f->height = 8;
    f->format = AV_PIX_FMT_YUV420P;
    ASSERT_GE(av_frame_get_buffer(f, 0), 0);
    for (int p = 0; p < 3; ++p) memset(f->data[p], 16, f->linesize[p] * (p ? 4 : 8));
    uint32_t palette[3] = {0xffeb8080u, 0x00eb8080u, 0x80eb8080u};
    uint8_t indices[4 * 4];
    memset(indices, 0, sizeof indices);
    indices[3] = 1;                                   // one transparent pixel in the top row
    for (int x = 0; x < 4; ++x) indices[12 + x] = 2;  // half-transparent bottom row
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = 2;
    rect.y = 2;
    rect.w = 4;
    rect.h = 4;
    rect.nb_colors = 3;
    rect.data[0] = indices;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    rect.linesize[0] = 4;
    BlendSubtitleRect(f, rect);
    EXPECT_EQ(f->data[0][2 * f->linesize[0] + 2], 235);
    EXPECT_EQ(f->data[0][2 * f->linesize[0] + 5], 16);
    EXPECT_EQ(f->data[0][5 * f->linesize[0] + 3], (16 * 127 + 235 * 128) / 255);
    EXPECT_EQ(f->data[0][1 * f->linesize[0] + 2], 16);
    EXPECT_EQ(f->data[0][6 * f->linesize[0] + 2], 16);
    // Chroma block (1, 1) is covered by four opaque pixels.
    EXPECT_EQ(f->data[1][1 * f->linesize[1] + 1], 128);
    // Chroma outside the rectangle is untouched.
    EXPECT_EQ(f->data[1][0], 16);
}

// A request made while seekReq is set is ignored, so position, step and flags keep the first
// request. Once it is cleared, a byte request (true) sets AVSEEK_FLAG_BYTE.
TEST(VideoStateRules, ASecondSeekWhileOneIsPendingIsDropped) {
    PlayerSettings settings;
    VideoState is(settings, nullptr);
    is.streamSeek(10000000, 10000000, false);
    is.streamSeek(20000000, 20000000, true);
    EXPECT_TRUE(is.seekReq);
    EXPECT_EQ(is.seekPos, 10000000);
    EXPECT_EQ(is.seekRel, 10000000);
    EXPECT_EQ(is.seekFlags & AVSEEK_FLAG_BYTE, 0);
    is.seekReq = false;
    is.streamSeek(500, 100, true);
    EXPECT_EQ(is.seekPos, 500);
    EXPECT_NE(is.seekFlags & AVSEEK_FLAG_BYTE, 0);
}

// Right after construction the external clock reads between 0 and 1 s.
TEST(VideoStateRules, ExternalClockStartsAtZero) {
    PlayerSettings settings;
    settings.syncType = kSyncExternal;
    VideoState is(settings, nullptr);
    EXPECT_EQ(is.masterSyncType(), kSyncExternal);
    EXPECT_GE(is.masterClock(), 0.0);
    EXPECT_LT(is.masterClock(), 1.0);
}

// The requested sync type falls back when its stream is not open. Audio sync without audio uses
// video, and video sync without video uses audio.
TEST(VideoStateRules, MasterFallsBackToTheStreamThatIsOpen) {
    PlayerSettings settings;
    VideoState is(settings, nullptr);
    EXPECT_EQ(is.masterSyncType(), kSyncVideo);  // audio sync without audio
    is.audioStream = 1;
    EXPECT_EQ(is.masterSyncType(), kSyncAudio);
    is.syncType = kSyncVideo;
    EXPECT_EQ(is.masterSyncType(), kSyncAudio);  // video sync without video
    is.videoStream = 0;
    EXPECT_EQ(is.masterSyncType(), kSyncVideo);
}

// The test changes settings after constructing the state and expects the change to count, so the
// state reads its settings live. Without framedrop set, frames drop only when audio is open. 0
// turns dropping off, and 1 turns it on even without audio.
TEST(VideoStateRules, FrameDroppingByDefaultOnlyWithAudio) {
    PlayerSettings settings;
    VideoState is(settings, nullptr);
    EXPECT_FALSE(is.frameDropEnabled());
    is.audioStream = 1;
    EXPECT_TRUE(is.frameDropEnabled());
    settings.framedrop = 0;
    EXPECT_FALSE(is.frameDropEnabled());
    settings.framedrop = 1;
    is.audioStream = -1;
    EXPECT_TRUE(is.frameDropEnabled());
}

// updateVideoPts stores the position along with the pts. While paused the clock holds at 5.0, and
// after resuming it goes on from 5.0 plus the little time that passed.
TEST(VideoStateRules, PauseStopsTheVideoClockAndResumesFromIt) {
    PlayerSettings settings;
    VideoState is(settings, nullptr);
    is.updateVideoPts(5.0, 1234);
    EXPECT_EQ(is.videoCurrentPos, 1234);
    is.togglePause();
    EXPECT_TRUE(is.paused);
    EXPECT_DOUBLE_EQ(is.videoClockNow(), 5.0);
    is.togglePause();
    EXPECT_FALSE(is.paused);
    EXPECT_NEAR(is.videoClockNow(), 5.0, 0.5);
}

}  // namespace
}  // namespace qbplay
