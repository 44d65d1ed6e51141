// Whole-file reader and the file-name error report.
#pragma once

#include <string>

namespace qbcmd {

// Reads `path` into `out` (with a terminating 0 byte past its size).
// 0, or a negative error code after an error message.
int ReadWholeFile(const char* path, std::string& out);
// Logs "<file>: <error text>" at error level.
void ReportFileError(const char* filename, int err);

}  // namespace qbcmd
