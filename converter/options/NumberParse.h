// Number and time conversions of option arguments. A malformed or out of
// range value is a fatal error: it is logged, recorded in the context and
// returned as a negative code; the output is left untouched.
#pragma once

#include <cstdint>
#include <string>

#include "options/OptionRow.h"

namespace qbopt {

struct ParseContext;

// kind: OPT_INT32, OPT_INT64, OPT_FLOAT32 or OPT_FLOAT64. `ctx` may be null.
int ParseNumber(ParseContext* ctx, const char* opt, const char* text, uint32_t kind, double min,
                double max, double* out);
// Duration or date in microseconds (av_parse_time).
int ParseTime(ParseContext* ctx, const char* opt, const char* text, bool isDuration, int64_t* out);

// Formats an FFmpeg log message the way av_log would.
[[gnu::format(printf, 1, 2)]] std::string FormatMessage(const char* fmt, ...);
// Logs at `level` and records the text as the context's failure.
[[gnu::format(printf, 5, 6)]] int LogFail(ParseContext* ctx, int level, int code, const char* opt,
                                          const char* fmt, ...);

}  // namespace qbopt
