// Taking every packet an encoder has ready and writing it to the output
// stream (times from the encoder's to the stream's time base).
#pragma once

#include <cstdint>
#include <cstdio>

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

struct PacketTally {
    int64_t packets = 0;
    int64_t bytes = 0;
    int64_t lastSize = 0;
};

// Receives until the encoder wants input (or is drained). passLog, when
// given, gets the encoder's statistics text after each packet. Each
// packet counts in conv.video_bytes or conv.audio_bytes. Negative
// after a recorded failure.
int WriteEncodedPackets(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                        AVPacket* pkt, FILE* passLog, PacketTally* tally);

}  // namespace qbconv
