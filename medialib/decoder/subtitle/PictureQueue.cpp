// The waiting, shown and known subtitle pictures of a source.
#include "decoder/subtitle/PictureQueue.h"

namespace filedecoder {

namespace {

// Decoded pictures kept for seeks back.
constexpr size_t kHistory = 512;

}  // namespace

void PictureQueue::Add(const SubPicturePtr& p) {
    for (const SubPicturePtr& h : m_history)
        if (h->dbTime == p->dbTime && h->sub.start_display_time == p->sub.start_display_time &&
            h->sub.end_display_time == p->sub.end_display_time &&
            h->sub.num_rects == p->sub.num_rects)
            return;
    m_history.push_back(p);
    if (m_history.size() > kHistory) m_history.pop_front();
    Queue(p);
}

void PictureQueue::Queue(const SubPicturePtr& p) {
    auto it = m_queue.end();
    while (it != m_queue.begin() && (*(it - 1))->Start() > p->Start()) --it;
    m_queue.insert(it, p);
}

void PictureQueue::Drop() {
    m_current.reset();
    m_queue.clear();
}

void PictureQueue::Forget() {
    Drop();
    m_history.clear();
}

void PictureQueue::Restore(double t) {
    for (const SubPicturePtr& p : m_history)
        if (p->End() >= t) Queue(p);
}

SubPicture* PictureQueue::At(double t) {
    while (!m_queue.empty()) {
        const SubPicturePtr& q = m_queue.front();
        if (m_current && t <= m_current->End() && t <= q->Start()) break;
        m_current = q;
        m_queue.pop_front();
    }
    SubPicture* p = m_current.get();
    if (!p) return nullptr;
    if (t > p->End()) {
        m_current.reset();
        return nullptr;
    }
    if (t < p->Start() || p->sub.num_rects == 0 || !p->sub.rects[0]) return nullptr;
    return p;
}

}  // namespace filedecoder
