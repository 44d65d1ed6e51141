// Title sets for the engine's track, delay and damage tests, made at test
// time from the DVD fixtures' program streams (once per process each).
#pragma once

#include <cstdint>
#include <string>

#include "DvdFixtures.h"

namespace enginetest {

// One 2-second title (bar codes 0..49) whose program stream was remuxed so
// that its tracks differ in time:
//   AC-3 0x80 as written; AC-3 0x81 the same stream 200 ms later;
//   LPCM 0xA0 starting exactly 80 ms after the first picture;
//   subpicture 0x20 as written (shown 0.4 to 1.2 s), 0x21 the same 1 s later.
const dvdfix::TitleSet& TracksSet();
constexpr int kSecondAc3DelayMs = 200;
constexpr int kLpcmLeadMs = 80;

// An 11-second title (bar codes 0..274) with four audio tracks, each
// starting its sound at its own time after the first picture: AC-3 0x80,
// AC-3 0x81, MPEG audio 0xC0 and LPCM 0xA0, which dvdauthor numbers as
// AC-3 streams 0 and 1, MPEG audio stream 0 and LPCM stream 0.
const dvdfix::TitleSet& CodingsSet();
struct CodingTrack {
    int streamId;  // in the VOB
    int coding;    // IFO coding
    int stream;    // number within the coding
    int leadMs;    // its first sound after the first picture
};
constexpr CodingTrack kCodingTracks[4] = {
    {0x80, 0, 0, 100}, {0x81, 0, 1, 300}, {0xC0, 2, 0, 500}, {0xA0, 4, 0, 700}};

// A 5-second title (bar codes 0..124, one cell) whose VOB is cut in three
// files, the middle one an unreadable folder: the sectors from DamageStart()
// to DamageEnd() (exclusive) fail to read. Skipped (empty folder) when the
// file system gives folders no size in whole sectors.
const dvdfix::TitleSet& DamagedSet();
int64_t DamageStart();
int64_t DamageEnd();

}  // namespace enginetest
