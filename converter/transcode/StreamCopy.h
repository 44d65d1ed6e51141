// Packet writing with the bitstream filters, and stream copy of one packet.
#pragma once

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// Unreferences `pkt` unless it is blank already (moved from, or taken by a muxer).
inline void UnrefHeldPacket(AVPacket* pkt) {
    if (pkt->buf || pkt->side_data_elems || pkt->opaque_ref) av_packet_unref(pkt);
}

// Opens the stream's bitstream filter chain over its codec parameters.
int InitPacketFilters(ConverterState& conv, OutputStreamEntry& ost);

// Passes `pkt` (stream time base of `ost`) through the filters and the
// muxer. Negative after a recorded failure that ends the run.
int WriteOutputPacket(ConverterState& conv, AVFormatContext* oc, AVPacket* pkt,
                      OutputStreamEntry& ost);

// Copies one input packet to `ost`: leading non-key packets dropped, times
// rescaled and moved by the output's start offset. With `take`, the packet's
// data is handed on instead of referenced and `pkt` may be left blank.
int CopyPacket(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
               OutputStreamEntry& ost, AVPacket* pkt, bool take);

}  // namespace qbconv
