// The option rows every tool's table starts with (licence, help, version,
// listings, log level, debug, report, max_alloc) and the timelimit row,
// with their handlers.
#pragma once

#include <vector>

#include "options/OptionRow.h"

namespace qbcmd {

// Appends the 18 shared rows; the help rows ("h", "?", "help", "-help")
// call the tool's own `help` handler.
void AppendSharedRows(std::vector<qbopt::OptionRow>& rows, qbopt::OptionHandler help);
// The "timelimit" row, which the transcoders place among their own rows.
qbopt::OptionRow TimeLimitRow();

// Handlers, for tools that place them in rows of their own.
int HandleLicense(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleVersion(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleLogLevel(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleDebug(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleReport(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleMaxAlloc(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleTimeLimit(qbopt::ParseContext& ctx, const char* opt, const char* arg);
// The catch-all row "default": the generic option routine on ctx.optionSets.
int HandleGenericOption(qbopt::ParseContext& ctx, const char* opt, const char* arg);

}  // namespace qbcmd
