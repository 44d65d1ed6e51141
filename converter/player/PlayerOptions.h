// The simple player's option table and its use: the rows that set the
// player's settings, the plain argument that names the input, the help and
// the usage.
#pragma once

#include "player/PlayerSettings.h"

namespace qbplay {

// Parses the argument vector into the settings. Answers -1 to go on, or the
// status the run ends with (a second input name, an unknown "-sync" value,
// an option error).
int ParsePlayerOptions(int argc, char** argv, PlayerSettings& settings);
// "Simple media player" and the usage line, at the information level.
void ShowPlayerUsage();

}  // namespace qbplay
