// The player's error line for an FFmpeg error: "name: reason" on the
// standard error.
#pragma once

#include <string>

namespace qbplay {

void PrintError(const std::string& name, int err);

}  // namespace qbplay
