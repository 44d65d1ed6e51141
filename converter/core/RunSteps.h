// The steps of a transcoder run after the parse, shared by the converter
// and the global-state transcoder: the file checks, the transcode and the
// benchmark line.
#pragma once

namespace qbopt {
struct ParseContext;
}

namespace qbconv {

struct ConverterState;
class TranscodeStage;

// Usage or a fatal message when files are missing, else the set-up and the
// loop; records any failure in conv.run_result.
void CheckFilesAndTranscode(ConverterState& conv, TranscodeStage& stage);

// The parser's file-name routine: a plain argument opens an output through
// the stage of the ConverterState in ctx.tool.
int OpenOutputFromParse(qbopt::ParseContext& ctx, const char* name);

}  // namespace qbconv
