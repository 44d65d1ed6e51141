// Decoding subtitle packets and showing bitmap and text pictures.
#include "decoder/subtitle/StreamSubtitles.h"

#include "decoder/subtitle/DialogueTrack.h"

namespace filedecoder {

void StreamSubtitles::DecodePacket(AVCodecContext* pCtx, const AVPacket* pPacket,
                                   const AVStream* st, double dbOffset) {
    if (!pCtx || !pPacket) return;
    auto p = std::make_shared<SubPicture>();
    int got = 0;
    int r = avcodec_decode_subtitle2(pCtx, &p->sub, &got, const_cast<AVPacket*>(pPacket));
    if (r < 0 || !got) return;
    // Bitmaps (format 0) and text (format 1) alike; times from the subtitle itself.
    double t = 0;
    if (p->sub.pts != AV_NOPTS_VALUE)
        t = static_cast<double>(p->sub.pts) / AV_TIME_BASE;
    else if (pPacket->pts != AV_NOPTS_VALUE && st->time_base.den != 0)
        t = static_cast<double>(pPacket->pts) * st->time_base.num / st->time_base.den;
    p->dbTime = t - dbOffset;
    m_pictures.Add(p);
}

void StreamSubtitles::Reposition(double t) {
    m_pictures.Drop();
    m_pictures.Restore(t);
}

void StreamSubtitles::Forget() {
    m_pictures.Forget();
    m_textTrack.reset();
    m_textPictures.clear();
}

void StreamSubtitles::Show(const SCanvas& canvas, double t, const AVFrame* pFrame,
                           const char* szCodePage) {
    std::vector<SubPicturePtr> texts;
    for (const SubPicturePtr& p : m_pictures.At(t)) {
        switch (p->sub.rects[0]->type) {
        case SUBTITLE_BITMAP:
            // Bitmaps are placed in the source's picture: only unscaled frames get them.
            if (pFrame && pFrame->width == canvas.iWidth && pFrame->height == canvas.iHeight)
                for (unsigned i = 0; i < p->sub.num_rects; ++i)
                    if (p->sub.rects[i] && p->sub.rects[i]->type == SUBTITLE_BITMAP)
                        BlendBitmapRect(canvas, p->sub.rects[i]);
            break;
        case SUBTITLE_ASS:
            texts.push_back(p);
            break;
        default:
            break;
        }
    }
    if (texts.empty()) return;
    // One track for all the texts on show, so that libass stacks them.
    if (texts != m_textPictures || !m_textTrack) {
        m_textTrack =
            BuildDialogueTrack(texts, m_libass, canvas.iWidth, canvas.iHeight, szCodePage);
        m_textPictures = std::move(texts);
    }
    if (m_textTrack)
        BlendAssImages(canvas,
                       m_libass.Render(m_textTrack.get(), static_cast<long long>(t * 1000.0),
                                       canvas.iWidth, canvas.iHeight));
}

}  // namespace filedecoder
