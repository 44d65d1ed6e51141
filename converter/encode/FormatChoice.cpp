// Sample rate, sample format and pixel format choice against an encoder's lists.
#include "encode/FormatChoice.h"

#include <cstdlib>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace qbconv {

// Scans the zero-terminated rate list for the entry nearest the requested rate, and a strict
// comparison keeps the first of two equally near rates. For example, a request of 44100 against
// 48000 and 32000 gives distances 3900 and 12100, so 48000 is chosen. With no list the context is
// left unchanged.
void ChooseEncoderSampleRate(AVCodecContext* ctx, const AVCodec* codec) {
    const int* rates = codec->supported_samplerates;
    if (!rates) return;
    int best = 0;
    long bestDist = -1;
    for (; *rates; rates++) {
        const long dist = std::labs(static_cast<long>(ctx->sample_rate) - *rates);
        if (bestDist < 0 || dist < bestDist) {
            best = *rates;
            bestDist = dist;
        }
    }
    // A nonzero best distance means the requested rate was not listed, so the caller is warned
    // before the rate is replaced.
    if (bestDist != 0)
        av_log(ctx, AV_LOG_WARNING,
               "Requested sampling rate unsupported using closest supported (%d)\n", best);
    ctx->sample_rate = best;
}

// Keeps the requested sample format if it appears before the AV_SAMPLE_FMT_NONE terminator.
// Otherwise it falls back to the codec's first listed format.
void ChooseEncoderSampleFormat(AVCodecContext* ctx, const AVCodec* codec) {
    const AVSampleFormat* fmts = codec->sample_fmts;
    if (!fmts) return;
    for (const AVSampleFormat* p = fmts; *p != AV_SAMPLE_FMT_NONE; p++)
        if (*p == ctx->sample_fmt) return;
    // The warning is printed only when the requested format has a name, but the fallback below is
    // applied either way.
    if (const char* name = av_get_sample_fmt_name(ctx->sample_fmt))
        av_log(nullptr, AV_LOG_WARNING,
               "Incompatible sample format '%s' for codec '%s', auto-selecting format '%s'\n", name,
               codec->name, av_get_sample_fmt_name(fmts[0]));
    ctx->sample_fmt = fmts[0];
}

void ChooseEncoderPixelFormat(AVCodecContext* ctx, const AVCodec* codec) {
    const AVPixelFormat* list = codec->pix_fmts;
    if (!list) return;
    static const AVPixelFormat kMjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                           AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NONE};
    static const AVPixelFormat kLjpeg[] = {
        AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV420P,
        AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_BGRA,     AV_PIX_FMT_NONE};
    // At unofficial strictness or looser, MJPEG and LJPEG use the wider lists above in place of
    // the codec's own list.
    if (ctx->strict_std_compliance <= FF_COMPLIANCE_UNOFFICIAL) {
        if (ctx->codec_id == AV_CODEC_ID_MJPEG)
            list = kMjpeg;
        else if (ctx->codec_id == AV_CODEC_ID_LJPEG)
            list = kLjpeg;
    }
    const AVPixelFormat wanted = ctx->pix_fmt;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(wanted);
    // An even component count (for example four for YUVA, two for gray with alpha) is taken to
    // mean the requested format carries alpha, and the best-format comparison weighs that.
    const int hasAlpha = desc ? (desc->nb_components % 2 == 0) : 0;
    AVPixelFormat best = AV_PIX_FMT_NONE;
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; p++) {
        // Keeps a running best across the list while scanning. It returns at once if the requested
        // format is listed, which leaves pix_fmt untouched. An empty list leaves best at
        // AV_PIX_FMT_NONE.
        best = av_find_best_pix_fmt_of_2(best, *p, wanted, hasAlpha, nullptr);
        if (*p == wanted) return;
    }
    if (wanted != AV_PIX_FMT_NONE)
        av_log(nullptr, AV_LOG_WARNING,
               "Incompatible pixel format '%s' for codec '%s', auto-selecting format '%s'\n",
               av_get_pix_fmt_name(wanted), codec->name, av_get_pix_fmt_name(best));
    ctx->pix_fmt = best;
}

}  // namespace qbconv
