// Table-driven parser of argument vectors shared by the three tools.
#pragma once

#include "options/OptionRow.h"
#include "options/ParseContext.h"

namespace qbopt {

// The row whose name equals `opt` up to its first ':', or null.
const OptionRow* FindRow(OptionTable table, const char* opt);

// Parses one option word (without its "-") with its possible argument
// `arg` (null when none follows). Returns 1 when `arg` was consumed, 0 when
// not, negative on error (logged and recorded in ctx.failure).
int ParseOption(ParseContext& ctx, const char* opt, const char* arg);

// Parses argv[1..argc-1]: options through the table, every other argument
// (also "-" and all after "--") through ctx.onFileName. Stops at the first
// error and returns it; 0 when all arguments were used.
int ParseArguments(ParseContext& ctx, int argc, char** argv);

}  // namespace qbopt
