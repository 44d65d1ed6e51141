// Chained sources of the concatenation mode.
#include "concat/ConcatSelection.h"

#include "records/ConverterState.h"
#include "transcode/EncodeOptions.h"
#include "transcode/OutputStreams.h"

namespace qbconv {

int LinkConcatenated(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                     AVFormatContext* oc, const char* filename, AVMediaType type) {
    // Sources are collected in input order, which is the order they are concatenated in.
    std::vector<int32_t> sources;
    for (size_t i = 0; i < lists.input_streams.size(); i++)
        if (lists.input_streams[i]->stream->codecpar->codec_type == type)
            sources.push_back(static_cast<int32_t>(i));
    // With no input of this type, no output stream is created and the call succeeds.
    if (sources.empty()) return 0;
    OutputStreamEntry* ost = NewOutputStream(conv, lists, o, oc, type, filename);
    if (!ost) return AVERROR(EINVAL);
    // The first source starts as both the stream's source and its sync input, and concat_position
    // 0 points at it.
    ost->source_stream = ost->sync_input = sources[0];
    ost->concat_inputs = sources;
    ost->concat_position = 0;
    // Clears the ignored flag on every source, so each of them is read.
    for (int32_t s : sources) lists.input_streams[s]->ignored = 0;
    ApplyChannelMaps(o, lists, *ost);
    return 0;
}

}  // namespace qbconv
