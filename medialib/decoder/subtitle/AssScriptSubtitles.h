// An ASS/SSA script read whole by libass and rendered at every picture's time.
#pragma once

#include "decoder/subtitle/LibassRenderer.h"
#include "decoder/subtitle/SubPicture.h"
#include "decoder/subtitle/SubtitleSource.h"

namespace filedecoder {

class AssScriptSubtitles : public SubtitleSource {
public:
    explicit AssScriptSubtitles(LibassRenderer& libass) : m_libass(libass) {}

    // Reads the script (its code page told by its byte-order mark); libass
    // is set up for frames of this size first. 0, or -1.
    int Open(const char* szPath, int iWidth, int iHeight);

    int Kind() const override { return 3; }
    void Forget() override { m_track.reset(); }
    void Show(const SCanvas& canvas, double t, const AVFrame* pFrame,
              const char* szCodePage) override;

private:
    LibassRenderer& m_libass;
    TrackPtr m_track;
};

}  // namespace filedecoder
