// Finding the VOB files that belong to a title-set IFO file.
#pragma once

#include <string>
#include <vector>

namespace dvd {

// For ".../VTS_01_0.IFO" the files ".../VTS_01_1.VOB", "..._2.VOB", ... while
// they exist (upper- or lower-case extension and name, as found on disk);
// the first missing number ends the list. Empty when the name has no '.'
// in its last component.
std::vector<std::string> FindVobFiles(const std::string& ifoPath);

}  // namespace dvd
