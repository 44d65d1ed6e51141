// The GIF preview pane.
#include "app/PreviewGIFView.h"

#include "app/MyOpenGLView.h"
#include "app/ViewGeometry.h"
#include "app/gif/LayerPlacement.h"
#include "platform/Images.h"

#include <QPaintEvent>
#include <QPainter>

using platform::NSRect;

PreviewGIFView::PreviewGIFView(QWidget* parent) : QWidget(parent) {}

void PreviewGIFView::setVideoView(MyOpenGLView* view) { m_videoView = view; }

MyOpenGLView* PreviewGIFView::videoView() const { return m_videoView.data(); }

QList<LayerView*> PreviewGIFView::layers() const {
    return m_videoView ? m_videoView->layers() : QList<LayerView*>();
}

void PreviewGIFView::drawRect(const NSRect&) {
    if (m_painter == nullptr) return;
    if (m_image.isNull()) m_image = platform::ImageNamed(QStringLiteral("preview_video_bg.png"));
    // The whole frame goes into the bounds: a partial repaint only clips it.
    platform::DrawImageInRect(*m_painter, m_image, ViewBounds(this), height());
    drawEffects();
}

void PreviewGIFView::drawEffects() {
    if (m_painter == nullptr || !m_videoView) return;
    const MyOpenGLView* video = m_videoView.data();
    // The pane shows the video's picture alone, as the GIF does; a video view
    // without an area gives no placement.
    MyOpenGLView::DrawLayerEffects(
        *m_painter, video->layers(),
        PlaceLayers(video->frame(), video->pictureRect(), width(), height()), height());
}

void PreviewGIFView::paintEvent(QPaintEvent* event) { PaintWithDrawRect(this, m_painter, event); }
