// Help output: table sections by grouping bits, and the option classes.
#pragma once

#include <cstdint>
#include <string>

#include "options/OptionRow.h"

struct AVClass;

namespace qbcmd {

// Rows whose flags masked by `mask` equal `value`, as "-%-17s  %s\n" lines
// under `title`; empty when no row falls in the section.
std::string HelpSection(qbopt::OptionTable table, const char* title, uint32_t mask, uint32_t value);
// The eight sections of a transcoder's help, in order.
std::string TranscoderHelpSections(qbopt::OptionTable table);
// av_opt_show2 of `cls` and, depth first, of its child classes.
void PrintClassHelp(const AVClass* cls, int flags);

}  // namespace qbcmd
