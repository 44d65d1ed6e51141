// Decoded subtitle pictures of one source: those waiting in order of their
// start, the one on show, and a history of those decoded so that a seek back
// shows one whose packet lies before where the demuxer lands.
#pragma once

#include <cstddef>
#include <deque>

#include "decoder/subtitle/SubPicture.h"

namespace filedecoder {

class PictureQueue {
public:
    // A decoded picture; one read again after a seek is already known.
    void Add(const SubPicturePtr& p);
    // Drops the picture on show and those waiting.
    void Drop();
    // Drops everything, the history too.
    void Forget();
    // After a seek to t: the known pictures still to be shown wait again.
    void Restore(double t);
    // The picture on show at t, the queue advanced to it; null when none
    // shows or it has nothing to show.
    SubPicture* At(double t);
    size_t Queued() const { return m_queue.size(); }

private:
    void Queue(const SubPicturePtr& p);

    std::deque<SubPicturePtr> m_queue;  // in order of their start
    SubPicturePtr m_current;
    std::deque<SubPicturePtr> m_history;
};

}  // namespace filedecoder
