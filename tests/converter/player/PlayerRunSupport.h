// Helpers of the player's run suites: a folder per run with SDL's headless
// drivers, the player run through the probe, what it reported, and the
// fixtures the runs play.
#pragma once

#include <string>
#include <vector>

#include "ChildRun.h"
#include "Fixtures.h"

namespace playerrun {

struct PictureLine {
    int n = 0;
    double pts = 0.0;
    int index = -1;
    int width = 0, height = 0;
    int windowWidth = 0, windowHeight = 0;
    long long audioBytes = -1;  // what the disk audio driver had written then
};

// An action the probe took, with what the disk audio driver had written
// then.
struct ActionLine {
    std::string action;
    int after = 0;  // pictures shown before it
    long long audioBytes = -1;
};

struct PlayerRun {
    ChildResult child;
    std::string folder;
    std::vector<int16_t> audio;  // what the disk audio driver wrote
    std::vector<PictureLine> pictures;
    std::vector<ActionLine> actions;
};

// Runs the probe with its options and the player's arguments in a fresh
// folder with SDL_VIDEODRIVER=dummy and SDL_AUDIODRIVER=disk.
PlayerRun RunProbe(const std::vector<std::string>& probeArgs,
                   const std::vector<std::string>& playerArgs,
                   const std::vector<std::pair<std::string, std::string>>& env = {},
                   int limitMs = 60000);
// Runs the qbplay program itself the same way.
PlayerRun RunQbplay(const std::vector<std::string>& playerArgs,
                    const std::vector<std::pair<std::string, std::string>>& env = {},
                    int limitMs = 60000);

// A fresh empty folder under the fixture folder.
std::string NewFolder(const std::string& hint);

// The index in data where the first non-zero sample is, or -1.
long FirstAudible(const std::vector<int16_t>& data);

// Short fixtures: MPEG-4 video 320x240 at 25 fps, 50 frames (2 s), GOP 12,
// with FLAC 48 kHz stereo; and the same without audio.
std::string ShortAv();
std::string ShortVideoOnly();
// 720x576 at SAR 16:15, MPEG-2 with a bitmap subtitle (the fixture library's).
std::string Pal43();
// 80 s of MPEG-4 video, 160x120 at 10 fps (a key frame every second), no
// audio: room for seeks of 10 and 60 s.
std::string LongVideo();
// A picture's bar code index from the probe's lines after the nth picture.
std::vector<int> IndicesAfter(const PlayerRun& run, int n);
// 1.4 s of MPEG-4 video 160x120 at 25 fps (GOP 12) with FLAC 48 kHz stereo,
// in Matroska with its packets laid out as cameras write them: in chunks of
// one second, all the video of a chunk before its audio.
std::string ChunkedAv();

// A stretch of played sound that follows the fixtures' audio pattern
// without a break: output frames [first, end) of the disk audio file are
// pattern samples patternStart, patternStart + 1, ...
struct SoundSpan {
    long first = 0;
    long end = 0;
    int64_t patternStart = 0;  // modulo one second of samples
};
// The unbroken stretches of the fixtures' pattern in interleaved samples of
// `channels` channels at `rate`, silence between them left out.
std::vector<SoundSpan> PatternSpans(const std::vector<int16_t>& audio, int channels, int rate);

// A Matroska file whose picture size changes half way: 320x240 then 160x120,
// 25 frames each, MPEG-4 video, no audio.
std::string SizeChange();

}  // namespace playerrun
