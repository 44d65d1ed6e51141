// The simple player's picture against its sound after a backward seek, from
// the end of a file (the key comes after 0.8 s in which the audio callback
// waited at the end of the input) and from its middle, on a file laid out
// in one-second chunks as cameras write it. Judged by what was shown (each
// picture's bar code, and how much sound the disk audio driver had written
// when it was shown) against what was played (the written sound placed in
// the pattern), counted from the key press as the probe made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "PlayerRunSupport.h"

namespace playerrun {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr double kFrameDuration = 1.0 / 25;
constexpr double kTolerance = 0.1;      // seconds between picture and sound
constexpr double kSettleSeconds = 0.5;  // of sound after the key press
// The disk audio driver's file grows by whole buffers of its writes: up to
// two device buffers (1,024 frames each) may be written but not yet in the
// file, about what the player reckons a sound card holds.
constexpr long kWriteLag = 2 * 1024;

// Seconds into the file of the sound written at output frame f: inside a
// stretch of the pattern, or at its end.
std::optional<double> SoundAt(const std::vector<SoundSpan>& spans, long f) {
    for (const SoundSpan& s : spans)
        if (f >= s.first && f <= s.end)
            return static_cast<double>(s.patternStart + (f - s.first)) / kRate;
    return std::nullopt;
}

struct SeekSyncCase {
    const char* name;
    std::vector<std::string> probe;
    bool fromTheEnd;  // the key comes once the whole sound has been played
};

void PrintTo(const SeekSyncCase& c, std::ostream* os) { *os << c.name; }

class PlayerSeekSync : public ::testing::TestWithParam<SeekSyncCase> {};

TEST_P(PlayerSeekSync, PictureFollowsTheSoundSoonAfterTheKey) {
    const SeekSyncCase& c = GetParam();
    // The disk audio driver at its real pace.
    PlayerRun run = RunProbe(c.probe, {ChunkedAv()}, {{"SDL_DISKAUDIODELAY", ""}}, 30000);
    ASSERT_FALSE(run.child.timedOut);
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_EQ(run.actions.size(), 2u) << run.child.out;
    const ActionLine& key = run.actions[0];
    const ActionLine& quit = run.actions[1];
    ASSERT_EQ(key.action, "key:left");

    // The sound starts at the file's start and, after the key, starts again
    // there: two stretches of the pattern, both from its first samples.
    const std::vector<SoundSpan> spans = PatternSpans(run.audio, kChannels, kRate);
    ASSERT_EQ(spans.size(), 2u) << run.child.out;
    for (const SoundSpan& s : spans) EXPECT_LE(s.patternStart, 1);
    const long keyFrame = static_cast<long>(key.audioBytes / kBytesPerFrame);
    if (c.fromTheEnd) {
        EXPECT_GE(spans[0].end - spans[0].first, 1.4 * kRate - 2);
        EXPECT_GE(keyFrame + kWriteLag, spans[0].end) << "the key came before the end";
    } else {
        EXPECT_LT(keyFrame, spans[0].end) << "the key came after the end";
    }

    // Each picture shown after the key is on screen from its own output
    // frame to the next one's; from half a second of sound after the key on,
    // the sound stays within the tolerance of the picture's own time.
    const long from = keyFrame + static_cast<long>(kSettleSeconds * kRate);
    const long until = static_cast<long>(quit.audioBytes / kBytesPerFrame);
    std::string bad;
    long judged = from;
    for (size_t j = 0; j < run.pictures.size(); ++j) {
        const PictureLine& p = run.pictures[j];
        if (p.n <= key.after) continue;
        const long shownAt = static_cast<long>(p.audioBytes / kBytesPerFrame);
        const long goneAt = j + 1 < run.pictures.size()
                                ? static_cast<long>(run.pictures[j + 1].audioBytes / kBytesPerFrame)
                                : until;
        if (goneAt <= from) continue;
        ASSERT_GE(p.index, 0) << "picture " << p.n << " unreadable";
        const double time = p.index * kFrameDuration;
        const std::optional<double> soundIn = SoundAt(spans, std::max(shownAt, from));
        const std::optional<double> soundOut = SoundAt(spans, goneAt);
        ASSERT_TRUE(soundIn && soundOut) << "no sound under picture " << p.n << "\n"
                                         << run.child.out;
        if (*soundIn < time - kTolerance || *soundOut > time + kFrameDuration + kTolerance) {
            char line[160];
            snprintf(line, sizeof line,
                     "picture %d (frame %d, %.3f s) on screen over sound %.3f..%.3f s\n", p.n,
                     p.index, time, *soundIn, *soundOut);
            bad += line;
        }
        judged = std::max(judged, goneAt);
    }
    EXPECT_TRUE(bad.empty()) << bad << run.child.out;
    // The run went on long enough to judge.
    EXPECT_GE(judged - from, kRate * 2 / 5) << run.child.out;
}

INSTANTIATE_TEST_SUITE_P(
    BackFromThe, PlayerSeekSync,
    ::testing::Values(
        SeekSyncCase{"End", {"--when", "audio-idle=800:key:left", "--when", "index=25:quit"}, true},
        SeekSyncCase{"Middle", {"--when", "index=12:key:left", "--when", "index=25:quit"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace playerrun
