// Widget geometry in unflipped coordinates.
#include "app/ViewGeometry.h"

#include <QWidget>

using platform::NSRect;

namespace {

// The parent's height flips y between Qt's top-left origin and the unflipped bottom-left one.
double ParentHeight(const QWidget* view) {
    const QWidget* parent = view->parentWidget();
    return parent != nullptr ? parent->height() : 0.0;
}

}  // namespace

NSRect ViewFrame(const QWidget* view) {
    if (view == nullptr) return platform::NSZeroRect;
    return platform::RectFromQt(QRectF(view->geometry()), ParentHeight(view));
}

void SetViewFrame(QWidget* view, const NSRect& frame) {
    if (view == nullptr) return;
    // toRect rounds the frame to whole pixels.
    view->setGeometry(platform::RectToQt(frame, ParentHeight(view)).toRect());
}

NSRect ViewBounds(const QWidget* view) {
    if (view == nullptr) return platform::NSZeroRect;
    return platform::NSMakeRect(0, 0, view->width(), view->height());
}

// The widget's own height flips the point, since the position is in its own coordinates. A null
// widget flips over 0.
platform::NSPoint LocationInView(const QWidget* view, const QPointF& qtPosition) {
    return platform::PointFromQt(qtPosition, view != nullptr ? view->height() : 0.0);
}
