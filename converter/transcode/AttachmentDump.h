// Writing an input attachment stream's bytes to a file (dump_attachment).
#pragma once

#include <string>

struct AVFormatContext;
struct AVStream;

namespace qbconv {

struct ConverterState;

// Writes the stream's extradata to `filename`, or, when that is empty, to
// the plain base name of its "filename" tag in the working folder.
// 0, or negative after a recorded failure.
int DumpAttachment(ConverterState& conv, AVFormatContext* fmt, int fileIndex, AVStream* st,
                   const std::string& filename);

}  // namespace qbconv
