// One run of the converter object over a command line, for the benchmarks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Converter.h"

namespace bench {

// Runs `words` (program name first) through a fresh converter; its result.
inline SConvertResult RunConverter(std::vector<std::string> words) {
    std::unique_ptr<CConverter> c(CreateConverter());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    c->ConvertFiles(static_cast<int>(words.size()), argv.data(), nullptr, 0);
    SConvertResult r{};
    c->GetLastResult(&r);
    return r;
}

}  // namespace bench
