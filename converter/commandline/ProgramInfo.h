// Program and library information: the version banner, the library
// versions and configurations, and the licence note.
#pragma once

#include <string>

#include "options/OptionRow.h"

namespace qbcmd {

enum InfoFlag : int {
    INFO_INDENT = 1,
    INFO_VERSION = 2,
    INFO_CONFIG = 4,
    INFO_COPYRIGHT = 8,
};

// The program's configure line: the one libavutil was built with.
const char* ProgramConfiguration();

// Texts as they are logged at info level.
std::string ProgramInfoText(const char* program, int flags);
std::string LibraryInfoText(int flags);
std::string LicenseText(const char* program);

void PrintProgramInfo(const char* program, int flags);
void PrintLibraryInfo(int flags);
// Program and library information unless -version is in the vector.
void PrintBanner(int argc, char** argv, qbopt::OptionTable table, const char* program);
// The -version output: through the help callback to the standard output.
void PrintVersion(const char* program);

}  // namespace qbcmd
