// Early scan of an argument vector for the log level and the report.
#include "commandline/ArgScan.h"

#include <cstdlib>
#include <cstring>

#include "commandline/LogLevel.h"
#include "commandline/ReportFile.h"
#include "options/OptionParser.h"

namespace qbcmd {

// Returns the first matching index from argv[1] on. Non-dash arguments are skipped, and "-noX"
// falls back to row X. A word matches either through the row it resolves to or, when no row knows
// it, by its literal text.
int LocateOption(int argc, char** argv, qbopt::OptionTable table, const char* name) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!a || a[0] != '-') continue;
        const char* word = a + 1;
        const qbopt::OptionRow* row = qbopt::FindRow(table, word);
        if (!row && word[0] == 'n' && word[1] == 'o') row = qbopt::FindRow(table, word + 2);
        if ((row && std::strcmp(row->name, name) == 0) || (!row && std::strcmp(word, name) == 0))
            return i;
        // Skipping a taking row's value means "-metadata -v" does not count as -v when metadata
        // takes an argument.
        if (row && row->TakesArg()) i++;
    }
    return 0;
}

// -loglevel wins over -v. The level is the following argument and is ignored when that is missing.
void ScanLogOptions(int argc, char** argv, qbopt::OptionTable table, const char* program) {
    int idx = LocateOption(argc, argv, table, "loglevel");
    if (!idx) idx = LocateOption(argc, argv, table, "v");
    if (idx && idx + 1 < argc && argv[idx + 1]) ApplyLogLevel(argv[idx + 1]);

    if (LocateOption(argc, argv, table, "report") || std::getenv("FFREPORT")) OpenReport(program);
    // This is checked separately, so a report opened earlier still gets the command line.
    if (ReportIsOpen()) WriteReportCommandLine(argc, argv);
}

}  // namespace qbcmd
