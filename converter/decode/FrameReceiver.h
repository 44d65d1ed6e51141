// Send/receive decoding of one packet (or the end of a stream) with every
// frame handed to a callback.
#pragma once

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qbconv {

// Sends `pkt` (null: drain to the end, then flush for reuse) and calls
// got(frame) for each frame; got's negative result stops and is returned.
// A decoder refusing the packet returns its error (the loop logs it).
int DecodeToFrames(AVCodecContext* dec, const AVPacket* pkt, AVFrame* frame,
                   const std::function<int(AVFrame*)>& got);

}  // namespace qbconv
