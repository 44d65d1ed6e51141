// The per-stream decode → filter → encode hooks the set-up and the packet
// loop call. The default hooks do stream copy only: an output stream that
// needs encoding fails the set-up with a clear reason.
#pragma once

#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/packet.h>
}

#include "records/TranscodeRecords.h"
#include "transcode/FilterCommand.h"

namespace qbconv {

struct ConverterState;

class FrameCoding {
public:
    virtual ~FrameCoding() = default;
    // Set-up of an output stream that encodes: encoder parameters from its
    // source, filter graph, encoder opening. 0 or negative after FatalError.
    virtual int SetUpEncoder(ConverterState& conv, TranscodeLists& lists,
                             OutputStreamEntry& ost) = 0;
    // Opens the decoder of an input stream that some output encodes from.
    virtual int OpenDecoder(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist) = 0;
    // Decodes one packet (null: drain) and hands frames through filters to
    // the encoders of the stream's outputs.
    virtual int DecodePacket(ConverterState& conv, TranscodeLists& lists, InputStreamEntry& ist,
                             const AVPacket* pkt) = 0;
    // Flushes every encoder at the end of the loop.
    virtual int DrainEncoders(ConverterState& conv, TranscodeLists& lists) = 0;
    // Closes encoders, decoders and filter graphs.
    virtual void Close(ConverterState& conv, TranscodeLists& lists) = 0;
    // A command typed with 'c'/'C' for the output streams' filter graphs
    // (replies go to `err`). Stream copy has no graphs: nothing to do.
    virtual void SendFilterCommand(ConverterState&, TranscodeLists&, const FilterCommand&,
                                   FILE* /*err*/) {}
};

// Stream copy only; encoding requests fail with a reason.
std::unique_ptr<FrameCoding> CreateCopyOnlyCoding();

}  // namespace qbconv
