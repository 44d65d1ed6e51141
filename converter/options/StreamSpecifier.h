// Stream specifiers ("", "3", "a", "v:1", "p:1", "p:1:0") and their matching.
#pragma once

struct AVFormatContext;
struct AVStream;

namespace qbcmd {

// 1 when `spec` selects `st` of `fmt`, 0 when not, AVERROR(EINVAL) when the
// specifier is invalid (logged for `fmt`).
int MatchStreamSpecifier(AVFormatContext* fmt, AVStream* st, const char* spec);

}  // namespace qbcmd
