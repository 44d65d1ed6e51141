// Owner of an input the converter reads through its own waiting I/O context
// (a FIFO or a pipe); transcode/WaitingInput.cpp makes and releases them.
#pragma once

#include <memory>

extern "C" {
#include <libavformat/avio.h>
}

namespace qbconv {

struct WaitingInputDeleter {
    void operator()(AVIOContext* io) const;
};
using WaitingInputPtr = std::unique_ptr<AVIOContext, WaitingInputDeleter>;

}  // namespace qbconv
