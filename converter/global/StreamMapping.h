// The global-state transcoder's report after the set-up: every output's
// description, then the "Stream mapping:" block, then a failure's text.
#pragma once

#include <string>
#include <vector>

namespace qbconv {
struct ConverterState;
struct TranscodeLists;
}  // namespace qbconv

namespace qbglobal {

// One line per output stream, each ending in "\n".
std::vector<std::string> StreamMappingLines(const qbconv::TranscodeLists& lists);

// The report for a set-up that ended with `result`; nothing when it failed
// before every output had its streams.
void PrintStreamMapping(qbconv::ConverterState& conv, const qbconv::TranscodeLists& lists,
                        int result);

}  // namespace qbglobal
