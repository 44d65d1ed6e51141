// The GIF frame record.
#include "app/GIFFrame.h"

#include "platform/UserDefaults.h"

#include <wand/MagickWand.h>

#include <cmath>
#include <limits>

using platform::NSRect;

namespace {

// Truncated towards zero; what no int can hold gives the nearest int (0 for not-a-number).
int Truncated(double v) {
    // NaN is handled first because every comparison with it is false and casting it to int is
    // undefined.
    if (std::isnan(v)) return 0;
    // Clamping here also covers the infinities; casting a double that no int can hold is
    // undefined.
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

GIFFrame::GIFFrame(double interval, const QString& image, uint64_t index, const NSRect& visibleRect)
    : m_index(index), m_interval(interval), m_path(image), m_visibleRect(visibleRect) {}

GIFFrame::~GIFFrame() {
    // Only the wand held at destruction is destroyed; one replaced earlier through setWand is not.
    if (m_wand != nullptr) DestroyMagickWand(m_wand);
}

std::unique_ptr<GIFFrame> GIFFrame::gifFrameWithInterval(double interval, const QString& image,
                                                         uint64_t index,
                                                         const NSRect& visibleRect) {
    // The frame is handed out through unique_ptr because it holds a mutex and an owned wand and
    // cannot be copied.
    return std::make_unique<GIFFrame>(interval, image, index, visibleRect);
}

std::unique_ptr<GIFFrame> GIFFrame::gifFrameWithInterval(double interval, const QString& image,
                                                         uint64_t index) {
    // The shorter overloads fill in index 0 and the zero rectangle, which pageString treats as the
    // whole canvas.
    return gifFrameWithInterval(interval, image, index, platform::NSZeroRect);
}

std::unique_ptr<GIFFrame> GIFFrame::gifFrameWithInterval(double interval, const QString& image) {
    return gifFrameWithInterval(interval, image, 0, platform::NSZeroRect);
}

std::unique_ptr<GIFFrame> GIFFrame::gifFrameWithInterval(double interval) {
    return gifFrameWithInterval(interval, QString(), 0, platform::NSZeroRect);
}

QString GIFFrame::path() const {
    // The lock lets another thread read path, visibleRect and image while the main thread sets
    // them; each getter returns a copy.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

void GIFFrame::setPath(const QString& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
}

NSRect GIFFrame::visibleRect() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_visibleRect;
}

void GIFFrame::setVisibleRect(const NSRect& rect) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_visibleRect = rect;
}

QImage GIFFrame::image() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_image;
}

void GIFFrame::setImage(const QImage& image) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_image = image;
}

QString GIFFrame::pageString() {
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // W and H are read from the defaults on every call, so a change of size shows up in the next
    // page string.
    const float W = defaults.floatForKey(QStringLiteral("width"));
    const float H = defaults.floatForKey(QStringLiteral("height"));
    NSRect r;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The zero rectangle is replaced under the lock by (0, 0, W, H) and written back, so
        // visibleRect() returns that size from then on.
        if (m_visibleRect == platform::NSZeroRect) m_visibleRect.size = platform::NSMakeSize(W, H);
        r = m_visibleRect;
    }
    // The y offset is flipped from bottom-left to top-left. With W 400, H 300 and rect (10, 20,
    // 100, 50), this gives "100x50+10+230".
    return QString::asprintf("%dx%d+%d+%d", Truncated(r.size.width), Truncated(r.size.height),
                             Truncated(r.origin.x), Truncated(H - r.size.height - r.origin.y));
}
