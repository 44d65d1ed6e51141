// Search for option-preset files ("<name>.ffpreset", "<codec>-<name>.ffpreset").
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace qbcmd {

// The preset folders in search order: $QBCONVERT_DATADIR, $HOME/.qbconvert and
// `systemDir`; an unset one is empty.
std::array<std::string, 3> PresetBases(const char* systemDir);

// With `isPath` opens `preset` itself. Otherwise tries, under the bases
// $QBCONVERT_DATADIR, $HOME/.qbconvert and `systemDir` (in this order, unset ones
// skipped), "<base><subdir>/<preset>.ffpreset" and, with a codec name,
// "<base><subdir>/<codec>-<preset>.ffpreset". Returns the first file that
// opens (or null); `tried` holds the last name tried.
FILE* OpenPresetFile(std::string& tried, const char* preset, bool isPath, const char* codecName,
                     const char* subdir = "", const char* systemDir = "/usr/local/share/qbconvert");

}  // namespace qbcmd
