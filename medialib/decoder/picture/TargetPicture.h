// Which decoded picture a read delivers: after a seek, the picture on show
// at the target (the last one starting at or before it) is kept until a
// later one shows it is the one, and that later one is delivered next. Also
// the video clock, the time of the next picture expected.
#pragma once

#include <optional>

#include "LibavOwners.h"

namespace filedecoder {

class TargetPicture {
public:
    TargetPicture() : m_last(qbav::NewFrame()) {}

    enum class Choice {
        Keep,         // kept as the target's candidate, nothing to deliver
        DeliverLast,  // the candidate is delivered; the offered picture comes next
        DeliverThis,  // the offered picture is delivered
    };
    // Decides over a decoded picture shown from ft for dur seconds. Keep
    // and DeliverLast take the frame over.
    Choice Offer(AVFrame* pFrame, double ft, double dur);
    // After the offered picture was delivered: it becomes the last one.
    void Delivered(AVFrame* pFrame, double ft, double dur) { KeepLast(pFrame, ft, dur, true); }

    // The picture kept for the target and not delivered yet.
    bool HasCandidate() const { return m_lastTime && !m_bLastDelivered; }
    const AVFrame* Last() const { return m_last.get(); }
    // When the last picture is shown, if there is one.
    const std::optional<double>& LastTime() const { return m_lastTime; }
    // At the end of the input with the target still ahead: the candidate is
    // the picture on show; null when there is none.
    const AVFrame* TakeCandidateAtEnd();
    // The picture decoded after a delivered candidate, into pFrame.
    bool TakePending(AVFrame* pFrame);

    const std::optional<double>& Target() const { return m_target; }
    void SetTarget(std::optional<double> t) { m_target = t; }
    // A target decoded forward to: the last picture serves again when it is
    // still on show there.
    void AimForward(double x);

    double Clock() const { return m_dbClock; }
    void SetClock(double t) { m_dbClock = t; }

    // Forgets every picture and the target.
    void Reset();

private:
    void KeepLast(AVFrame* pFrame, double ft, double dur, bool bDelivered);

    qbav::FramePtr m_last;             // the last decoded picture, delivered or passed over
    std::optional<double> m_lastTime;  // set while there is a last picture
    bool m_bLastDelivered = false;
    qbav::FramePtr m_pending;  // decoded after a seek's picture, delivered next; null for none
    std::optional<double> m_target;
    double m_dbClock = 0;
};

}  // namespace filedecoder
