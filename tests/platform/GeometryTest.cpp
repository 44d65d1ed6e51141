// Rectangle strings, the rectangle helpers and the flips to Qt coordinates.
#include "platform/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace platform {
// Lets gtest print a failing rectangle or point in the braced string form instead of as raw bytes.
void PrintTo(const NSRect& r, std::ostream* os) { *os << NSStringFromRect(r).toStdString(); }
void PrintTo(const NSPoint& p, std::ostream* os) { *os << NSStringFromPoint(p).toStdString(); }
}  // namespace platform

using namespace platform;

namespace {

// A rectangle paired with the exact text it is written as, or read from.
struct RectText {
    NSRect rect;
    const char* text;
};

// Covers whole numbers written without a decimal point, shortest-round-trip doubles such as
// 0.3333333333333333, an exponent written as 1e+21, and -0 written as plain 0.
TEST(RectStrings, WriteTheBracedFormAndReadItBack) {
    const RectText cases[] = {
        {NSMakeRect(20, 40, 400, 300), "{{20, 40}, {400, 300}}"},
        {NSMakeRect(0, 0, 0, 0), "{{0, 0}, {0, 0}}"},
        {NSMakeRect(-8, -8.5, 16, 0.25), "{{-8, -8.5}, {16, 0.25}}"},
        {NSMakeRect(12, 332, 16, 16), "{{12, 332}, {16, 16}}"},
        {NSMakeRect(0.1, 1.0 / 3.0, 133.33333333333334, 1e21),
         "{{0.1, 0.3333333333333333}, {133.33333333333334, 1e+21}}"},
        {NSMakeRect(-0.0, 0, 1, 1), "{{0, 0}, {1, 1}}"},
    };
    for (const RectText& c : cases) {
        EXPECT_EQ(NSStringFromRect(c.rect).toStdString(), c.text);
        // Reading each string must give the same rectangle back, so writing and reading are
        // inverses for these cases.
        EXPECT_EQ(NSRectFromString(QString::fromLatin1(c.text)), c.rect) << c.text;
    }
}

TEST(RectStrings, RoundTripKeepsEveryDoubleExactly) {
    // Values a drag or a scale produces: they must come back bit for bit, or a
    // stored layer would creep each time it is read and written again.
    double seed = 0.1234567;
    for (int i = 0; i < 200; ++i) {
        // A cheap pseudo-random walk: fmod keeps the value below 1000 in magnitude and the shift
        // by 333.3 gives both signs, producing long fractions that a short decimal form would
        // round.
        seed = std::fmod(seed * 9301.0 + 49297.0 / 7.0, 1000.0) - 333.3;
        const NSRect r =
            NSMakeRect(seed, seed / 3.0, std::fabs(seed) * 1.7, std::sqrt(std::fabs(seed)));
        EXPECT_EQ(NSRectFromString(NSStringFromRect(r)), r);
    }
}

// Reading is forgiving. Spaces are optional, a missing size is zero, and text with no numbers
// gives the zero rectangle. A leading + or a bare .5 is accepted, words such as nan and inf are
// not read as numbers, so the next numbers found are used, and anything after the fourth number is
// ignored.
TEST(RectStrings, ReadingIsLenientAndNeverInventsNumbers) {
    const RectText cases[] = {
        {NSMakeRect(1, 2, 3, 4), "{{1,2},{3,4}}"},
        {NSMakeRect(1, 2, 3, 4), "  { { 1 , 2 } , { 3 , 4 } }  "},
        {NSMakeRect(1, 2, 0, 0), "{{1, 2}}"},
        {NSMakeRect(0, 0, 0, 0), ""},
        {NSMakeRect(0, 0, 0, 0), "not a rectangle"},
        {NSMakeRect(-0.5, 2, 3, 4), "{{-.5, +2}, {3, 4}}"},
        {NSMakeRect(5, 6, 7, 8), "{{nan, inf}, {-inf, x}} 5 6 7 8"},
        {NSMakeRect(1, 2, 3, 4), "{{1, 2}, {3, 4}, {5, 6}}"},
    };
    // The failing input is streamed into the message, so a failure shows which string was misread.
    for (const RectText& c : cases)
        EXPECT_EQ(NSRectFromString(QString::fromLatin1(c.text)), c.rect) << c.text;
}

// A point is written as one braced pair.
TEST(RectStrings, PointString) {
    EXPECT_EQ(NSStringFromPoint(NSMakePoint(12, 7.5)).toStdString(), "{12, 7.5}");
}

TEST(RectHelpers, InsetOffsetAndZero) {
    // A text layer's rectangle is its field grown by 8 on every side.
    EXPECT_EQ(NSInsetRect(NSMakeRect(10, 20, 100, 30), -8, -8), NSMakeRect(2, 12, 116, 46));
    EXPECT_EQ(NSInsetRect(NSMakeRect(2, 12, 116, 46), 8, 8), NSMakeRect(10, 20, 100, 30));
    EXPECT_EQ(NSOffsetRect(NSMakeRect(30, 60, 100, 50), -20, -40), NSMakeRect(10, 20, 100, 50));
    // NSZeroRect is exactly the all-zero rectangle, and differs from one with any non-zero field.
    EXPECT_TRUE(NSEqualRects(NSZeroRect, NSMakeRect(0, 0, 0, 0)));
    EXPECT_FALSE(NSEqualRects(NSZeroRect, NSMakeRect(0, 0, 0, 1)));
}

TEST(RectHelpers, ScaleRectScalesOriginAndSizeByTheTwoFactors) {
    // Worked example: x 10·2=20, y 20·0.5=10, width 30·2=60, height 40·0.5=20; factors of 1 leave
    // the rectangle unchanged.
    EXPECT_EQ(ScaleRect(2, 0.5, NSMakeRect(10, 20, 30, 40)), NSMakeRect(20, 10, 60, 20));
    EXPECT_EQ(ScaleRect(1, 1, NSMakeRect(-1, 2, 3, 4)), NSMakeRect(-1, 2, 3, 4));
}

// The minimum edges are inside and the maximum edges outside: x 110 = 10+100 and y 70 = 20+50
// miss, while 109.999 and 69.999 hit.
TEST(RectHelpers, ContainmentIsHalfOpen) {
    const NSRect r = NSMakeRect(10, 20, 100, 50);
    struct {
        NSPoint p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},     {{109.999, 69.999}, true}, {{110, 30}, false}, {{50, 70}, false},
        {{9.999, 30}, false}, {{50, 19.999}, false},     {{60, 45}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(NSPointInRect(c.p, r), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(NSPointInRect(NSMakePoint(0, 0), NSZeroRect));
    // A zero-size rectangle contains nothing, and so does one with a negative size, even around a
    // point that its corners seem to enclose.
    EXPECT_FALSE(NSPointInRect(NSMakePoint(5, 5), NSMakeRect(10, 10, -20, -20)));
}

TEST(Flips, RectanglesAndPointsTurnAroundTheViewHeight) {
    // A view 300 high: the unflipped rectangle at the bottom-left corner is at
    // the bottom in Qt's coordinates too.
    EXPECT_EQ(RectToQt(NSMakeRect(0, 0, 50, 20), 300), QRectF(0, 280, 50, 20));
    // The Qt y is height − y − h: 300−0−20 = 280 for the first rectangle and 300−250−50 = 0 for
    // the second; points use height − y, so y 0 becomes 300 and Qt y 10 becomes 290.
    EXPECT_EQ(RectToQt(NSMakeRect(10, 250, 40, 50), 300), QRectF(10, 0, 40, 50));
    EXPECT_EQ(PointToQt(NSMakePoint(5, 0), 300), QPointF(5, 300));
    EXPECT_EQ(PointFromQt(QPointF(5, 10), 300), NSMakePoint(5, 290));
    const NSRect r = NSMakeRect(12.5, 33.25, 80, 41);
    // Flipping there and back with odd heights and fractional values must return the same
    // rectangle and point.
    EXPECT_EQ(RectFromQt(RectToQt(r, 217), 217), r);
    const NSPoint p = NSMakePoint(3, 4);
    EXPECT_EQ(PointFromQt(PointToQt(p, 99), 99), p);
}

}  // namespace
