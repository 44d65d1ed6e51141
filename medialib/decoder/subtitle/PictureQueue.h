// Decoded subtitle pictures of one source: those waiting in order of their
// start, those on show, and a history of those decoded so that a seek back
// shows one whose packet lies before where the demuxer lands.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "decoder/subtitle/SubPicture.h"

namespace filedecoder {

class PictureQueue {
public:
    // A decoded picture; one read again after a seek is already known.
    void Add(const SubPicturePtr& p);
    // Drops the pictures on show and those waiting.
    void Drop();
    // Drops everything, the history too.
    void Forget();
    // After a seek to t: the known pictures still to be shown wait again.
    void Restore(double t);
    // The pictures on show at t with something to show, in order of their
    // start, the queue advanced to t: every text picture whose time covers
    // t, and the latest bitmap picture (a bitmap picture is a whole screen:
    // one that starts takes the place of the one before).
    std::vector<SubPicturePtr> At(double t);
    size_t Queued() const { return m_queue.size(); }
    // The start of the last picture waiting, if one waits.
    std::optional<double> LastStart() const;

private:
    void Queue(const SubPicturePtr& p);

    std::deque<SubPicturePtr> m_queue;    // in order of their start
    std::vector<SubPicturePtr> m_onShow;  // started and not ended, in order of their start
    std::deque<SubPicturePtr> m_history;
};

}  // namespace filedecoder
