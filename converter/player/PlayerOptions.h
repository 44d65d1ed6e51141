// The simple player's option table (58 rows on the shared row form, the
// shared rows first) and its use: the plain argument that names the input,
// the help and the usage.
#pragma once

#include "options/OptionRow.h"
#include "options/OptionSets.h"
#include "player/PlayerSettings.h"

namespace qbplay {

// The table, built once.
qbopt::OptionTable PlayerOptionTable();

// Parses the argument vector into the settings and the generic option
// sets. Answers -1 to go on, or the status the run ends with (1 after a
// second input name, an unknown "-sync" value or any other option error).
int ParsePlayerOptions(int argc, char** argv, PlayerSettings& settings, qbopt::OptionSets& sets);
// "Simple media player" and the usage line, at the information level.
void ShowPlayerUsage();

}  // namespace qbplay
