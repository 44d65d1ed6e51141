// Subtitles of a stream of the open file, decoded from its packets as the
// file is read; a seek first reads the subtitle packets of the seconds
// before its target, and so does choosing the stream, on a second input.
#pragma once

#include "decoder/decode/StreamDecoder.h"
#include "decoder/subtitle/StreamSubtitles.h"

namespace filedecoder {

class EmbeddedSubtitles : public StreamSubtitles {
public:
    using StreamSubtitles::StreamSubtitles;

    // Opens the decoder of stream iStream. 0, or -1.
    int Open(AVFormatContext* pFormat, int iStream) { return m_decoder.Open(pFormat, iStream); }

    int Kind() const override { return 1; }
    int StreamIndex() const override { return m_decoder.Index(); }
    void Decode(const AVPacket* pPacket, const AVStream* st, int64_t llStartPos) override;
    void CatchUp(Demuxer& demuxer, double pos) override;
    void BeforeSeek(Demuxer& demuxer, int iVideo, int iAudio, double t) override;
    std::optional<int> AfterSeek(double t) override;

private:
    // Decodes the packets of this stream that pFormat (the open input, or a
    // second one on the same file) reads from where it stands, until a
    // picture or sound packet lies past dbUntil.
    void ReadBack(AVFormatContext* pFormat, const AVStream* pWant, double dbUntil,
                  int64_t llStartPos);

    StreamDecoder m_decoder;
};

}  // namespace filedecoder
