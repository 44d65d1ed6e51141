// Codec opening and closing for the decoder's parts, serialised by the
// library-wide codec lock.
#include "decoder/StreamCodec.h"

#include "MediaLibrary.h"

void qbav::FreeCodecContextLocked(AVCodecContext** pp) {
    CXAutoLock lock(g_csCodecLock);
    avcodec_free_context(pp);
}

namespace filedecoder {

qbav::LockedCodecContextPtr OpenStreamCodec(AVFormatContext* pFormat, int iStream) {
    if (!pFormat || iStream < 0 || iStream >= static_cast<int>(pFormat->nb_streams)) return nullptr;
    AVStream* st = pFormat->streams[iStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    qbav::LockedCodecContextPtr owned(avcodec_alloc_context3(codec));
    AVCodecContext* ctx = owned.get();
    if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0) return nullptr;
    ctx->pkt_timebase = st->time_base;
    if (codec->type == AVMEDIA_TYPE_VIDEO) ctx->thread_count = 0;  // as many as the machine has
    // Text subtitles are recoded by the decoder's own code-page path.
    if (codec->type == AVMEDIA_TYPE_SUBTITLE) ctx->sub_charenc_mode = FF_SUB_CHARENC_MODE_IGNORE;
    int ret;
    {
        CXAutoLock lock(g_csCodecLock);
        ret = avcodec_open2(ctx, codec, nullptr);
    }
    if (ret < 0) return nullptr;
    return owned;
}

}  // namespace filedecoder
