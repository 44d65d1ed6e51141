// The converter's transcode stage: input and output opening during the
// parse, the per-file options that need opened files, and the run.
#pragma once

#include <memory>

#include "transcode/Concatenation.h"
#include "transcode/TranscodeStage.h"

namespace qbconv {

class FrameCoding;

// A stage with the given frame-coding hooks (stream copy only when null)
// and concatenation (none when null: -concat is refused).
std::unique_ptr<TranscodeStage> CreateFileTranscodeStage(
    std::unique_ptr<FrameCoding> coding = nullptr, std::unique_ptr<Concatenation> concat = nullptr);

}  // namespace qbconv
