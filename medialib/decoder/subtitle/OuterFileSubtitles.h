// Subtitles from the best subtitle stream of an outer media file, read ahead
// of the pictures, repositioned with every seek the open file is
// repositioned by and when it is chosen.
#pragma once

#include <memory>
#include <string>

#include "decoder/decode/StreamDecoder.h"
#include "decoder/subtitle/StreamSubtitles.h"

namespace filedecoder {

class OuterFileSubtitles : public StreamSubtitles {
public:
    // Opens szPath. 0 with *pOut set, -1, or 1 for an ASS/SSA script that is
    // better left to libass (unless bScripts).
    static int Open(const char* szPath, bool bScripts, LibassRenderer& libass,
                    std::unique_ptr<OuterFileSubtitles>* pOut);

    using StreamSubtitles::StreamSubtitles;

    int Kind() const override { return 2; }
    std::string Path() const override { return m_strPath; }
    void Forget() override;
    void CatchUp(Demuxer&, double pos) override { SeekFile(pos); }
    void ReadAhead() override;
    std::optional<int> AfterSeek(double t) override { return SeekFile(t); }
    void Show(const SCanvas& canvas, double t, const AVFrame* pFrame,
              const char* szCodePage) override;

private:
    // To the pictures on show at t; the result of the file's seek.
    int SeekFile(double t);
    // Reads and decodes one packet; false at the end of the file.
    bool ReadOne();

    // Decoder is declared after the input, so that it closes first.
    qbav::InputFormatPtr m_format;
    StreamDecoder m_decoder;
    std::string m_strPath;
    qbav::PacketPtr m_packet;
    bool m_bEnded = false;
};

}  // namespace filedecoder
