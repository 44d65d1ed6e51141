// The report file: one per process, named after the program and the local
// date and time, receiving every log message after it is opened.
#pragma once

#include <string>

namespace qbcmd {

// "<program>-YYYYMMDD-HHMMSS.log" for the local time `t`.
std::string ReportFileName(const char* program, long long t);

// Opens the report in the current folder unless it is open already, and
// makes the report callback FFmpeg's log callback. 0, or a negative error
// after "Failed to open report".
int OpenReport(const char* program);
bool ReportIsOpen();
// Name of the open report, empty when none.
std::string ReportPath();
// Writes "Command line:" and the quoted arguments to the open report.
void WriteReportCommandLine(int argc, char** argv);
// An argument as the report writes it: bare when made only of safe
// characters, else in double quotes with \ " $ ` escaped and other bytes
// outside 32..126 as \xNN.
std::string QuoteReportArgument(const char* arg);
// Closes the report and gives the callback from before it back.
void CloseReport();

}  // namespace qbcmd
