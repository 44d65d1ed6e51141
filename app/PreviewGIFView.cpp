// The GIF preview pane.
#include "app/PreviewGIFView.h"

#include "app/MyOpenGLView.h"
#include "app/ViewGeometry.h"
#include "platform/Images.h"

#include <QPaintEvent>
#include <QPainter>

using platform::NSRect;

PreviewGIFView::PreviewGIFView(QWidget* parent) : QWidget(parent) {}

QList<LayerView*> PreviewGIFView::layers() const {
  MyOpenGLView* video = MyOpenGLView::sharedMyOpenGLView();
  return video != nullptr ? video->layers() : QList<LayerView*>();
}

void PreviewGIFView::drawRect(const NSRect&) {
  if (m_painter == nullptr) return;
  if (m_image.isNull()) m_image = platform::ImageNamed(QStringLiteral("preview_video_bg.png"));
  // The whole frame goes into the bounds: a partial repaint only clips it.
  platform::DrawImageInRect(*m_painter, m_image, ViewBounds(this), height());
  drawEffects();
}

void PreviewGIFView::drawEffects() {
  if (m_painter == nullptr) return;
  MyOpenGLView* video = MyOpenGLView::sharedMyOpenGLView();
  if (video == nullptr) return;
  const NSRect vb = video->bounds();
  // A video view without an area gives no scale.
  if (vb.size.width <= 0 || vb.size.height <= 0) return;
  const double sx = width() / vb.size.width;
  const double sy = height() / vb.size.height;
  MyOpenGLView::DrawLayerEffects(*m_painter, video->layers(), video->frame(), sx, sy, height());
}

void PreviewGIFView::paintEvent(QPaintEvent* event) {
  PaintWithDrawRect(this, m_painter, event);
}
