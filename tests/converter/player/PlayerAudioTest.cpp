// The simple player's sound, played headless into SDL's disk audio driver
// and compared with what a bare decoder makes of the same file: whole
// files, a play duration, a start position and loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "PlayerRunSupport.h"

namespace playerrun {
namespace {

struct AudioCase {
    const char* name;
    std::string (*file)();
    int tolerance;  // largest sample difference allowed against the oracle
};

class PlayedAudio : public ::testing::TestWithParam<AudioCase> {};

// The played samples from the first audible one on, against the oracle from
// its start: equal within the tolerance over the whole length played, and
// the length is all of the file but the last packets still in the device.
TEST_P(PlayedAudio, MatchesTheDecoderFromTheFirstSample) {
    const std::string path = GetParam().file();
    const fixtures::DecodedAudio oracle = fixtures::DecodeAudio(path);
    PlayerRun run = RunProbe({}, {"-nodisp", "-autoexit", path}, {{"SDL_DISKAUDIODELAY", "0"}});
    ASSERT_FALSE(run.child.timedOut);
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const long first = FirstAudible(run.audio);
    ASSERT_GE(first, 0) << "nothing audible was played";
    const size_t played = run.audio.size() - first;
    ASSERT_GE(played, oracle.samples.size() * 9 / 10);
    const size_t n = std::min(played, oracle.samples.size());
    // The oracle's first sample may itself be silent: align on the first
    // non-zero sample of the oracle too.
    const long oracleFirst = FirstAudible(oracle.samples);
    ASSERT_GE(oracleFirst, 0);
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i + oracleFirst < n; ++i) {
        const int d = std::abs(run.audio[first + i] - oracle.samples[oracleFirst + i]);
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    EXPECT_LE(worst, GetParam().tolerance) << "at sample " << at;
}

INSTANTIATE_TEST_SUITE_P(Files, PlayedAudio,
                         ::testing::Values(AudioCase{"Wav48kExact", &fixtures::Wav48k, 0},
                                           AudioCase{"Mp3Converted", &fixtures::Mp3Audio, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpanCase {
    const char* name;
    std::vector<std::string> args;
    double seconds;  // audible length expected
};

class PlayedSpan : public ::testing::TestWithParam<SpanCase> {};

// The audible length follows "-t", "-ss" and "-loop" (4 s of WAV).
TEST_P(PlayedSpan, AudibleLengthFollowsTheOptions) {
    std::vector<std::string> args = {"-nodisp", "-autoexit"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back(fixtures::Wav48k());
    PlayerRun run = RunProbe({}, args, {{"SDL_DISKAUDIODELAY", "0"}});
    ASSERT_FALSE(run.child.timedOut);
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    const long first = FirstAudible(run.audio);
    ASSERT_GE(first, 0);
    long last = static_cast<long>(run.audio.size()) - 1;
    while (last > first && run.audio[last] == 0) --last;
    const double seconds = (last - first + 1) / 2.0 / 48000.0;
    EXPECT_NEAR(seconds, GetParam().seconds, 0.15);
    // Every played sample is the pattern: the span is whole.
    const int64_t offset = fixtures::FindExactPatternIndex(&run.audio[first], 4800, 2, 0, 48000);
    EXPECT_GE(offset, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Options, PlayedSpan,
    ::testing::Values(SpanCase{"Duration1s", {"-t", "1"}, 1.0},
                      SpanCase{"Start2s", {"-ss", "2"}, 2.0},
                      SpanCase{"Start1sDuration2s", {"-ss", "1", "-t", "2"}, 2.0},
                      SpanCase{"LoopTwice", {"-loop", "2"}, 8.0},
                      SpanCase{"LoopTwiceOneSecond", {"-loop", "2", "-t", "1"}, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace playerrun
