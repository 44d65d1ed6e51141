// When a seek is decoded forward instead of repositioning the demuxer, and
// what follows a demuxer seek that landed past its target: seeks further
// back, the distance doubling each time, and at last from the first byte.
#pragma once

#include <cstdint>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace filedecoder {

// Where the reading stands, as the forward reach needs it.
struct SReadPosition {
    bool bAudioOn = false;
    double dbAudioClock = 0;
    std::optional<double> audioTarget;
    const AVStream* pVideo = nullptr;  // null without video
    std::optional<double> lastPictureTime;
    std::optional<double> videoTarget;
    bool bInputEnded = false;
    int64_t llStartPos = 0;
};

// A seek further back to the same target.
struct SReseek {
    double dbPos = 0;
    bool bFromStart = false;
};

class SeekPolicy {
public:
    // x is reached by decoding on from where the reading stands.
    bool CanReachForward(double x, const SReadPosition& pos) const;

    // A video packet reached the decoder (t from the start position), or one
    // was dropped (the decoder misses a picture then).
    void NoteVideoPacket(double t);
    void NoteVideoPacketDropped() { m_bVideoContinuous = false; }

    // A seek asked by the host that goes to the demuxer.
    void BeginSeek();
    // A demuxer seek to dbPos was made (bOk: it succeeded).
    void DemuxerSought(double dbPos, bool bOk, bool bFromStart);
    // Forgets what was decoded (a new file, a seek).
    void ResetReading();

    // The first item after a demuxer seek is still to be checked.
    bool CheckingLanding() const { return m_bCheckLanding; }
    void StopLandingCheck() { m_bCheckLanding = false; }
    // Called with the time of the first item decoded after a demuxer seek
    // to dbTarget on stream st. True (and a seek further back is due) when it
    // lies past the target while the file has earlier material.
    bool LandedLate(double dbFirstTime, double dbTarget, const AVStream* st, int64_t llStartPos,
                    const AVFormatContext* pFormat);
    // A seek further back is due: nothing decoded is delivered meanwhile.
    bool ReseekDue() const { return m_reseek.has_value(); }
    // The due seek for dbTarget; the next one goes twice as far back.
    SReseek TakeReseek(double dbTarget);

    int DemuxerSeeks() const { return m_nDemuxerSeeks; }

private:
    std::optional<double> m_videoFrontier;  // latest video packet given to the decoder, seconds
    bool m_bVideoContinuous = true;         // no video packet dropped since the last demuxer seek
    int m_nDemuxerSeeks = 0;
    bool m_bCheckLanding = false;
    std::optional<bool> m_reseek;  // due; true: from the first byte
    double m_dbLastSeekPos = 0;
    double m_dbBackoff = 1.0;
    bool m_bStartTried = false;  // the last resort: from the file's first byte
};

}  // namespace filedecoder
