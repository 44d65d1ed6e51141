// Helpers of the application's view tests: mouse events given in a widget's
// unflipped coordinates, rendering widgets into images, the main loop, the
// diagnostic log, and a file player that hands out a frame of our own.
#pragma once

#include "FilePlayer.h"
#include "QtTestSupport.h"
#include "platform/Geometry.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

namespace app_test {

// Mouse events sent straight to the widget, positions in its unflipped
// coordinates.
inline void SendMouse(QWidget* widget, QEvent::Type type, const platform::NSPoint& p,
                      Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF local = platform::PointToQt(p, widget->height());
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
inline void Press(QWidget* w, const platform::NSPoint& p) {
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}
inline void DragTo(QWidget* w, const platform::NSPoint& p) {
    SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
inline void Release(QWidget* w, const platform::NSPoint& p) {
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
inline void Click(QWidget* w, const platform::NSPoint& p) {
    Press(w, p);
    Release(w, p);
}

// The widget drawn into an opaque image (over white), optionally only the
// region given in Qt coordinates: the paint event then gets that rectangle.
inline QImage Render(QWidget* widget, const QRect& region = QRect()) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    if (region.isNull())
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    else
        widget->render(&image, region.topLeft(), QRegion(region), QWidget::DrawChildren);
    return image;
}

// The pixel at an unflipped point of an image.
inline QColor PixelAt(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x), static_cast<int>(image.height() - 1 - y));
}

inline std::string S(const platform::NSRect& r) {
    return platform::NSStringFromRect(r).toStdString();
}

inline bool Near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

using qt_test::SpinUntil;

// Runs deferred deletions and queued work.
inline void DrainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The diagnostic lines written since the last ClearLog.
inline std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}
inline QStringList& LogLines() {
    static QStringList lines;
    return lines;
}
inline void CaptureLog() {
    platform::SetSystemLogSink([](const QString& line) {
        std::lock_guard<std::mutex> guard(LogLock());
        LogLines() << line;
    });
}
inline QStringList Log() {
    std::lock_guard<std::mutex> guard(LogLock());
    return LogLines();
}
inline void ClearLog() {
    std::lock_guard<std::mutex> guard(LogLock());
    LogLines().clear();
}

// A player whose current frame is an RGB24 picture the test paints; it
// counts the frame locks and checks that they are balanced.
class FakeFilePlayer : public CFilePlayer {
public:
    // A frame of w × h (line size w * 3 unless given), every pixel black.
    void setFrame(int w, int h, int lineSize = 0, int colorFormat = CF_RGB24) {
        width = w;
        height = h;
        line = lineSize != 0 ? lineSize : w * 3;
        format = colorFormat;
        pixels.assign(static_cast<size_t>(std::max(line, 0)) * std::max(h, 0), 0);
        hasFrame = true;
    }
    // Fills x in [x0, x1) of every row.
    void fillColumns(int x0, int x1, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = pixels.data() + static_cast<size_t>(y) * line + x * 3;
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
    }

    void* LockCurrentFrame(SVideoFormat* pFormat, double* pdbTime) override {
        ++locks;
        if (!hasFrame) return nullptr;
        if (held) ++doubleLocks;
        held = true;
        ++handedOut;
        pFormat->iWidth = width;
        pFormat->iHeight = height;
        pFormat->iLineSize[0] = line;
        pFormat->enumColorFormat = format;
        *pdbTime = 1.5;
        return pixels.data();
    }
    void UnlockCurrentFrame() override {
        if (!held) ++strayUnlocks;
        held = false;
        ++unlocks;
    }

    int Open(const char*, const IFOInfo*) override { return 0; }
    double GetDuration() override { return 0; }
    int GetVideoStreamCount() override { return 0; }
    int GetAudioStreamCount() override { return 0; }
    int GetSubtitleStreamCount() override { return 0; }
    int SetVideoStream(int) override { return -1; }
    int SetAudioStream(int) override { return -1; }
    int SetSubtitleStream(int, const char*) override { return -1; }
    int SetSubtitleCodePage(const char*) override { return 0; }
    int SetSubtitleFont(const SSubtitleFont&) override { return 0; }
    int GetStatus() override { return 1; }
    int Release() override { return 0; }
    int SetVideoWindow(void*, int, int) override { return -1; }
    int ResizeVideoWindow(int, int) override { return -1; }
    int ClearVideoWindow() override { return -1; }
    int SetEventCallback(FilePlayerEventCallback, void*) override { return 0; }
    int Seek(double) override { return 0; }
    double GetPos() override { return 1.5; }
    bool IsBufferEmpty() override { return false; }
    int SetVolume(double) override { return 0; }
    int Play() override { return 0; }
    int Stop(bool) override { return 0; }
    int Pause() override { return 0; }

    bool hasFrame = false;
    int width = 0, height = 0, line = 0, format = CF_RGB24;
    std::vector<uint8_t> pixels;
    bool held = false;
    int locks = 0, unlocks = 0, handedOut = 0, doubleLocks = 0, strayUnlocks = 0;
};

}  // namespace app_test
