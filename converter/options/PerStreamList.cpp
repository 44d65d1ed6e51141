// Per-stream option lists: appending entries and finding the one for a stream.
#include "options/PerStreamList.h"

#include "options/StreamSpecifier.h"

namespace qbopt {

// Duplicate specifiers still append a new entry. The returned reference can dangle after the next
// Add, because the vector may reallocate.
SpecifiedValue& PerStreamList::Add(std::string specifier) {
    entries.emplace_back();
    entries.back().specifier = std::move(specifier);
    return entries.back();
}

const SpecifiedValue* PerStreamList::Match(AVFormatContext* fmt, AVStream* st, int* error) const {
    const SpecifiedValue* found = nullptr;
    if (error) *error = 0;
    // Every entry is checked and the last match is kept. An invalid specifier ends the scan with
    // null, even if an earlier entry matched.
    for (const SpecifiedValue& v : entries) {
        int r = qbcmd::MatchStreamSpecifier(fmt, st, v.specifier.c_str());
        if (r < 0) {
            if (error) *error = r;
            return nullptr;
        }
        if (r > 0) found = &v;
    }
    return found;
}

}  // namespace qbopt
