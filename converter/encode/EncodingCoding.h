// The frame-coding hooks with decoding, filtering and encoding built in:
// per output stream a filter graph and a video, audio or subtitle encoder,
// per input stream its decoder frames. State lives in the object.
#pragma once

#include <memory>

#include "transcode/FrameCoding.h"

namespace qbconv {

// The coding every converter's transcode stage uses.
std::unique_ptr<FrameCoding> CreateEncodingCoding();

}  // namespace qbconv
