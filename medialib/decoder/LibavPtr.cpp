// Codec opening and closing for the decoder's parts, serialised by the
// library-wide codec lock.
#include "decoder/LibavPtr.h"

#include "MediaLibrary.h"

namespace filedecoder {

void CodecCloser::operator()(AVCodecContext* p) const {
    CXAutoLock lock(g_csCodecLock);
    avcodec_free_context(&p);
}

CodecPtr OpenStreamCodec(AVFormatContext* pFormat, int iStream) {
    if (!pFormat || iStream < 0 || iStream >= static_cast<int>(pFormat->nb_streams)) return nullptr;
    AVStream* st = pFormat->streams[iStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->pkt_timebase = st->time_base;
    if (codec->type == AVMEDIA_TYPE_VIDEO) ctx->thread_count = 0;  // as many as the machine has
    // Text subtitles are recoded by the decoder's own code-page path.
    if (codec->type == AVMEDIA_TYPE_SUBTITLE) ctx->sub_charenc_mode = FF_SUB_CHARENC_MODE_IGNORE;
    CXAutoLock lock(g_csCodecLock);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return CodecPtr(ctx);
}

}  // namespace filedecoder
