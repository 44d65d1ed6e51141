// Points, sizes and rectangles in the application's unflipped coordinates
// (origin at the bottom left, y grows upward), their "{{x, y}, {w, h}}"
// string form, and the conversion to Qt's top-left coordinates, which is
// done only where something is drawn or a mouse position comes in.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

namespace platform {

struct NSPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const NSPoint&, const NSPoint&) = default;
};

struct NSSize {
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const NSSize&, const NSSize&) = default;
};

struct NSRect {
    NSPoint origin;
    NSSize size;
    friend bool operator==(const NSRect&, const NSRect&) = default;
};

inline constexpr NSRect NSZeroRect{};

inline NSPoint NSMakePoint(double x, double y) { return {x, y}; }
inline NSSize NSMakeSize(double w, double h) { return {w, h}; }
inline NSRect NSMakeRect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

inline bool NSEqualRects(const NSRect& a, const NSRect& b) { return a == b; }

// Shrinks the rectangle by dx on the left and right and dy at the bottom and
// top; negative values grow it.
NSRect NSInsetRect(const NSRect& r, double dx, double dy);
NSRect NSOffsetRect(const NSRect& r, double dx, double dy);
// (x · sx, y · sy, w · sx, h · sy).
NSRect ScaleRect(double sx, double sy, const NSRect& r);

// Half-open test: x in [minX, maxX), y in [minY, maxY). An empty rectangle
// contains no point.
bool NSPointInRect(const NSPoint& p, const NSRect& r);

// "{{x, y}, {w, h}}" with the shortest decimal form that reads back to the
// same doubles.
QString NSStringFromRect(const NSRect& r);
// Reads the first four numbers of the text in order; numbers that are
// missing read as 0, so text without numbers gives the zero rectangle.
NSRect NSRectFromString(const QString& s);
// "{x, y}".
QString NSStringFromPoint(const NSPoint& p);

// Conversions to and from Qt's coordinates of a view (or image) of the given
// height, whose origin is at the top left.
QRectF RectToQt(const NSRect& r, double viewHeight);
NSRect RectFromQt(const QRectF& r, double viewHeight);
QPointF PointToQt(const NSPoint& p, double viewHeight);
NSPoint PointFromQt(const QPointF& p, double viewHeight);

}  // namespace platform
