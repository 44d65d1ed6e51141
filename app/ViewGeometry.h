// A widget's place in unflipped coordinates: its frame in its parent
// (origin at the parent's bottom left), its bounds, positions of mouse
// events in its own unflipped coordinates, and paint events handed on in them.
#pragma once

#include "platform/Geometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointF>

class QWidget;

// The widget's frame in its parent's unflipped coordinates; a widget without
// a parent is placed as in a parent of height 0.
platform::NSRect ViewFrame(const QWidget* view);
// Places the widget at the frame given in its parent's unflipped coordinates.
void SetViewFrame(QWidget* view, const platform::NSRect& frame);
// (0, 0, width, height).
platform::NSRect ViewBounds(const QWidget* view);
// A position in the widget's Qt coordinates, in its unflipped ones.
platform::NSPoint LocationInView(const QWidget* view, const QPointF& qtPosition);

// Hands a paint event to the view's drawRect, with the repainted part in the
// view's unflipped coordinates; painter points at a painter on the view while
// drawRect runs, and is null again after.
template <class View>
void PaintWithDrawRect(View* view, QPainter*& painter, const QPaintEvent* event) {
    QPainter onView(view);
    painter = &onView;
    view->drawRect(platform::RectFromQt(QRectF(event->rect()), view->height()));
    painter = nullptr;
}
