// Joins two filters of a graph through a user's filter chain ("in" to "out"),
// or directly when the chain is empty.
#pragma once

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace qbconv {

// 0 or a negative FFmpeg error.
int LinkThroughChain(AVFilterGraph* graph, const std::string& chain, AVFilterContext* from,
                     AVFilterContext* to);

}  // namespace qbconv
