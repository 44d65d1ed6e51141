// Unflipped rectangles and their string form.
#include "platform/Geometry.h"

#include <charconv>
#include <cmath>
#include <string>

namespace platform {

NSRect NSInsetRect(const NSRect& r, double dx, double dy) {
    // For example, insetting {0, 0, 100, 50} by dx 10 and dy 5 gives {10, 5, 80, 40}.
    return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx,
                      r.size.height - 2 * dy);
}

NSRect NSOffsetRect(const NSRect& r, double dx, double dy) {
    return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

NSRect ScaleRect(double sx, double sy, const NSRect& r) {
    // The origin is scaled along with the size, so the rectangle scales about (0, 0) rather than
    // about its own corner.
    return NSMakeRect(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy);
}

bool NSPointInRect(const NSPoint& p, const NSRect& r) {
    // With a half-open test, (100, 20) is not inside {0, 0, 100, 50}. A zero or negative width
    // leaves no x in range.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

namespace {

std::string Number(double v) {
    // NaN and infinity are written as "0". -0.0 compares equal to 0.0, so the assignment drops the
    // sign. to_chars gives the shortest round-trip form, so 0.1 gives "0.1".
    if (!std::isfinite(v)) return "0";
    if (v == 0.0) v = 0.0;  // no "-0"
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Scans up to `count` finite numbers out of the text, in order.
int ScanNumbers(const QString& s, double* out, int count) {
    // Scans the UTF-8 bytes. Non-ASCII characters never start a number and are stepped over.
    const std::string text = s.toStdString();
    const char* p = text.data();
    const char* end = p + text.size();
    int found = 0;
    while (p < end && found < count) {
        const char c = *p;
        const char* start = p;
        // A leading '+' is skipped because from_chars does not accept it.
        if (c == '+' && p + 1 < end) start = p + 1;
        const char first = *start;
        const bool digit = first >= '0' && first <= '9';
        const bool signOrDot = first == '-' || first == '.';
        bool startsNumber = digit;
        // '-' or '.' starts a number only when a digit follows, or for "-.". So "{{-.5, 2}}" reads
        // -0.5 and then 2, while a lone "." is skipped.
        if (signOrDot && start + 1 < end) {
            const char next = start[1];
            startsNumber = (next >= '0' && next <= '9') || (first == '-' && next == '.');
        }
        if (!startsNumber) {
            ++p;
            continue;
        }
        double v = 0.0;
        auto res = std::from_chars(start, end, v);
        if (res.ec == std::errc() && std::isfinite(v)) {
            out[found++] = v;
            p = res.ptr;
        } else if (res.ptr > start) {
            p = res.ptr;  // out of range: skipped
        } else {
            ++p;
        }
    }
    return found;
}

}  // namespace

QString NSStringFromRect(const NSRect& r) {
    std::string s = "{{" + Number(r.origin.x) + ", " + Number(r.origin.y) + "}, {" +
                    Number(r.size.width) + ", " + Number(r.size.height) + "}}";
    return QString::fromStdString(s);
}

NSRect NSRectFromString(const QString& s) {
    double v[4] = {0, 0, 0, 0};
    // Numbers that are missing keep the 0 from the initializer.
    ScanNumbers(s, v, 4);
    return NSMakeRect(v[0], v[1], v[2], v[3]);
}

QString NSStringFromPoint(const NSPoint& p) {
    return QString::fromStdString("{" + Number(p.x) + ", " + Number(p.y) + "}");
}

QRectF RectToQt(const NSRect& r, double viewHeight) {
    // Flips y. The rect {10, 20, 30, 40} in a view 100 high has its Qt top at 100 − 20 − 40 = 40.
    return QRectF(r.origin.x, viewHeight - r.origin.y - r.size.height, r.size.width, r.size.height);
}

NSRect RectFromQt(const QRectF& r, double viewHeight) {
    return NSMakeRect(r.x(), viewHeight - r.y() - r.height(), r.width(), r.height());
}

// A point at y 0, the bottom edge, becomes Qt y = viewHeight.
QPointF PointToQt(const NSPoint& p, double viewHeight) { return QPointF(p.x, viewHeight - p.y); }

NSPoint PointFromQt(const QPointF& p, double viewHeight) {
    return NSMakePoint(p.x(), viewHeight - p.y());
}

}  // namespace platform
