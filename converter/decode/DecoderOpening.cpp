// Decoder opening under the codec lock, with the codec checks.
#include "decode/DecoderOpening.h"

#include "MediaLibrary.h"
#include "XSyncObject.h"
#include "codec/CodecChecks.h"
#include "decode/FrameQuality.h"
#include "records/ConverterState.h"

namespace qbconv {

// Returns 0 at once for a stream that is not decoded or whose context is already open, so repeated
// calls do no work. A decoder already set on the stream is kept; otherwise one is found from the
// codec id.
int OpenInputDecoder(ConverterState& conv, InputStreamEntry& ist) {
    if (!ist.decode || (ist.decoder_context && avcodec_is_open(ist.decoder_context.get())))
        return 0;
    const AVCodecParameters* par = ist.stream->codecpar;
    if (!ist.decoder) ist.decoder = avcodec_find_decoder(par->codec_id);
    if (!ist.decoder) {
        const std::string text = std::string("Decoder (codec ") + avcodec_get_name(par->codec_id) +
                                 ") not found for input stream #" + std::to_string(ist.input_file) +
                                 ":" + std::to_string(ist.stream->index);
        av_log(nullptr, AV_LOG_ERROR, "%s\n", text.c_str());
        // The message is logged here and kReasonLogged passed, so the failure carries the same
        // text.
        return conv.Fail(kStepTranscode, AVERROR(EINVAL), "", text, kReasonLogged);
    }
    CodecContextPtr ctx(avcodec_alloc_context3(ist.decoder));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0)
        return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory opening a decoder");
    // Packet timestamps are read in the stream's time base. The frame rate falls back to the
    // stream's average only when the parameters left it zero.
    ctx->pkt_timebase = ist.stream->time_base;
    if (!ctx->framerate.num) ctx->framerate = ist.stream->avg_frame_rate;
    // Must come before avcodec_open2, which reads the export flags.
    if (conv.options.same_quant && par->codec_type == AVMEDIA_TYPE_VIDEO)
        RequestFrameQuality(ctx.get());
    AVDictionary* opts = nullptr;
    // avcodec_open2 gets a copy and removes the entries it uses, so the stream's own dictionary
    // stays whole and `opts` ends up holding only the unused options for CheckUnusedOptions.
    av_dict_copy(&opts, ist.decoder_options.get(), 0);
    int err;
    {
        // Opening and closing both take g_csCodecLock.
        CXAutoLock lock(g_csCodecLock);
        err = avcodec_open2(ctx.get(), ist.decoder, &opts);
    }
    if (err < 0) {
        av_dict_free(&opts);
        const std::string text = "Error while opening decoder for input stream #" +
                                 std::to_string(ist.input_file) + ":" +
                                 std::to_string(ist.stream->index);
        av_log(nullptr, AV_LOG_ERROR, "%s\n", text.c_str());
        return conv.Fail(kStepTranscode, AVERROR(EINVAL), "", text, kReasonLogged);
    }
    // The context is stored before the checks, so even if a check fails it stays open and a later
    // call returns 0 early.
    ist.decoder_context = std::move(ctx);
    err = CheckExperimentalCodec(conv, ist.decoder, ist.decoder_context.get(), false);
    if (err >= 0) err = CheckUnusedOptions(conv, opts);
    av_dict_free(&opts);
    if (err < 0) return err;
    const AVRational fr = ist.stream->avg_frame_rate;
    // Negative reorder delay in microseconds: with has_b_frames 2 at 25/1, the result is
    // -2*1000000*1/25 = -80000. A zero-numerator rate gives 0.
    ist.frame_time = fr.num ? -static_cast<int64_t>(ist.decoder_context->has_b_frames) * 1000000 *
                                  fr.den / fr.num
                            : 0;
    ist.next_time = AV_NOPTS_VALUE;
    return 0;
}

void CloseInputDecoder(InputStreamEntry& ist) {
    {
        CXAutoLock lock(g_csCodecLock);
        ist.decoder_context.reset();
    }
    // Clearing `decode` makes OpenInputDecoder return 0 without reopening.
    ist.decode = 0;
}

}  // namespace qbconv
