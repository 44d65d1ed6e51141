// Joins two filters of a graph through a user's filter chain.
#include "filter/ChainLink.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace qbconv {

int LinkThroughChain(AVFilterGraph* graph, const std::string& chain, AVFilterContext* from,
                     AVFilterContext* to) {
    // Without a chain, output pad 0 is linked directly to input pad 0.
    if (chain.empty()) return avfilter_link(from, 0, to, 0);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    int err = AVERROR(ENOMEM);
    if (outputs && inputs) {
        // The "in" label refers to the open output of `from`, and "out" to the open input of `to`.
        // The chain text can use these labels to join its ends to the two filters.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = from;
        outputs->pad_idx = 0;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = to;
        inputs->pad_idx = 0;
        err = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
    }
    // Both lists are freed whatever the result, including when allocation failed and ENOMEM is
    // returned.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    return err;
}

}  // namespace qbconv
