// The steps of a transcoder run, shared by the converter and the
// global-state transcoder: the log options and quiet flag, the parse, the
// file checks, the transcode and the benchmark line.
#pragma once

#include <memory>

#include "commandline/LogCallback.h"
#include "options/ParseContext.h"

namespace qbconv {

struct ConverterState;
class TranscodeStage;

// Scans the log options of the vector and takes a leading "-d" off it: a
// quiet run whose log goes to `silent` while `quiet` lives.
void TakeLogOptions(ConverterState& conv, const qbopt::OptionTable& table,
                    const qbopt::ToolInfo& toolInfo, qbcmd::LogCallback silent, int& argc,
                    char**& argv, std::unique_ptr<qbcmd::QuietLogScope>& quiet);

// Usage or a fatal message when files are missing, else the set-up and the
// loop; records any failure in conv.run_result.
void CheckFilesAndTranscode(ConverterState& conv, TranscodeStage& stage);

// Parses the vector with the tool's table (plain arguments open outputs) and,
// when that succeeds, goes on with CheckFilesAndTranscode; any failure is
// recorded in conv.run_result.
void ParseAndTranscode(ConverterState& conv, TranscodeStage& stage, const qbopt::OptionTable& table,
                       qbopt::FileOptions& fileOptions, const qbopt::ToolInfo& toolInfo,
                       void (*onThenExit)(qbopt::ParseContext&), int argc, char** argv);

// The parser's file-name routine: a plain argument opens an output through
// the stage of the ConverterState in ctx.tool.
int OpenOutputFromParse(qbopt::ParseContext& ctx, const char* name);

}  // namespace qbconv
