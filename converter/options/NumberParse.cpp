// Number and time conversions of option arguments.
#include "options/NumberParse.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
}

#include "options/ParseContext.h"

namespace qbopt {

namespace {

std::string VFormat(const char* fmt, va_list ap) {
    char buf[1024];
    // Text longer than 1023 characters is cut off by vsnprintf.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    return buf;
}

}  // namespace

std::string FormatMessage(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormat(fmt, ap);
    va_end(ap);
    return s;
}

// Logs at `level`, records the failure in ctx when one is given, and returns `code`, so a caller
// can return the call's result directly.
int LogFail(ParseContext* ctx, int level, int code, const char* opt, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormat(fmt, ap);
    va_end(ap);
    av_log(nullptr, level, "%s", s.c_str());
    if (ctx) ctx->Fail(code, opt, s);
    return code;
}

int ParseNumber(ParseContext* ctx, const char* opt, const char* text, uint32_t kind, double min,
                double max, double* out) {
    char* tail = nullptr;
    // av_strtod also accepts SI suffixes, so "1.5k" gives 1500. Input that consumes nothing, or
    // leaves a tail such as "12x", fails.
    const double d = av_strtod(text, &tail);
    const int bad = AVERROR(EINVAL);
    if (tail == text || *tail)
        return LogFail(ctx, AV_LOG_FATAL, bad, opt, "Expected number for %s but found: %s\n", opt,
                       text);
    // The bounds are inclusive and are checked before the integer rules.
    if (d < min || d > max)
        return LogFail(ctx, AV_LOG_FATAL, bad, opt,
                       "The value for %s was %s which is not within %f - %f\n", opt, text, min,
                       max);
    // For OPT_INT32, "3.5" is refused as a fraction, and 3000000000 is refused as outside the
    // int32 range.
    if (kind == OPT_INT32 && (d != std::trunc(d) || d < INT32_MIN || d > INT32_MAX))
        return LogFail(ctx, AV_LOG_FATAL, bad, opt, "Expected int for %s but found %s\n", opt,
                       text);
    // 2^63 itself is not an int64.
    if (kind == OPT_INT64 &&
        (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0))
        return LogFail(ctx, AV_LOG_FATAL, bad, opt, "Expected int64 for %s but found %s\n", opt,
                       text);
    *out = d;
    return 0;
}

int ParseTime(ParseContext* ctx, const char* opt, const char* text, bool isDuration, int64_t* out) {
    int64_t us = 0;
    // The result is in microseconds. As a duration "1:30" means MM:SS and gives 90000000; without
    // isDuration the text is read as a date.
    if (av_parse_time(&us, text, isDuration ? 1 : 0) < 0)
        return LogFail(ctx, AV_LOG_FATAL, AVERROR(EINVAL), opt,
                       "Invalid %s specification for %s: %s\n", isDuration ? "duration" : "date",
                       opt, text);
    *out = us;
    return 0;
}

}  // namespace qbopt
