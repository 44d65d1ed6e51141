// A command for the video filter graphs typed after the key 'c' or 'C':
// "<target> <time> <command> [<argument>]".
#pragma once

#include <string>

namespace qbconv {

struct FilterCommand {
    std::string target;
    double time = 0.0;  // below 0: now; else queued for that time
    std::string command;
    std::string argument;     // empty when not given
    bool allFilters = false;  // 'C': every matching filter; 'c': the first
};

}  // namespace qbconv
