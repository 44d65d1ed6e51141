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

// A 5-second title (bar codes 0..124, one cell) whose VOB is cut in three
// files, the middle one an unreadable folder: the sectors from DamageStart()
// to DamageEnd() (exclusive) fail to read. Skipped (empty folder) when the
// file system gives folders no size in whole sectors.
const dvdfix::TitleSet& DamagedSet();
int64_t DamageStart();
int64_t DamageEnd();

}  // namespace enginetest
