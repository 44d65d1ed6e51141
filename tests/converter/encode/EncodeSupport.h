// Helpers of the encoding suites: a converter run with its counters and
// fresh output paths (outputs are probed with ProbeSupport.h).
#pragma once

#include <string>
#include <vector>

#include "Converter.h"

namespace enctest {

struct Run {
    SConvertResult result{};
    int duplicated = 0, dropped = 0;
};
// Runs one conversion with a fresh converter object.
Run Convert(const std::vector<std::string>& words);

// A fresh path in the fixture folder (removed first).
std::string OutPath(const std::string& name);

// 2 s of H.264 (50 pictures, 160x120, B-frames) with AAC 48 kHz stereo.
std::string SmallH264Aac();

}  // namespace enctest
