// Shared pieces of the fixture library's sources.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fixtures {

// Throws std::runtime_error("fixtures: <what>"), with libav's text for err
// appended when it is an error code (< 0).
[[noreturn]] void Fail(const std::string& what, int err = 0);

uint64_t HashKey(const std::string& key);

// The path cached for key; on the first call writes it with write(tmpPath)
// and moves it to TempDir()/<nameHint>-<hash>.<extension>.
std::string CachedFile(const std::string& key, const std::string& nameHint,
                       const std::string& extension,
                       const std::function<void(const std::string&)>& write);

}  // namespace fixtures
