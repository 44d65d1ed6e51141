// File checks, transcode and benchmark line of a run.
#include "core/RunSteps.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "commandline/ArgScan.h"
#include "core/ConverterHandlers.h"
#include "options/OptionParser.h"
#include "options/ParseContext.h"
#include "records/ConverterState.h"
#include "transcode/TranscodeStage.h"

namespace qbconv {

namespace {

// User CPU time in seconds, e.g. 2 s and 250000 µs give 2.25.
double UserSeconds(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec) + static_cast<double>(r.ru_utime.tv_usec) / 1e6;
}

}  // namespace

// argc and argv are references: the caller's vector is shifted when "-d" is taken. The log options
// are scanned before that shift, with "-d" still in place. The quiet log scope stays in force for
// as long as the caller keeps `quiet`.
void TakeLogOptions(ConverterState& conv, const qbopt::OptionTable& table,
                    const qbopt::ToolInfo& toolInfo, qbcmd::LogCallback silent, int& argc,
                    char**& argv, std::unique_ptr<qbcmd::QuietLogScope>& quiet) {
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    qbcmd::ScanLogOptions(argc, argv, table, toolInfo.programName);

    // "-d" right after the program name: quiet run, the rest parsed as if it were the program name.
    if (argc >= 2 && argv[1] && std::strcmp(argv[1], "-d") == 0) {
        conv.quiet = 1;
        quiet = std::make_unique<qbcmd::QuietLogScope>(silent);
        // After the shift, "-d" sits in argv[0], the slot the parser skips as the program name.
        // For example, "qbconvert -d -i a b" (argc 5) becomes argc 4 with argv "-d -i a b".
        argc--;
        argv++;
    }
}

// Outputs are checked before inputs. With no files at all, the usage text is printed and
// nothing_given is recorded. With inputs but no output, the run fails at the outputs step. Only
// after both checks pass does the stage transcode.
void CheckFilesAndTranscode(ConverterState& s, TranscodeStage& stage) {
    if (stage.OutputFileCount() == 0) {
        if (stage.InputFileCount() == 0) {
            PrintConverterUsage();
            av_log(nullptr, AV_LOG_WARNING,
                   "Use -h to get full help or, even better, run 'man %s'\n", "qbconvert");
            s.Fail(kStepOutputs, AVERROR(EINVAL), "", "No input and no output file given", false,
                   RunFailure::nothing_given);
        } else {
            s.FatalError(kStepOutputs, AVERROR(EINVAL), "",
                         "At least one output file must be specified\n");
        }
        return;
    }
    if (stage.InputFileCount() == 0) {
        s.FatalError(kStepInputs, AVERROR(EINVAL), "",
                     "At least one input file must be specified\n");
        return;
    }

    // The first sample is taken right before the transcode, so utime covers only the transcode.
    // maxrss is read from the later sample alone, as the process's peak.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    if (stage.Transcode(s) < 0) {
        // A generic failure is recorded only when the stage has not already recorded one, so a
        // more precise reason is kept.
        if (s.run_result.outcome != CONVERT_FAILED)
            s.Fail(kStepTranscode, AVERROR(EINVAL), "", "The transcode step failed");
        return;
    }
    if (s.options.benchmark) {
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::fprintf(stderr, "bench: utime=%0.3fs maxrss=%ikB\n",
                     UserSeconds(after) - UserSeconds(before), static_cast<int>(after.ru_maxrss));
    }
}

// Plain file names reach OpenOutputFromParse, which finds the converter through ctx.tool and opens
// outputs on conv.stage. The `stage` argument is used only by CheckFilesAndTranscode after a
// successful parse.
void ParseAndTranscode(ConverterState& conv, TranscodeStage& stage, const qbopt::OptionTable& table,
                       qbopt::FileOptions& fileOptions, const qbopt::ToolInfo& toolInfo,
                       void (*onThenExit)(qbopt::ParseContext&), int argc, char** argv) {
    qbopt::ParseContext ctx;
    ctx.table = table;
    ctx.fileOptions = &fileOptions;
    ctx.instance = &conv.options;
    ctx.tool = &conv;
    ctx.optionSets = &conv.option_sets;
    ctx.toolInfo = &toolInfo;
    ctx.onFileName = OpenOutputFromParse;
    ctx.onThenExit = onThenExit;
    if (qbopt::ParseArguments(ctx, argc, argv) < 0) {
        // As after the transcode, the parser's failure is copied into the run result only when
        // nothing was recorded during the parse.
        if (conv.run_result.outcome != CONVERT_FAILED)
            conv.Fail(kStepOptions, ctx.failure.code, ctx.failure.option, ctx.failure.message);
        return;
    }
    CheckFilesAndTranscode(conv, stage);
}

int OpenOutputFromParse(qbopt::ParseContext& ctx, const char* name) {
    ConverterState* c = static_cast<ConverterState*>(ctx.tool);
    // Without a converter, stage or file options, the name is accepted as success and nothing is
    // opened.
    if (!c || !c->stage || !ctx.fileOptions) return 0;
    return c->stage->OpenOutput(*c, ctx, *ctx.fileOptions, name);
}

}  // namespace qbconv
