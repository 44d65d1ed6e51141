// Search for option-preset files.
#include "commandline/PresetSearch.h"

#include <cstdlib>

namespace qbcmd {

std::array<std::string, 3> PresetBases(const char* systemDir) {
    const char* dataDir = std::getenv("QBCONVERT_DATADIR");
    const char* home = std::getenv("HOME");
    // An unset variable becomes an empty string, which OpenPresetFile skips. HOME gets
    // "/.qbconvert" appended.
    return {dataDir ? dataDir : "", home ? std::string(home) + "/.qbconvert" : "",
            systemDir ? systemDir : ""};
}

FILE* OpenPresetFile(std::string& tried, const char* preset, bool isPath, const char* codecName,
                     const char* subdir, const char* systemDir) {
    if (isPath) {
        tried = preset;
        return std::fopen(preset, "r");
    }
    for (const std::string& base : PresetBases(systemDir)) {
        if (base.empty()) continue;
        // subdir is pasted right after base. For example, base "/x", subdir "/ffpresets" and
        // preset "fast" give "/x/ffpresets/fast.ffpreset".
        tried = base + subdir + "/" + preset + ".ffpreset";
        if (FILE* f = std::fopen(tried.c_str(), "r")) return f;
        // Within each base the plain name is tried before the codec-prefixed one. A file in an
        // earlier base wins over every later base.
        if (codecName && *codecName) {
            tried = base + subdir + "/" + codecName + "-" + preset + ".ffpreset";
            if (FILE* f = std::fopen(tried.c_str(), "r")) return f;
        }
    }
    return nullptr;
}

}  // namespace qbcmd
