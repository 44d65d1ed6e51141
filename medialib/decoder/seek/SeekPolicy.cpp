// Forward reach, late landing and back-off of the decoder's seeks.
#include "decoder/seek/SeekPolicy.h"

#include <algorithm>

#include "decoder/StreamTime.h"

namespace filedecoder {

namespace {

// Without a key-frame index, a forward seek this close is decoded forward.
constexpr double kForwardReach = 1.0;
// Back-off beyond which a late landing is accepted.
constexpr double kMaxBackoff = 64;

}  // namespace

bool SeekPolicy::CanReachForward(double x, const SReadPosition& pos) const {
    if (pos.bAudioOn) {
        double from =
            pos.audioTarget ? std::min(*pos.audioTarget, pos.dbAudioClock) : pos.dbAudioClock;
        if (x + kTimeEpsilon < from) return false;
    }
    if (!pos.pVideo) {
        // Audio only: a short step forward is decoded.
        return pos.bAudioOn && x - pos.dbAudioClock <= kForwardReach;
    }
    if (!m_bVideoContinuous || !m_videoFrontier) return false;
    if (pos.lastPictureTime) {
        if (x + kTimeEpsilon < *pos.lastPictureTime) return false;
    } else if (pos.videoTarget) {
        if (x + kTimeEpsilon < *pos.videoTarget) return false;
    }
    if (pos.bInputEnded) return true;  // nothing left to seek to: what remains is decoded

    const double frontier = *m_videoFrontier;
    if (x - frontier <= kForwardReach) return true;
    // Further on, a demuxer seek would land on the key frame at or before x;
    // when the index reaches x and that frame is not past what the decoder
    // already has, decoding on is cheaper.
    const AVStream* st = pos.pVideo;
    AVStream* pst = const_cast<AVStream*>(st);
    const int nEntries = avformat_index_get_entries_count(st);
    if (st->time_base.num <= 0 || st->time_base.den <= 0 || nEntries <= 0) return false;
    const int64_t ts =
        static_cast<int64_t>((pos.llStartPos + x) * st->time_base.den / st->time_base.num);
    const AVIndexEntry* last = avformat_index_get_entry(pst, nEntries - 1);
    if (!last || last->timestamp < ts) return false;  // the index does not reach that far yet
    const AVIndexEntry* key =
        avformat_index_get_entry_from_timestamp(pst, ts, AVSEEK_FLAG_BACKWARD);
    return key && StreamSeconds(key->timestamp, st) - pos.llStartPos <= frontier + kTimeEpsilon;
}

void SeekPolicy::NoteVideoPacket(double t) {
    if (!m_videoFrontier || t > *m_videoFrontier) m_videoFrontier = t;
}

void SeekPolicy::BeginSeek() {
    m_dbBackoff = 1.0;
    m_bStartTried = false;
}

void SeekPolicy::DemuxerSought(double dbPos, bool bOk, bool bFromStart) {
    ++m_nDemuxerSeeks;
    m_dbLastSeekPos = dbPos;
    m_bCheckLanding = bOk && !bFromStart;
    m_reseek.reset();
}

void SeekPolicy::ResetReading() {
    m_videoFrontier.reset();
    m_bVideoContinuous = true;
}

bool SeekPolicy::LandedLate(double dbFirstTime, double dbTarget, const AVStream* st,
                            int64_t llStartPos, const AVFormatContext* pFormat) {
    m_bCheckLanding = false;
    if (dbFirstTime <= dbTarget + kTimeEpsilon || m_dbBackoff > kMaxBackoff) return false;
    double first = 0;
    if (st->start_time != AV_NOPTS_VALUE) first = StreamSeconds(st->start_time, st) - llStartPos;
    if (dbFirstTime <= first + kTimeEpsilon) return false;  // the stream's very first item
    bool bFromStart = false;
    if (m_dbLastSeekPos <= first) {
        // Sought to the beginning and still late: read from the first byte.
        if (m_bStartTried || !pFormat->iformat || (pFormat->iformat->flags & AVFMT_NO_BYTE_SEEK))
            return false;
        m_bStartTried = true;
        bFromStart = true;
    }
    m_reseek = bFromStart;
    return true;
}

SReseek SeekPolicy::TakeReseek(double dbTarget) {
    SReseek r{dbTarget - m_dbBackoff, m_reseek.value_or(false)};
    m_dbBackoff *= 2;
    return r;
}

}  // namespace filedecoder
