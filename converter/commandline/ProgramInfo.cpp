// Program and library information and the licence note.
#include "commandline/ProgramInfo.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libpostproc/postprocess.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "commandline/ArgScan.h"
#include "commandline/LogCallback.h"

namespace qbcmd {

namespace {

// Pairs the version numbers compiled in from each library's headers with that library's own
// runtime functions, so both can be printed side by side.
struct LibraryEntry {
    const char* name;
    int major, minor, micro;  // built against
    unsigned (*version)();
    const char* (*configuration)();
};

const LibraryEntry kLibraries[] = {
    {"avutil", LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR, LIBAVUTIL_VERSION_MICRO,
     avutil_version, avutil_configuration},
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, LIBAVCODEC_VERSION_MINOR, LIBAVCODEC_VERSION_MICRO,
     avcodec_version, avcodec_configuration},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, LIBAVFORMAT_VERSION_MINOR, LIBAVFORMAT_VERSION_MICRO,
     avformat_version, avformat_configuration},
    {"avdevice", LIBAVDEVICE_VERSION_MAJOR, LIBAVDEVICE_VERSION_MINOR, LIBAVDEVICE_VERSION_MICRO,
     avdevice_version, avdevice_configuration},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR, LIBAVFILTER_VERSION_MINOR, LIBAVFILTER_VERSION_MICRO,
     avfilter_version, avfilter_configuration},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, LIBSWSCALE_VERSION_MINOR, LIBSWSCALE_VERSION_MICRO,
     swscale_version, swscale_configuration},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, LIBSWRESAMPLE_VERSION_MINOR,
     LIBSWRESAMPLE_VERSION_MICRO, swresample_version, swresample_configuration},
    {"postproc", LIBPOSTPROC_VERSION_MAJOR, LIBPOSTPROC_VERSION_MINOR, LIBPOSTPROC_VERSION_MICRO,
     postproc_version, postproc_configuration},
};

// A mismatch is worth saying once per process.
std::atomic<bool> g_mismatchReported{false};

// The format attribute lets the compiler check the arguments against fmt for this printf-style
// helper.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    // Output longer than 2047 characters is cut to fit the buffer, and vsnprintf still ends it
    // with a null.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

}  // namespace

// avutil's configure string stands as the program's own, and each library's string is compared
// with it.
const char* ProgramConfiguration() { return avutil_configuration(); }

std::string ProgramInfoText(const char* program, int flags) {
    const char* indent = (flags & INFO_INDENT) ? "  " : "";
    std::string s = Printf("%s version N-36900-g24860a9", program);
    // INFO_COPYRIGHT only extends the first line. The build line uses the compiler's __DATE__ and
    // __TIME__ for this file.
    if (flags & INFO_COPYRIGHT) s += " Copyright (c) 2000-2012 the Quillbox developers";
    s += "\n";
    s += Printf("%sbuilt on %s %s with %s %s\n%sconfiguration: %s\n", indent, __DATE__, __TIME__,
#if defined(__clang__)
                "clang", __clang_version__,
#else
                "gcc", __VERSION__,
#endif
                indent, ProgramConfiguration());
    return s;
}

std::string LibraryInfoText(int flags) {
    const char* indent = (flags & INFO_INDENT) ? "  " : "";
    std::string s;
    for (const LibraryEntry& lib : kLibraries) {
        if (flags & INFO_VERSION) {
            // The runtime version packs major<<16 | minor<<8 | micro. For example, 0x360164 prints
            // as "54.  1.100" next to the header numbers.
            const unsigned v = lib.version();
            s += Printf("%slib%-11s %2d.%3d.%3d / %2u.%3u.%3u\n", indent, lib.name, lib.major,
                        lib.minor, lib.micro, v >> 16, (v >> 8) & 0xff, v & 0xff);
        }
        if (flags & INFO_CONFIG) {
            const char* cfg = lib.configuration();
            // Only libraries whose configure string differs from avutil's are listed. The avutil
            // entry itself compares against the same function.
            if (std::strcmp(cfg, ProgramConfiguration()) != 0) {
                // exchange lets exactly one call in the process, even across threads, add the
                // warning header. Later calls list the mismatching libraries without it.
                if (!g_mismatchReported.exchange(true))
                    s += Printf("%sWARNING: library configuration mismatch\n", indent);
                s += Printf("%s%-11s configuration: %s\n", indent, lib.name, cfg);
            }
        }
    }
    return s;
}

std::string LicenseText(const char* program) {
    return Printf(
        "This version of %s has nonfree parts compiled in.\nTherefore it is not legally "
        "redistributable.\n",
        program);
}

void PrintProgramInfo(const char* program, int flags) {
    // The text is passed through "%s", so percent signs in program names or configure strings are
    // not read as format directives.
    av_log(nullptr, AV_LOG_INFO, "%s", ProgramInfoText(program, flags).c_str());
}

void PrintLibraryInfo(int flags) {
    std::string s = LibraryInfoText(flags);
    // The text is empty when flags hold neither INFO_VERSION nor INFO_CONFIG, or when no
    // configuration differs; nothing is logged then.
    if (!s.empty()) av_log(nullptr, AV_LOG_INFO, "%s", s.c_str());
}

void PrintBanner(int argc, char** argv, qbopt::OptionTable table, const char* program) {
    // With -version in the vector the banner is skipped, since HandleVersion prints the same
    // information.
    if (LocateOption(argc, argv, table, "version")) return;
    PrintProgramInfo(program, INFO_INDENT | INFO_COPYRIGHT);
    // Two separate passes mean all configuration mismatch lines come before all version lines.
    PrintLibraryInfo(INFO_INDENT | INFO_CONFIG);
    PrintLibraryInfo(INFO_INDENT | INFO_VERSION);
}

void PrintVersion(const char* program) {
    // For the length of the call, every message goes to the standard output through
    // HelpLogCallback whatever its level. The earlier callback comes back at scope end.
    ScopedLogCallback help(HelpLogCallback);
    PrintProgramInfo(program, 0);
    PrintLibraryInfo(INFO_VERSION);
}

}  // namespace qbcmd
