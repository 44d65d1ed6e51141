// The session description (SDP) printed when every output is an RTP stream.
#pragma once

#include <cstdio>
#include <string>

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// True when there is an output and every output's muxer is "rtp".
bool AllOutputsAreRtp(const TranscodeLists& lists);

// The SDP text for all outputs (at most 2048 bytes). 0 or a negative code.
int BuildSessionDescription(const TranscodeLists& lists, std::string& sdp);

// Writes "SDP:\n<text>\n" to `out` and flushes it. 0, or negative after a recorded failure.
int PrintSessionDescription(ConverterState& conv, const TranscodeLists& lists, FILE* out = stdout);

}  // namespace qbconv
