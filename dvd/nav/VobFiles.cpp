// VOB file discovery beside an IFO file.
#include "VobFiles.h"

#include <unistd.h>

#include <cctype>

namespace dvd {

std::vector<std::string> FindVobFiles(const std::string& ifoPath) {
    std::vector<std::string> vobs;
    const size_t slash = ifoPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = ifoPath.rfind('.');
    // A name starting with '.', or a dot only in the directory part, yields no files.
    if (dot == std::string::npos || dot < nameStart || dot == nameStart) return vobs;
    // "VTS_01_0.IFO" -> "VTS_01_": the name without its last character.
    const std::string base = ifoPath.substr(0, dot - 1);
    std::string lowerBase = ifoPath.substr(0, nameStart);
    for (size_t i = nameStart; i < base.size(); ++i)
        lowerBase += char(std::tolower((unsigned char)base[i]));
    std::string upperBase = ifoPath.substr(0, nameStart);
    for (size_t i = nameStart; i < base.size(); ++i)
        upperBase += char(std::toupper((unsigned char)base[i]));
    for (int i = 1;; ++i) {
        const std::string n = std::to_string(i);
        // Tried in this order for each number: the name as given with .VOB, then with .vob, then
        // all upper case, then all lower case; the first that exists is kept.
        const std::string candidates[] = {base + n + ".VOB", base + n + ".vob",
                                          upperBase + n + ".VOB", lowerBase + n + ".vob"};
        std::string found;
        for (const std::string& c : candidates)
            if (::access(c.c_str(), F_OK) == 0) {
                found = c;
                break;
            }
        // A gap ends the search: with _1 and _3 present only _1 is returned.
        if (found.empty()) break;
        vobs.push_back(found);
    }
    return vobs;
}

}  // namespace dvd
