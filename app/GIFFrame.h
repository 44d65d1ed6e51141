// A record for one frame of a GIF being assembled: its number, interval,
// source, the part of the canvas it covers, zoom and offset, and its pixels
// as an ImageMagick wand and as an image. The part covered can be written as
// an ImageMagick page geometry ("WxH+X+Y", origin at the top left).
#pragma once

#include "platform/Geometry.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

struct _MagickWand;

class GIFFrame {
public:
    GIFFrame(double interval, const QString& image, uint64_t index,
             const platform::NSRect& visibleRect);
    // Destroys the wand it holds.
    ~GIFFrame();
    GIFFrame(const GIFFrame&) = delete;
    GIFFrame& operator=(const GIFFrame&) = delete;

    static std::unique_ptr<GIFFrame> gifFrameWithInterval(double interval, const QString& image,
                                                          uint64_t index,
                                                          const platform::NSRect& visibleRect);
    static std::unique_ptr<GIFFrame> gifFrameWithInterval(double interval, const QString& image,
                                                          uint64_t index);
    static std::unique_ptr<GIFFrame> gifFrameWithInterval(double interval, const QString& image);
    static std::unique_ptr<GIFFrame> gifFrameWithInterval(double interval);

    uint64_t index() const { return m_index; }
    void setIndex(uint64_t index) { m_index = index; }
    double interval() const { return m_interval; }
    void setInterval(double interval) { m_interval = interval; }
    QString path() const;
    void setPath(const QString& path);
    // The covered part in bottom-left coordinates; the zero rectangle stands
    // for the whole canvas.
    platform::NSRect visibleRect() const;
    void setVisibleRect(const platform::NSRect& rect);
    double zoomFactor() const { return m_zoomFactor; }
    void setZoomFactor(double zoom) { m_zoomFactor = zoom; }
    platform::NSPoint offset() const { return m_offset; }
    void setOffset(const platform::NSPoint& offset) { m_offset = offset; }
    // The frame owns the wand it holds when it is destroyed. Setting another
    // one does not destroy the one held before: that one is the caller's again.
    _MagickWand* wand() const { return m_wand; }
    void setWand(_MagickWand* wand) { m_wand = wand; }
    platform::NSSize size() const { return m_size; }
    void setSize(const platform::NSSize& size) { m_size = size; }
    QImage image() const;
    void setImage(const QImage& image);

    // "%dx%d+%d+%d": width, height, x and H - height - y, each truncated
    // towards zero, with W and H the "width" and "height" user defaults. A
    // zero visibleRect first becomes (0, 0, W, H), and stays so.
    QString pageString();
    QString visibleRectString() { return pageString(); }

private:
    uint64_t m_index = 0;
    double m_interval = 0;
    mutable std::mutex m_lock;  // path, image and visibleRect are read and written whole
    QString m_path;
    platform::NSRect m_visibleRect;
    double m_zoomFactor = 1.0;
    platform::NSPoint m_offset;
    _MagickWand* m_wand = nullptr;
    platform::NSSize m_size;
    QImage m_image;
};
