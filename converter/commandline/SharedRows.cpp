// The option rows shared by every tool's table, with their handlers.
#include "commandline/SharedRows.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "commandline/Listings.h"
#include "commandline/LogLevel.h"
#include "commandline/ProgramInfo.h"
#include "commandline/ReportFile.h"
#include "options/NumberParse.h"
#include "options/OptionSets.h"
#include "options/ParseContext.h"

namespace qbcmd {

using namespace qbopt;

namespace {

const char* Program(const ParseContext& ctx) {
    // Falls back to "qbconvert" when the context has no toolInfo.
    return ctx.toolInfo ? ctx.toolInfo->programName : "qbconvert";
}
bool InLibraryHost(const ParseContext& ctx) { return ctx.toolInfo && ctx.toolInfo->libraryHost; }

// Refuses options that change limits for the whole process when toolInfo marks a library host. The
// failure is logged and recorded through LogFail with ENOSYS.
int RefuseInHost(ParseContext& ctx, const char* opt) {
    return LogFail(
        &ctx, AV_LOG_ERROR, AVERROR(ENOSYS), opt,
        "Option '%s' limits the whole process and is not available inside a host program\n", opt);
}

// Writes the listing straight to the standard output and flushes, so the log level and log
// callback have no effect on it.
int Print(std::string (*listing)()) {
    std::string s = listing();
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

int HandleFormats(ParseContext&, const char*, const char*) { return Print(FormatsListing); }
int HandleCodecs(ParseContext&, const char*, const char*) { return Print(CodecsListing); }
int HandleBsfs(ParseContext&, const char*, const char*) { return Print(BitstreamFiltersListing); }
int HandleProtocols(ParseContext&, const char*, const char*) { return Print(ProtocolsListing); }
int HandleFilters(ParseContext&, const char*, const char*) { return Print(FiltersListing); }
int HandlePixFmts(ParseContext&, const char*, const char*) { return Print(PixelFormatsListing); }
int HandleSampleFmts(ParseContext&, const char*, const char*) {
    return Print(SampleFormatsListing);
}

}  // namespace

int HandleLicense(ParseContext& ctx, const char*, const char*) {
    std::fputs(LicenseText(Program(ctx)).c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

int HandleVersion(ParseContext& ctx, const char*, const char*) {
    PrintVersion(Program(ctx));
    return 0;
}

int HandleLogLevel(ParseContext& ctx, const char* opt, const char* arg) {
    int ret = ApplyLogLevel(arg);
    // ApplyLogLevel has already logged the valid names at fatal level; Fail also records the error
    // against the option.
    if (ret < 0) ctx.Fail(ret, opt, FormatMessage("Invalid loglevel \"%s\"", arg));
    return ret;
}

int HandleDebug(ParseContext& ctx, const char* opt, const char* arg) {
    // Raises the log level to debug, then passes the flags to the generic option sets. Without
    // option sets only the level changes.
    av_log_set_level(AV_LOG_DEBUG);
    return ctx.optionSets ? ctx.optionSets->SetGeneric(opt, arg) : 0;
}

int HandleReport(ParseContext& ctx, const char* opt, const char*) {
    int ret = OpenReport(Program(ctx));
    // OpenReport has already logged the file name and the errno text.
    if (ret < 0) ctx.Fail(ret, opt, "Failed to open report");
    return ret;
}

int HandleMaxAlloc(ParseContext& ctx, const char* opt, const char* arg) {
    if (InLibraryHost(ctx)) return RefuseInHost(ctx, opt);
    char* tail = nullptr;
    const long long max = std::strtoll(arg, &tail, 10);
    // Same check as the numeric loglevel path: no digits or trailing characters reject the value.
    // For example, "10M" is refused.
    if (*tail || tail == arg)
        return LogFail(&ctx, AV_LOG_FATAL, AVERROR(EINVAL), opt, "Invalid max_alloc \"%s\".\n",
                       arg);
    av_max_alloc(static_cast<size_t>(max));
    return 0;
}

int HandleTimeLimit(ParseContext& ctx, const char* opt, const char* arg) {
    if (InLibraryHost(ctx)) return RefuseInHost(ctx, opt);
    double lim = 0;
    // Accepts integers from 0 to INT32_MAX seconds, read into a double.
    int ret = ParseNumber(&ctx, opt, arg, OPT_INT64, 0, INT32_MAX, &lim);
    if (ret < 0) return ret;
    struct rlimit rl;
    rl.rlim_cur = static_cast<rlim_t>(lim);
    // The soft limit is lim and the hard limit one second more. Reaching the soft CPU limit sends
    // SIGXCPU, and the hard limit follows a CPU second later.
    rl.rlim_max = static_cast<rlim_t>(lim) + 1;
    // A failure is only reported through perror, and the option still returns success.
    if (setrlimit(RLIMIT_CPU, &rl)) std::perror("setrlimit");
    return 0;
}

int HandleGenericOption(ParseContext& ctx, const char* opt, const char* arg) {
    // Without option sets, every option reaching this catch-all is accepted and ignored.
    if (!ctx.optionSets) return 0;
    int ret = ctx.optionSets->SetGeneric(opt, arg);
    // AVERROR_OPTION_NOT_FOUND gets its own message calling the option unrecognized; any other
    // negative result gets a generic setting error.
    if (ret == AVERROR_OPTION_NOT_FOUND)
        ctx.Fail(ret, opt, FormatMessage("Unrecognized option '%s'", opt));
    else if (ret < 0)
        ctx.Fail(ret, opt, FormatMessage("Error setting option %s", opt));
    return ret;
}

// Appends 18 rows in a fixed order. The listing, help, licence and version rows carry
// OPT_THEN_EXIT, while loglevel, v, debug and max_alloc take an argument.
void AppendSharedRows(std::vector<OptionRow>& rows, OptionHandler help) {
    rows.push_back(OptionRow::Handler("L", OPT_THEN_EXIT, HandleLicense, "show license"));
    rows.push_back(OptionRow::Handler("h", OPT_THEN_EXIT, help, "show help"));
    rows.push_back(OptionRow::Handler("?", OPT_THEN_EXIT, help, "show help"));
    rows.push_back(OptionRow::Handler("help", OPT_THEN_EXIT, help, "show help"));
    rows.push_back(OptionRow::Handler("-help", OPT_THEN_EXIT, help, "show help"));
    rows.push_back(OptionRow::Handler("version", OPT_THEN_EXIT, HandleVersion, "show version"));
    rows.push_back(
        OptionRow::Handler("formats", OPT_THEN_EXIT, HandleFormats, "show available formats"));
    rows.push_back(
        OptionRow::Handler("codecs", OPT_THEN_EXIT, HandleCodecs, "show available codecs"));
    rows.push_back(
        OptionRow::Handler("bsfs", OPT_THEN_EXIT, HandleBsfs, "show available bit stream filters"));
    rows.push_back(OptionRow::Handler("protocols", OPT_THEN_EXIT, HandleProtocols,
                                      "show available protocols"));
    rows.push_back(
        OptionRow::Handler("filters", OPT_THEN_EXIT, HandleFilters, "show available filters"));
    rows.push_back(OptionRow::Handler("pix_fmts", OPT_THEN_EXIT, HandlePixFmts,
                                      "show available pixel formats"));
    rows.push_back(OptionRow::Handler("sample_fmts", OPT_THEN_EXIT, HandleSampleFmts,
                                      "show available audio sample formats"));
    rows.push_back(OptionRow::Handler("loglevel", OPT_TAKES_ARG, HandleLogLevel,
                                      "set libav* logging level", "loglevel"));
    rows.push_back(OptionRow::Handler("v", OPT_TAKES_ARG, HandleLogLevel,
                                      "set libav* logging level", "loglevel"));
    rows.push_back(
        OptionRow::Handler("debug", OPT_TAKES_ARG, HandleDebug, "set debug flags", "flags"));
    // Flags of 0: report takes no argument and does not end the run.
    rows.push_back(OptionRow::Handler("report", 0, HandleReport, "generate a report"));
    rows.push_back(OptionRow::Handler("max_alloc", OPT_TAKES_ARG, HandleMaxAlloc,
                                      "set maximum size of a single allocated block", "bytes"));
}

// Kept out of AppendSharedRows, so only tools that place this row accept timelimit.
OptionRow TimeLimitRow() {
    return OptionRow::Handler("timelimit", OPT_TAKES_ARG, HandleTimeLimit,
                              "set max runtime in seconds", "limit");
}

}  // namespace qbcmd
