// Input switch of the concatenation mode.
#include "concat/InputSwitch.h"

#include "decode/DecoderOpening.h"
#include "records/ConverterState.h"
#include "transcode/FrameCoding.h"

namespace qbconv {

// Nothing changes unless every output stream has a further input in its list; one exhausted list,
// or no output streams at all, ends the loop with all state untouched.
int SwitchToNextInputs(ConverterState& conv, LoopParts& parts) {
    TranscodeLists& lists = parts.lists;
    if (lists.output_streams.empty()) return -1;
    for (auto& ost : lists.output_streams)
        if (ost->concat_position + 1 >= static_cast<int32_t>(ost->concat_inputs.size())) return -1;
    // A null packet drains each decoding input first, so the times read below include the flushed
    // frames.
    for (auto& ist : lists.input_streams)
        if (ist->decode) ProcessInputPacket(conv, parts, *ist, nullptr);
    // Where each old source ended, in the joined time line.
    std::vector<int64_t> ends(lists.input_streams.size(), 0);
    for (size_t i = 0; i < lists.input_streams.size(); i++) {
        const InputStreamEntry& ist = *lists.input_streams[i];
        // Without a next time the last frame's time is used; for example, a copied stream at
        // offset 10,000 whose next time is 5,000 ends at 15,000.
        const int64_t next = ist.next_time == AV_NOPTS_VALUE ? ist.frame_time : ist.next_time;
        // Decoded times already carry the offset; copied ones do not.
        ends[i] = ist.decode ? next : ist.concat_offset + next;
    }
    // Decoders close only after every end time has been read.
    for (auto& ist : lists.input_streams)
        if (ist->decode) CloseInputDecoder(*ist);
    for (auto& ost : lists.output_streams) {
        const int32_t old = ost->source_stream;
        const int32_t next = ost->concat_inputs[++ost->concat_position];
        InputStreamEntry& ist = *lists.input_streams[next];
        ost->source_stream = ost->sync_input = next;
        // The new source starts where the old one ended; an encoded output makes its new input
        // decode, and a copied one marks the joint.
        ist.concat_offset = ends[old];
        if (ost->encode) ist.decode = 1;
        if (ost->copy_packets) ost->concat_joint = 1;
    }
    // Decoders open only once every output has moved on, and the first failure returns -1.
    for (auto& ost : lists.output_streams) {
        InputStreamEntry& ist = *lists.input_streams[ost->source_stream];
        if (ost->encode && parts.coding.OpenDecoder(conv, lists, ist) < 0) return -1;
    }
    return 0;
}

}  // namespace qbconv
