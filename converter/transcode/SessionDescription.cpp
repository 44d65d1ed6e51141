// SDP of the RTP outputs through av_sdp_create.
#include "transcode/SessionDescription.h"

#include <cstring>
#include <vector>

#include "records/ConverterState.h"

namespace qbconv {

bool AllOutputsAreRtp(const TranscodeLists& lists) {
    // With no outputs the result is false. Otherwise each muxer name must be exactly "rtp".
    if (lists.output_files.empty()) return false;
    for (const auto& out : lists.output_files)
        if (std::strcmp(out->ctx->oformat->name, "rtp") != 0) return false;
    return true;
}

int BuildSessionDescription(const TranscodeLists& lists, std::string& sdp) {
    std::vector<AVFormatContext*> contexts;
    for (const auto& out : lists.output_files) contexts.push_back(out->ctx.get());
    // Contexts go in output-file order. av_sdp_create fills a zeroed 2048-byte buffer, and on
    // error sdp keeps its old value.
    char text[2048] = {};
    const int err =
        av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), text, sizeof(text));
    if (err < 0) return err;
    sdp = text;
    return 0;
}

int PrintSessionDescription(ConverterState& conv, const TranscodeLists& lists, FILE* out) {
    std::string sdp;
    const int err = BuildSessionDescription(lists, sdp);
    // On failure the error is logged and recorded as the run's failure, and nothing is written to
    // out.
    if (err < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Could not build the session description.\n");
        return conv.Fail(kStepTranscode, err, "", "Could not build the session description");
    }
    std::fprintf(out, "SDP:\n%s\n", sdp.c_str());
    std::fflush(out);
    return 0;
}

}  // namespace qbconv
