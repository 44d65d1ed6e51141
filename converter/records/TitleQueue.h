// The run's copy of the caller's DVD title records, taken one by one by the
// title inputs it opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "IFOInfo.h"

namespace qbconv {

// Owned by the converter object; filled before a run and taken by the input
// opening, on the conversion thread only.
struct TitleQueue {
    std::vector<IFOInfo> title_options;
    bool titles_given = false;
    int32_t next_title = 0;

    // The title record the next DVD title input takes: the caller's records
    // in turn, then defaults once they are used up.
    IFOInfo TakeNextTitle() {
        const int32_t i = next_title++;
        if (i >= 0 && static_cast<size_t>(i) < title_options.size())
            return title_options[static_cast<size_t>(i)];
        return IFOInfo();
    }
};

}  // namespace qbconv
