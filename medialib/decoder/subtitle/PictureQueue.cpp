// The waiting, shown and known subtitle pictures of a source.
#include "decoder/subtitle/PictureQueue.h"

#include <algorithm>
#include <cstring>

namespace filedecoder {

namespace {

// Decoded pictures kept for seeks back.
constexpr size_t kHistory = 512;

// A dialogue line without its leading read order, which the decoder counts
// afresh after a flush.
const char* AfterReadOrder(const char* szLine) {
    // Null stays null; a line without a comma is returned whole. "12,0,Default,,Hi" gives
    // "0,Default,,Hi".
    if (!szLine) return nullptr;
    const char* comma = std::strchr(szLine, ',');
    return comma ? comma + 1 : szLine;
}

bool SameText(const char* a, const char* b) {
    // Two null texts are equal, one null and one text are not.
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

bool SameRect(const AVSubtitleRect& a, const AVSubtitleRect& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case SUBTITLE_ASS:
        return SameText(AfterReadOrder(a.ass), AfterReadOrder(b.ass));
    case SUBTITLE_TEXT:
        return SameText(a.text, b.text);
    case SUBTITLE_BITMAP: {
        // Geometry is compared first, so the byte counts below hold for both rectangles.
        if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || a.nb_colors != b.nb_colors ||
            a.linesize[0] != b.linesize[0])
            return false;
        // With a plane missing, the rectangles are equal only when the plane pointers match.
        if (!a.data[0] || !b.data[0] || !a.data[1] || !b.data[1])
            return a.data[0] == b.data[0] && a.data[1] == b.data[1];
        // Negative sizes count as zero. A height of 40 with a line size of 256 compares 10240
        // index bytes; 16 colours compare 64 palette bytes.
        const size_t n =
            static_cast<size_t>(a.h > 0 ? a.h : 0) * (a.linesize[0] > 0 ? a.linesize[0] : 0);
        const size_t colours = static_cast<size_t>(a.nb_colors > 0 ? a.nb_colors : 0) * 4;
        return std::memcmp(a.data[0], b.data[0], n) == 0 &&
               std::memcmp(a.data[1], b.data[1], colours) == 0;
    }
    // Other types are equal once their types match.
    default:
        return true;
    }
}

// The same subtitle decoded again: same times and same content.
bool SamePicture(const SubPicture& a, const SubPicture& b) {
    // Exact comparison: the same packet decoded again gives the same times.
    if (a.dbTime != b.dbTime || a.sub.start_display_time != b.sub.start_display_time ||
        a.sub.end_display_time != b.sub.end_display_time || a.sub.num_rects != b.sub.num_rects)
        return false;
    for (unsigned i = 0; i < a.sub.num_rects; ++i) {
        const AVSubtitleRect* ra = a.sub.rects[i];
        const AVSubtitleRect* rb = b.sub.rects[i];
        // A null rectangle equals only a null one.
        if (!ra || !rb ? ra != rb : !SameRect(*ra, *rb)) return false;
    }
    return true;
}

// Only the first rectangle's type decides how a picture is treated.
bool HasContent(const SubPicture& p) { return p.sub.num_rects > 0 && p.sub.rects[0]; }

// Bitmaps, and pictures without rectangles that clear them.
bool IsScreen(const SubPicture& p) {
    return !HasContent(p) || p.sub.rects[0]->type == SUBTITLE_BITMAP;
}

}  // namespace

void PictureQueue::Add(const SubPicturePtr& p) {
    // A picture decoded again after a seek is already in the history and may be waiting again
    // through Restore, so it is neither recorded nor queued twice.
    for (const SubPicturePtr& h : m_history)
        if (SamePicture(*h, *p)) return;
    m_history.push_back(p);
    // At most 512 pictures are kept; the oldest goes first.
    if (m_history.size() > kHistory) m_history.pop_front();
    Queue(p);
}

void PictureQueue::Queue(const SubPicturePtr& p) {
    // Searching from the back puts a new picture after any with the same start: with starts 1, 3
    // and 5, a new 3 goes between the old 3 and 5.
    auto it = m_queue.end();
    while (it != m_queue.begin() && (*(it - 1))->Start() > p->Start()) --it;
    m_queue.insert(it, p);
}

void PictureQueue::Drop() {
    // The history stays, so Restore can bring pictures back.
    m_onShow.clear();
    m_queue.clear();
}

void PictureQueue::Forget() {
    Drop();
    m_history.clear();
}

void PictureQueue::Restore(double t) {
    // Pictures that started before t but still show at t wait again too; Queue sorts them,
    // whatever order the history holds.
    for (const SubPicturePtr& p : m_history)
        if (p->End() >= t) Queue(p);
}

std::optional<double> PictureQueue::LastStart() const {
    if (m_queue.empty()) return std::nullopt;
    return m_queue.back()->Start();
}

std::vector<SubPicturePtr> PictureQueue::At(double t) {
    // Each started picture moves to m_onShow; a bitmap or empty picture first removes any earlier
    // one of those kinds, so an empty picture clears the bitmap on show.
    while (!m_queue.empty() && m_queue.front()->Start() <= t) {
        SubPicturePtr q = std::move(m_queue.front());
        m_queue.pop_front();
        if (IsScreen(*q))
            m_onShow.erase(std::remove_if(m_onShow.begin(), m_onShow.end(),
                                          [](const SubPicturePtr& p) { return IsScreen(*p); }),
                           m_onShow.end());
        m_onShow.push_back(std::move(q));
    }
    // A picture ending exactly at t is still shown.
    m_onShow.erase(std::remove_if(m_onShow.begin(), m_onShow.end(),
                                  [t](const SubPicturePtr& p) { return t > p->End(); }),
                   m_onShow.end());
    std::vector<SubPicturePtr> shown;
    // Empty pictures stay in m_onShow until they end, but are never returned.
    for (const SubPicturePtr& p : m_onShow)
        if (HasContent(*p)) shown.push_back(p);
    return shown;
}

}  // namespace filedecoder
