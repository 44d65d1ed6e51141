// Handlers of the converter's own option rows.
#pragma once

#include "options/ParseContext.h"

namespace qbconv {

// Logs the converter's usage text at info level.
void PrintConverterUsage();
// The tool description the shared utilities get from the converter.
const qbopt::ToolInfo& ConverterToolInfo();

// Each handler takes the parse context, the option word as written and its argument, and returns 0
// on success or a negative code on failure; all but HandleHelp return 0 without acting when the
// context carries no converter state.
int HandleHelp(qbopt::ParseContext& ctx, const char* opt, const char* arg);
// Opens an input through the object's transcode stage with the file options gathered so far.
int HandleInput(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleFileOption(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleTimestamp(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleFramesAlias(qbopt::ParseContext& ctx, const char* opt, const char* arg);
// Sets video_sync from cfr, vfr or passthrough, or from a number while it is still automatic.
int HandleVideoSync(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleAttach(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleCropRemoved(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandlePadRemoved(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleCodecAlias(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandlePass(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandlePassLogFile(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleVstats(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleVstatsFile(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleVideoFilters(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleTypedAlias(qbopt::ParseContext& ctx, const char* opt, const char* arg);
// Parses index:value into the current file's stream id map.
int HandleStreamId(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleBitrate(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleAudioQuality(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleDeprecatedGrab(qbopt::ParseContext& ctx, const char* opt, const char* arg);
int HandleConverterGeneric(qbopt::ParseContext& ctx, const char* opt, const char* arg);

}  // namespace qbconv
