// What the subtitle sources decoded by FFmpeg share: decoding packets into
// pictures and showing the pictures on show, as palette bitmaps or as
// dialogue lines rendered by libass.
#pragma once

#include <vector>

#include "decoder/subtitle/LibassRenderer.h"
#include "decoder/subtitle/PictureQueue.h"
#include "decoder/subtitle/SubtitleSource.h"

namespace filedecoder {

class StreamSubtitles : public SubtitleSource {
public:
    explicit StreamSubtitles(LibassRenderer& libass) : m_libass(libass) {}

    size_t Queued() const override { return m_pictures.Queued(); }
    void Forget() override;
    void Show(const SCanvas& canvas, double t, const AVFrame* pFrame,
              const char* szCodePage) override;

protected:
    // Decodes one packet of stream st; times count from dbOffset seconds.
    void DecodePacket(AVCodecContext* pCtx, const AVPacket* pPacket, const AVStream* st,
                      double dbOffset);
    // After a seek to t: what was decoded before t is dropped.
    void Reposition(double t);

    PictureQueue m_pictures;

private:
    LibassRenderer& m_libass;
    // The track of the text pictures last shown, built again when they change.
    TrackPtr m_textTrack;
    std::vector<SubPicturePtr> m_textPictures;
};

}  // namespace filedecoder
