// The transcode stages a converter object is made with.
#pragma once

#include <memory>

#include "transcode/TranscodeStage.h"

namespace qbconv {

// The stage a new converter gets: the file stage with encoding and
// concatenation.
std::unique_ptr<TranscodeStage> CreateTranscodeStage();

// A placeholder stage that records the files and fails the transcode step
// with a clear reason, for tests that count opened files.
std::unique_ptr<TranscodeStage> CreatePendingTranscodeStage();

}  // namespace qbconv
