// Subtitles of a stream of the open file, decoded from its packets as the
// file is read; a seek first reads the subtitle packets of the seconds
// before its target.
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
    void BeforeSeek(Demuxer& demuxer, int iVideo, int iAudio, double t) override;
    std::optional<int> AfterSeek(double t) override;

private:
    StreamDecoder m_decoder;
};

}  // namespace filedecoder
