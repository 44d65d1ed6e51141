// Packet writing with the bitstream filters, and stream copy of one packet.
#pragma once

#include "transcode/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// Opens the stream's bitstream filter chain over its codec parameters.
int InitPacketFilters(ConverterState& conv, OutputStreamEntry& ost);

// Passes `pkt` (stream time base of `ost`) through the filters and the
// muxer. Negative after a recorded failure that ends the run.
int WriteOutputPacket(ConverterState& conv, AVFormatContext* oc, AVPacket* pkt,
                      OutputStreamEntry& ost);

// Copies one input packet to `ost`: leading non-key packets dropped, times
// rescaled and moved by the output's start offset.
int CopyPacket(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
               OutputStreamEntry& ost, const AVPacket* pkt);

}  // namespace qbconv
