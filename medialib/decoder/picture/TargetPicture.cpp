// The choice of the picture delivered for a seek target.
#include "decoder/picture/TargetPicture.h"

#include "decoder/StreamTime.h"

namespace filedecoder {

TargetPicture::Choice TargetPicture::Offer(AVFrame* pFrame, double ft, double dur) {
    if (!m_target) return Choice::DeliverThis;
    if (ft <= *m_target + kTimeEpsilon) {
        // Shown at or before the target: the candidate until a later picture comes.
        KeepLast(pFrame, ft, dur, false);
        return Choice::Keep;
    }
    m_target.reset();
    if (!HasCandidate()) return Choice::DeliverThis;
    // The candidate is the picture on show at the target; this one comes next.
    m_pending = qbav::NewFrame();
    if (m_pending) av_frame_move_ref(m_pending.get(), pFrame);
    m_bLastDelivered = true;
    m_dbClock = ft;
    return Choice::DeliverLast;
}

const AVFrame* TargetPicture::TakeCandidateAtEnd() {
    if (!m_target || !HasCandidate()) return nullptr;
    m_target.reset();
    m_bLastDelivered = true;
    return m_last.get();
}

bool TargetPicture::TakePending(AVFrame* pFrame) {
    if (!m_pending) return false;
    av_frame_unref(pFrame);
    av_frame_move_ref(pFrame, m_pending.get());
    m_pending.reset();
    return true;
}

void TargetPicture::AimForward(double x) {
    m_target = x;
    if (m_lastTime && *m_lastTime <= x + kTimeEpsilon) m_bLastDelivered = false;
}

void TargetPicture::KeepLast(AVFrame* pFrame, double ft, double dur, bool bDelivered) {
    av_frame_unref(m_last.get());
    av_frame_move_ref(m_last.get(), pFrame);
    m_lastTime = ft;
    m_bLastDelivered = bDelivered;
    m_dbClock = ft + dur;
}

void TargetPicture::Reset() {
    av_frame_unref(m_last.get());
    m_pending.reset();
    m_lastTime.reset();
    m_bLastDelivered = false;
    m_target.reset();
}

}  // namespace filedecoder
