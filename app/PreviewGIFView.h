// The pane of the preview sheet: the frame being previewed with the overlay
// layers of the video view drawn over it, placed from the video's picture in
// the view onto the pane. The layers are read from the video view at every
// redraw, so the pane always shows its current set.
#pragma once

#include "platform/Geometry.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class LayerView;
class MyOpenGLView;
class QPainter;

class PreviewGIFView : public QWidget {
    Q_OBJECT

public:
    explicit PreviewGIFView(QWidget* parent = nullptr);

    // The frame shown; "preview_video_bg.png" until the first one.
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }

    // The video view whose layers are drawn; not owned. Without one (or once
    // it is gone) no layer is drawn.
    void setVideoView(MyOpenGLView* view);
    MyOpenGLView* videoView() const;
    // The video view's current layers (none without a video view).
    QList<LayerView*> layers() const;

    void awakeFromNib() {}
    // Draws into the painter of the paint event in progress.
    void drawRect(const platform::NSRect& dirty);
    void drawEffects();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QPointer<MyOpenGLView> m_videoView;
    QPainter* m_painter = nullptr;
};
