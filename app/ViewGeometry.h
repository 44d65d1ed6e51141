// A widget's place in unflipped coordinates: its frame in its parent
// (origin at the parent's bottom left), its bounds, and positions of mouse
// events in its own unflipped coordinates.
#pragma once

#include "platform/Geometry.h"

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
