// Encoding-suite helpers.
#include "EncodeSupport.h"

#include <cstdio>

#include "ConverterTestSupport.h"
#include "Fixtures.h"
#include "MediaLibrary.h"
#include "core/ConverterImpl.h"

namespace enctest {

// A new CConverterImpl per run keeps the counters and the last result from carrying over between
// runs. The media library is initialised first.
Run Convert(const std::vector<std::string>& words) {
    InitMediaLibrary();
    qbconv::CConverterImpl c;
    convtest::Args args(words);
    c.ConvertFiles(args.argc(), args.argv(), nullptr, 0);
    Run r;
    c.GetLastResult(&r.result);
    r.duplicated = c.State().frames_duplicated;
    r.dropped = c.State().frames_dropped;
    return r;
}

// Removing the file first keeps an output of an earlier run from passing a check.
std::string OutPath(const std::string& name) {
    const std::string path = fixtures::TempDir() + "/" + name;
    std::remove(path.c_str());
    return path;
}

// Shrinks the standard fixture to 160x120, 50 frames, 48 kHz.
std::string SmallH264Aac() {
    fixtures::MediaSpec s = fixtures::H264AacMp4Spec();
    s.width = 160;
    s.height = 120;
    s.frameCount = 50;
    s.sampleRate = 48000;
    return fixtures::WriteMedia(s, "small-h264-aac");
}

}  // namespace enctest
