// Help output: table sections by grouping bits, and the option classes.
#include "commandline/HelpText.h"

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace qbcmd {

using namespace qbopt;

// Rows with a null name are skipped. The title is added only before the first matching row, so an
// empty section adds nothing. A name is padded to 17 columns and cut at 63 characters.
std::string HelpSection(OptionTable table, const char* title, uint32_t mask, uint32_t value) {
    std::string s;
    bool first = true;
    for (const OptionRow& row : table) {
        if (!row.name || (row.flags & mask) != value) continue;
        if (first) {
            s += title;
            first = false;
        }
        char name[64];
        if (row.TakesArg())
            std::snprintf(name, sizeof(name), "%s %s", row.name, row.argName ? row.argName : "");
        else
            std::snprintf(name, sizeof(name), "%s", row.name);
        char line[512];
        std::snprintf(line, sizeof(line), "-%-17s  %s\n", name, row.help ? row.help : "");
        s += line;
    }
    return s;
}

// Each mask says which bits must match exactly. Main and Advanced require no other grouping bit.
// Video/Audio ignore the subtitle bit but exclude capture rows. Subtitle ignores the advanced,
// video and audio bits. Capture takes every capture row. So a row with OPT_VIDEO|OPT_SUBTITLE
// appears under both Video and Subtitle.
std::string TranscoderHelpSections(OptionTable table) {
    const uint32_t all = OPT_ADVANCED | OPT_VIDEO | OPT_AUDIO | OPT_SUBTITLE | OPT_CAPTURE;
    const uint32_t av = OPT_ADVANCED | OPT_VIDEO | OPT_AUDIO | OPT_CAPTURE;
    std::string s;
    s += HelpSection(table, "Main options:\n", all, 0);
    s += HelpSection(table, "\nAdvanced options:\n", all, OPT_ADVANCED);
    s += HelpSection(table, "\nVideo options:\n", av, OPT_VIDEO);
    s += HelpSection(table, "\nAdvanced Video options:\n", av, OPT_VIDEO | OPT_ADVANCED);
    s += HelpSection(table, "\nAudio options:\n", av, OPT_AUDIO);
    s += HelpSection(table, "\nAdvanced Audio options:\n", av, OPT_AUDIO | OPT_ADVANCED);
    s += HelpSection(table, "\nSubtitle options:\n", OPT_SUBTITLE | OPT_CAPTURE, OPT_SUBTITLE);
    s += HelpSection(table, "\nAudio/Video grab options:\n", OPT_CAPTURE, OPT_CAPTURE);
    return s;
}

// Null returns at once. Otherwise it shows options having `flags`, rejecting none, then recurses
// into each child class depth first.
void PrintClassHelp(const AVClass* cls, int flags) {
    if (!cls) return;
    const AVClass* c = cls;
    av_opt_show2(&c, nullptr, flags, 0);
    av_log(nullptr, AV_LOG_INFO, "\n");
    void* it = nullptr;
    while (const AVClass* child = av_opt_child_class_iterate(cls, &it))
        PrintClassHelp(child, flags);
}

}  // namespace qbcmd
