// Output descriptions and the stream mapping block.
#include "global/StreamMapping.h"

#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "records/ConverterState.h"
#include "records/TranscodeRecords.h"

namespace qbglobal {

using namespace qbconv;

namespace {

std::string Format(const char* fmt, int a, int b) {
    char buf[64];
    // Output longer than 63 characters is cut off by snprintf.
    std::snprintf(buf, sizeof(buf), fmt, a, b);
    return buf;
}

std::string StreamLine(const TranscodeLists& lists, const OutputStreamEntry& ost) {
    // Attachments, and streams whose source index is out of range, get a file line instead; for
    // example, attachment "font.ttf" going to output 0 stream 3 gives "  File font.ttf -> Stream
    // #0:3\n".
    if (!ost.attachment_file.empty() || ost.source_stream < 0 ||
        static_cast<size_t>(ost.source_stream) >= lists.input_streams.size()) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), " -> Stream #%d:%d\n", ost.output_file, ost.stream_index);
        return "  File " + ost.attachment_file + buf;
    }
    const InputStreamEntry& ist = *lists.input_streams[static_cast<size_t>(ost.source_stream)];
    std::string line = Format("  Stream #%d:%d", ist.input_file, ist.stream->index) +
                       Format(" -> #%d:%d", ost.output_file, ost.stream_index);
    // At most 16 channels are listed, and -1 is shown as M; a map {1, -1} with mapped_channels 2
    // gives " [ch: 1 M]".
    if (ost.mapped_channels > 0) {
        line += " [ch:";
        for (int i = 0; i < ost.mapped_channels && i < 16; i++)
            line += ost.channel_map[i] == -1 ? std::string(" M")
                                             : " " + std::to_string(ost.channel_map[i]);
        line += "]";
    }
    // The sync stream is shown only when it is in range and differs from the source stream.
    if (ost.sync_input >= 0 && ost.sync_input != ost.source_stream &&
        static_cast<size_t>(ost.sync_input) < lists.input_streams.size()) {
        const InputStreamEntry& sync = *lists.input_streams[static_cast<size_t>(ost.sync_input)];
        line += Format(" [sync #%d:%d]", sync.input_file, sync.stream->index);
    }
    if (ost.copy_packets) {
        line += " (copy)";
    } else {
        line += " (";
        line += ist.decoder ? ist.decoder->name : "?";
        line += " -> ";
        line += ost.encoder ? ost.encoder->name : "?";
        line += ")";
    }
    return line + "\n";
}

bool EveryOutputHasStreams(const TranscodeLists& lists) {
    // An output without streams counts as incomplete unless its muxer sets AVFMT_NOSTREAMS, and
    // one such output suppresses the whole report.
    for (const auto& out : lists.output_files)
        if (!out->ctx->nb_streams && !(out->ctx->oformat->flags & AVFMT_NOSTREAMS)) return false;
    return true;
}

}  // namespace

std::vector<std::string> StreamMappingLines(const TranscodeLists& lists) {
    std::vector<std::string> lines;
    for (const auto& ost : lists.output_streams) lines.push_back(StreamLine(lists, *ost));
    return lines;
}

void PrintStreamMapping(ConverterState& conv, const TranscodeLists& lists, int result) {
    if (!EveryOutputHasStreams(lists)) return;
    for (size_t i = 0; i < lists.output_files.size(); i++) {
        AVFormatContext* oc = lists.output_files[i]->ctx.get();
        // The dump index is the output's position in the list, and the 1 marks it as an output.
        av_dump_format(oc, static_cast<int>(i), oc->url, 1);
    }
    av_log(nullptr, AV_LOG_INFO, "Stream mapping:\n");
    for (const std::string& line : StreamMappingLines(lists))
        av_log(nullptr, AV_LOG_INFO, "%s", line.c_str());
    // The reason is printed only for a negative result, when it is non-empty and not already
    // logged, so the same error is never printed twice.
    if (result < 0 && !conv.run_result.reason.empty() && !conv.run_result.logged)
        av_log(nullptr, AV_LOG_ERROR, "%s\n", conv.run_result.reason.c_str());
}

}  // namespace qbglobal
