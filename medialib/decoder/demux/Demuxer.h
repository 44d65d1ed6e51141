// The file decoder's input: the FFmpeg input context of the open file, its
// start position, the streams chosen at open, packet reading and seeking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "IFOInfo.h"
#include "LibavOwners.h"

namespace filedecoder {

class Demuxer {
public:
    // Opens and probes the input; the context stays (for Close) when a later
    // step fails. 0, or -1.
    int Open(const char* szPath, const IFOInfo* pTitleOptions);
    void Close();

    AVFormatContext* Context() const { return m_format.get(); }
    bool IsOpen() const { return m_format != nullptr; }
    // Opened with the DVD title set's own input format.
    bool OwnFormat() const { return m_bOwnFormat; }
    const AVStream* Stream(int i) const { return m_format->streams[i]; }
    // Best video stream and the audio stream related to it, -1 for none.
    int BestVideo() const { return m_iBestVideo; }
    int BestAudio() const { return m_iBestAudio; }
    // The container's start time in whole seconds.
    int64_t StartPosition() const { return m_llStartPos; }

    // One packet; a negative FFmpeg error, with Ended() set at the input's end.
    int Read(AVPacket* pPacket);
    // The latest packet time read since the input was opened or
    // repositioned (seconds from the start position); none before a read.
    const std::optional<double>& ReadFrontier() const { return m_readFrontier; }
    bool Ended() const { return m_bEnded; }
    void ClearEnded() { m_bEnded = false; }

    // To dbPos seconds (from the start position) on stream iStream, or on the
    // container's clock for -1; lands at or before it.
    int SeekTo(double dbPos, int iStream);
    // Back to the file's first byte.
    int SeekToStart();

    // A second input on the same file, with the same format and not probed,
    // for reading elsewhere without moving this one; null when the file
    // cannot be read twice (not seekable, or a DVD title set).
    qbav::InputFormatPtr OpenAgain() const;

private:
    qbav::InputFormatPtr m_format;
    std::string m_strPath;
    bool m_bOwnFormat = false;
    int m_iBestVideo = -1;
    int m_iBestAudio = -1;
    int64_t m_llStartPos = 0;
    bool m_bEnded = false;
    std::optional<double> m_readFrontier;
};

}  // namespace filedecoder
