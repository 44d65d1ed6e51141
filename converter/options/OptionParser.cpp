// Table-driven parser of argument vectors shared by the three tools.
#include "options/OptionParser.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "options/FileOptions.h"
#include "options/NumberParse.h"

namespace qbopt {

// Compares only the part of `opt` before its first ':', so "b:a" finds the row "b" and not "bsf".
// Rows with a null name are skipped, and the first matching row in table order wins.
const OptionRow* FindRow(OptionTable table, const char* opt) {
    const char* colon = std::strchr(opt, ':');
    const size_t len = colon ? static_cast<size_t>(colon - opt) : std::strlen(opt);
    for (const OptionRow& row : table)
        if (row.name && std::strlen(row.name) == len && std::strncmp(row.name, opt, len) == 0)
            return &row;
    return nullptr;
}

namespace {

// A table row named "default" takes every option word that is unknown and does not begin with "no"
// (see ParseOption).
const OptionRow* FindDefaultRow(OptionTable table) { return FindRow(table, "default"); }

// Base address of a row's value, or null when the tool gave none.
char* Destination(ParseContext& ctx, const OptionRow& row) {
    // File and per-stream offsets need ctx.fileOptions, and instance offsets need ctx.instance. If
    // that base is unset, the result is null. A row with no offset flag gives its absolute
    // address, which is null for handler-only rows.
    if (row.flags & (OPT_FILE_OFFSET | OPT_PER_STREAM))
        return ctx.fileOptions ? reinterpret_cast<char*>(ctx.fileOptions) + row.offset : nullptr;
    if (row.flags & OPT_INSTANCE_OFFSET)
        return ctx.instance ? static_cast<char*>(ctx.instance) + row.offset : nullptr;
    return static_cast<char*>(row.address);
}

int StoreValue(ParseContext& ctx, const OptionRow& row, const char* opt, const char* arg,
               bool negated) {
    char* dst = Destination(ctx, row);
    if (!dst)
        return LogFail(&ctx, AV_LOG_ERROR, AVERROR(EINVAL), opt,
                       "Option '%s' has nowhere to be stored\n", opt);

    // `text` and `number` start at the same address, and the row's flags decide which one is
    // written. For a per-stream row, both are pointed into a newly added entry instead.
    std::string* text = reinterpret_cast<std::string*>(dst);
    void* number = dst;
    if (row.flags & OPT_PER_STREAM) {
        const char* colon = std::strchr(opt, ':');
        // Each use of the option appends an entry whose specifier is the text after the first ':'
        // ("b:v" gives "v", a plain "b" gives ""). Match returns the last matching entry, so later
        // occurrences override earlier ones.
        SpecifiedValue& v = reinterpret_cast<PerStreamList*>(dst)->Add(colon ? colon + 1 : "");
        text = &v.text;
        number = &v.number;
    }

    const uint32_t f = row.flags;
    double d = 0;
    int ret = 0;
    // The first flag that is set picks the stored type, in this order: text, switch, int32, int64,
    // duration, float32, float64.
    if (f & OPT_TEXT) {
        *text = arg;
    } else if (f & OPT_SWITCH) {
        *static_cast<int32_t*>(number) = negated ? 0 : 1;
    } else if (f & OPT_INT32) {
        // The range check happens inside ParseNumber. For example, "3000000000" is rejected there
        // as a fatal error before the narrowing cast can run.
        if ((ret = ParseNumber(&ctx, opt, arg, OPT_INT64, INT32_MIN, INT32_MAX, &d)) < 0)
            return ret;
        *static_cast<int32_t*>(number) = static_cast<int32_t>(d);
    } else if (f & OPT_INT64) {
        if ((ret = ParseNumber(&ctx, opt, arg, OPT_INT64, -9223372036854775808.0,
                               9223372036854775808.0, &d)) < 0)
            return ret;
        *static_cast<int64_t*>(number) = static_cast<int64_t>(d);
    } else if (f & OPT_DURATION) {
        int64_t us = 0;
        if ((ret = ParseTime(&ctx, opt, arg, true, &us)) < 0) return ret;
        *static_cast<int64_t*>(number) = us;
    } else if (f & OPT_FLOAT32) {
        // With infinite bounds, only text that ParseNumber cannot read makes this fail.
        if ((ret = ParseNumber(&ctx, opt, arg, OPT_FLOAT32, -INFINITY, INFINITY, &d)) < 0)
            return ret;
        *static_cast<float*>(number) = static_cast<float>(d);
    } else if (f & OPT_FLOAT64) {
        if ((ret = ParseNumber(&ctx, opt, arg, OPT_FLOAT64, -INFINITY, INFINITY, &d)) < 0)
            return ret;
        *static_cast<double*>(number) = d;
    }
    return 0;
}

}  // namespace

int ParseOption(ParseContext& ctx, const char* opt, const char* arg) {
    const OptionRow* row = FindRow(ctx.table, opt);
    bool negated = false;
    // This branch runs only when the whole word is unknown. "nostats" is looked up as "stats" and
    // is accepted only if that row is a switch. Any other unknown "no..." word is an error and
    // never reaches the default row.
    if (!row && opt[0] == 'n' && opt[1] == 'o') {
        row = FindRow(ctx.table, opt + 2);
        if (row && (row->flags & OPT_SWITCH))
            negated = true;
        else
            return LogFail(&ctx, AV_LOG_ERROR, AVERROR(EINVAL), opt, "Unrecognized option '%s'\n",
                           opt);
    } else if (!row) {
        row = FindDefaultRow(ctx.table);
        if (!row)
            return LogFail(&ctx, AV_LOG_ERROR, AVERROR(EINVAL), opt, "Unrecognized option '%s'\n",
                           opt);
    }

    // `arg` is null when the option is the last word of argv.
    if (row->TakesArg() && !arg)
        return LogFail(&ctx, AV_LOG_ERROR, AVERROR(EINVAL), opt,
                       "Missing argument for option '%s'\n", opt);

    if (row->HasValue()) {
        // The name without "no" is passed on, so a per-stream switch takes its specifier from the
        // real option name.
        int ret = StoreValue(ctx, *row, negated ? opt + 2 : opt, arg, negated);
        if (ret < 0) return ret;
    } else if (row->handler) {
        int ret = row->handler(ctx, opt, arg);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Failed to set value '%s' for option '%s'\n",
                   arg ? arg : "", opt);
            // Fail keeps only the first failure. If the handler already recorded one, that message
            // is kept instead of this generic one.
            ctx.Fail(
                ret, opt,
                FormatMessage("Failed to set value '%s' for option '%s'", arg ? arg : "", opt));
            return ret;
        }
    }
    // This runs only after a successful store or handler call.
    if ((row->flags & OPT_THEN_EXIT) && ctx.onThenExit) ctx.onThenExit(ctx);
    // The result tells ParseArguments whether to skip the next word. A row without OPT_TAKES_ARG
    // returns 0 even when a word follows it.
    return row->TakesArg() ? 1 : 0;
}

int ParseArguments(ParseContext& ctx, int argc, char** argv) {
    bool optionsEnded = false;
    // argv[0] is skipped.
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!a) continue;
        // A lone "-" is not an option, so it goes to onFileName. After "--", every word goes
        // there, including words that start with '-'.
        if (!optionsEnded && a[0] == '-' && a[1]) {
            if (a[1] == '-' && a[2] == 0) {
                optionsEnded = true;
                continue;
            }
            // The next word is offered as the argument even if it starts with '-'. In "-i -x", if
            // "i" takes an argument, "-x" becomes that argument.
            int ret = ParseOption(ctx, a + 1, i + 1 < argc ? argv[i + 1] : nullptr);
            if (ret < 0) return ret;
            i += ret;
        } else if (ctx.onFileName) {
            int ret = ctx.onFileName(ctx, a);
            if (ret < 0)
                return ctx.Fail(ret, a, FormatMessage("Could not use the file name '%s'", a));
        }
    }
    return 0;
}

}  // namespace qbopt
