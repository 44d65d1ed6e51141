// Helpers of the global-state transcoder suites: small fixtures and output
// paths (outputs are probed with ProbeSupport.h).
#pragma once

#include <string>

#include "Fixtures.h"
#include "ProbeSupport.h"

namespace globaltest {

// MPEG-4 video 160x120 at 25 fps and MP2 audio, `seconds` long, starting at `start` s.
inline fixtures::MediaSpec SmallSpec(const std::string& container, const std::string& extension,
                                     int frames, double start = 0.0) {
    fixtures::MediaSpec spec;
    spec.container = container;
    spec.extension = extension;
    spec.videoCodec = "mpeg4";
    spec.width = 160;
    spec.height = 120;
    spec.frameCount = frames;
    spec.gopSize = 12;
    spec.bFrames = false;
    spec.audioCodec = "mp2";
    spec.sampleRate = 48000;
    spec.channels = 2;
    spec.audioBitRate = 128000;
    spec.startTime = start;
    return spec;
}

// 2 s in Matroska.
inline std::string SmallMkv() {
    return fixtures::WriteMedia(SmallSpec("matroska", "mkv", 50), "global-small");
}
// 2 s in MPEG-TS.
inline std::string SmallTs() {
    return fixtures::WriteMedia(SmallSpec("mpegts", "ts", 50), "global-small");
}

inline std::string OutPath(const std::string& name) { return fixtures::TempDir() + "/" + name; }

}  // namespace globaltest
