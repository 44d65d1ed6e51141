// Early scan of an argument vector for the log level and the report, before
// the real parse.
#pragma once

#include "options/OptionRow.h"

namespace qbcmd {

// Index of the argument "-<name>" (also "-no<name>" for a switch row), with
// the arguments of rows that take one skipped; 0 when absent.
int LocateOption(int argc, char** argv, qbopt::OptionTable table, const char* name);

// Applies -loglevel (or -v), opens the report when -report is given or
// FFREPORT is set, and writes the command line to it.
void ScanLogOptions(int argc, char** argv, qbopt::OptionTable table, const char* program);

}  // namespace qbcmd
