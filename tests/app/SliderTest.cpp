// The trim timeline slider: marks, the band between them, the knob, the
// track's opacity, the scroll wheel, dragging and the end buttons.
#include "AppTestSupport.h"

#include "app/ZRTexturedSlider.h"

#include <QAbstractButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;
using namespace app_test;

namespace {

// The band's orange, matched within each check's tolerance.
const QColor kBand(255, 149, 0);

// Counts the action signals and keeps the slider's value at the last one.
struct Counter {
    int actions = 0;
    double lastValue = -1;
};

void Listen(ZRTexturedSlider& slider, Counter& counter) {
    QObject::connect(&slider, &ZRTexturedSlider::action, &slider,
                     [&counter](ZRTexturedSlider* sender) {
                         ++counter.actions;
                         counter.lastValue = sender->doubleValue();
                     });
}

// The log is cleared first, so the constructor's single entry, the two marks written as start,end,
// can be found.
TEST(TrimSlider, StartsWithTheMarksAtZeroAndTheMaximum) {
    ClearLog();
    ZRTexturedSlider slider(nullptr, 12.5);
    EXPECT_EQ(slider.leftValue(), 0.0);
    EXPECT_EQ(slider.rightValue(), 12.5);
    EXPECT_TRUE(Log().contains(QStringLiteral("0.000000,12.500000")))
        << Log().join(u'|').toStdString();
    // The cell keeps control size 0 and ignores tick marks: setting 5 leaves 0.
    EXPECT_EQ(slider.cell()->controlSize(), 0);
    slider.cell()->setNumberOfTickMarks(5);
    EXPECT_EQ(slider.cell()->numberOfTickMarks(), 0);
}

// Worked through: a start of 30 lies past the end of 10, so the two swap to 10 and 30; an end of 5
// before the start of 10 is stored as given.
TEST(TrimSlider, OnlyTheStartMarkAndTheMaximumReorderTheMarks) {
    ZRTexturedSlider slider(nullptr, 100);
    slider.setTrimRight(10);
    slider.setTrimLeft(30);  // after the end: exchanged
    EXPECT_EQ(slider.leftValue(), 10);
    EXPECT_EQ(slider.rightValue(), 30);

    slider.setTrimRight(5);  // before the start: kept so
    EXPECT_EQ(slider.leftValue(), 10);
    EXPECT_EQ(slider.rightValue(), 5);
    // A start of 20 past the end of 5 swaps them again, giving 5 and 20.
    slider.setTrimLeft(20);
    EXPECT_EQ(slider.leftValue(), 5);
    EXPECT_EQ(slider.rightValue(), 20);

    slider.setTrimLeft(18);
    // setMaxValue moves the end mark to the new maximum. Here 15 falls before the start of 18, so
    // the marks reorder to 15 and 18, and raising the maximum to 80 then carries the end to 80.
    slider.setMaxValue(15);  // end to the maximum, before the start: reordered
    EXPECT_EQ(slider.maxValue(), 15);
    EXPECT_EQ(slider.leftValue(), 15);
    EXPECT_EQ(slider.rightValue(), 18);
    slider.setMaxValue(80);
    EXPECT_EQ(slider.leftValue(), 15);
    EXPECT_EQ(slider.rightValue(), 80);
}

// 510 points wide, 0 to 50 s: 10 points per second between x = 5 and 505.
class SliderDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        slider.resize(510, 24);
        slider.setMaxValue(50);
        slider.setTrimLeft(10);
        slider.setTrimRight(30);
    }
    // One row below the band's top edge, so samples land inside the band.
    double bandRow() const {
        const auto layout = slider.cell()->knobLayout(slider.knobRect());
        return layout.band.origin.y + 1;
    }
    ZRTexturedSlider slider{nullptr, 1.0};
};

TEST_F(SliderDrawing, TheBandRunsFromTheStartToTheEndMark) {
    const auto layout = slider.cell()->knobLayout(slider.knobRect());
    ASSERT_TRUE(layout.hasBand);
    // 10 s lies at 5 + 10 × 10 = 105 and 30 s at 5 + 30 × 10 = 305.
    EXPECT_EQ(layout.band.origin.x, 105);
    EXPECT_EQ(layout.band.origin.x + layout.band.size.width, 305);

    const QImage image = Render(&slider);
    const double y = bandRow();
    EXPECT_TRUE(Near(PixelAt(image, 106, y), kBand)) << PixelAt(image, 106, y).name().toStdString();
    EXPECT_TRUE(Near(PixelAt(image, 304, y), kBand));
    // Probes 2 to 3 points outside each end must miss the band colour.
    EXPECT_FALSE(Near(PixelAt(image, 102, y), kBand));
    EXPECT_FALSE(Near(PixelAt(image, 308, y), kBand));
}

TEST_F(SliderDrawing, AZeroMaximumDrawsNoBandAndDividesNothing) {
    // With no range, the layout has no band and the knob position stays finite.
    slider.setMaxValue(0);
    const auto layout = slider.cell()->knobLayout(slider.knobRect());
    EXPECT_FALSE(layout.hasBand);
    const QImage image = Render(&slider);
    for (int x = 0; x < 510; x += 3) EXPECT_FALSE(Near(PixelAt(image, x, bandRow()), kBand)) << x;
    EXPECT_TRUE(std::isfinite(slider.knobRect().origin.x));

    // No range: the wheel does nothing, not even the action.
    Counter counter;
    Listen(slider, counter);
    slider.scrollWheel(0, 5);
    EXPECT_EQ(counter.actions, 0);
    EXPECT_EQ(slider.doubleValue(), 0);
}

TEST_F(SliderDrawing, TheKnobPictureIsRightAlignedPastTheMiddle) {
    // Width of the knob picture, used to place it inside the knob rectangle.
    const double iw = 13;  // timeline_button.png
    slider.setDoubleValue(5);
    NSRect k = slider.knobRect();
    ASSERT_LT(k.origin.x, 255);
    // Left of the middle at x = 255, the picture starts at the rectangle's left edge.
    EXPECT_EQ(slider.cell()->knobLayout(k).knob.origin.x, k.origin.x);

    slider.setDoubleValue(40);
    k = slider.knobRect();
    ASSERT_GT(k.origin.x, 255);
    const NSRect knob = slider.cell()->knobLayout(k).knob;
    // Right of the middle, the picture is shifted by the rounded spare width, so its right edge
    // meets the rectangle's.
    EXPECT_EQ(knob.origin.x, k.origin.x + std::round(k.size.width - iw));
    EXPECT_EQ(knob.origin.x + knob.size.width, k.origin.x + k.size.width);
}

TEST_F(SliderDrawing, ADisabledSliderDimsTrackAndBandButNotTheKnob) {
    slider.setDoubleValue(45);
    const NSRect knob = slider.cell()->knobLayout(slider.knobRect()).knob;
    const NSPoint knobPoint = NSMakePoint(knob.origin.x + 6, knob.origin.y + knob.size.height - 5);
    const NSRect track = slider.cell()->trackRect(slider.sliderCellRect());
    const NSPoint trackPoint = NSMakePoint(400, track.origin.y + 3);

    const QImage enabled = Render(&slider);
    // The disabled colour is the average with white: 255, 149, 0 becomes about 255, 202, 128,
    // since (149 + 255) / 2 = 202 and (0 + 255) / 2 ≈ 128.
    slider.setEnabled(false);
    const QImage disabled = Render(&slider);

    const QColor bandOn = PixelAt(enabled, 200, bandRow()),
                 bandOff = PixelAt(disabled, 200, bandRow());
    EXPECT_TRUE(Near(bandOn, kBand));
    // Half of the band over white.
    EXPECT_TRUE(Near(bandOff, QColor(255, 202, 128), 6)) << bandOff.name().toStdString();
    const QColor trackOn = PixelAt(enabled, trackPoint.x, trackPoint.y);
    const QColor trackOff = PixelAt(disabled, trackPoint.x, trackPoint.y);
    // The track is dark when enabled and its red moves halfway to 255 when disabled, while the
    // knob pixel stays identical.
    EXPECT_LT(trackOn.red(), 60);
    EXPECT_NEAR(trackOff.red(), (trackOn.red() + 255) / 2, 6);
    EXPECT_EQ(PixelAt(enabled, knobPoint.x, knobPoint.y),
              PixelAt(disabled, knobPoint.x, knobPoint.y));
}

// A range of 100 over 500 points is 0.2 per point, so 5 points move the value by 1.
TEST(TrimSliderWheel, FivePointsOnFiveHundredWithARangeOfAHundredMoveByOne) {
    ZRTexturedSlider slider(nullptr, 100);
    slider.resize(500, 24);
    slider.setDoubleValue(50);
    Counter counter;
    Listen(slider, counter);
    // Each wheel step that moves the value sends one action.
    slider.scrollWheel(0, 5);
    EXPECT_FLOAT_EQ(slider.doubleValue(), 51);
    EXPECT_EQ(counter.actions, 1);
    slider.scrollWheel(5, 0);  // dy − dx
    EXPECT_FLOAT_EQ(slider.doubleValue(), 50);

    // Through Qt: a touchpad's points.
    QWheelEvent wheel(QPointF(250, 12), QPointF(250, 12), QPoint(0, 10), QPoint(0, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The touchpad's pixel delta of 10 points moves the value by 2, to 52, and sends one more
    // action, making three.
    QApplication::sendEvent(&slider, &wheel);
    EXPECT_FLOAT_EQ(slider.doubleValue(), 52);
    EXPECT_EQ(counter.actions, 3);

    // A slider of no length does nothing either.
    slider.resize(0, 0);
    // With no length there is no travel to divide by, so the value does not move and no action is
    // sent.
    slider.scrollWheel(0, 5);
    EXPECT_EQ(counter.actions, 3);
}

TEST(TrimSliderMouse, DraggingTheKnobMovesTheValueAndSendsTheAction) {
    ZRTexturedSlider slider(nullptr, 100);
    // A press at 260.5, the track's middle, gives 50; each point of travel is worth 100 / 500 =
    // 0.2, so dragging 50 points adds 10.
    slider.resize(521, 24);  // a travel of 500 points
    Counter counter;
    Listen(slider, counter);
    Press(&slider, NSMakePoint(260.5, 12));  // the middle of the track
    EXPECT_TRUE(slider.cell()->isPressed());
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 50);
    DragTo(&slider, NSMakePoint(310.5, 12));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 60);
    // Dragging far past the end clamps the value at the maximum of 100.
    DragTo(&slider, NSMakePoint(2000, 12));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 100);
    Release(&slider, NSMakePoint(2000, 12));
    EXPECT_FALSE(slider.cell()->isPressed());
    // Three actions: the press and the two drags; the release adds none.
    EXPECT_EQ(counter.actions, 3);
    EXPECT_EQ(counter.lastValue, 100);

    // Grabbing the knob off its centre does not make it jump.
    const NSRect k = slider.knobRect();
    Press(&slider, NSMakePoint(k.origin.x + 3, 12));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 100);
    Release(&slider, NSMakePoint(k.origin.x + 3, 12));

    // A disabled slider ignores the mouse.
    slider.setEnabled(false);
    // A press and release at x = 10 would give a low value if the slider were enabled.
    Press(&slider, NSMakePoint(10, 12));
    Release(&slider, NSMakePoint(10, 12));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 100);
}

TEST(TrimSliderButtons, EndButtonsWidenTheControlAndJumpToTheEnds) {
    QWidget window;
    window.resize(700, 60);
    ZRTexturedSlider slider(&window, 10);
    slider.setGeometry(100, 10, 500, 24);
    slider.setDoubleValue(4);
    Counter counter;
    Listen(slider, counter);

    // Index 3 adds a 25-point button on each side: the frame grows from 500 to 550 points wide and
    // moves 25 left to x = 75, while the track moves 25 right inside it.
    slider.setIndicatorIndex(3);
    EXPECT_EQ(slider.geometry(), QRect(75, 10, 550, 24));
    ASSERT_NE(slider.minButton(), nullptr);
    ASSERT_NE(slider.maxButton(), nullptr);
    EXPECT_EQ(S(slider.sliderCellRect()), S(NSMakeRect(25, 0, 500, 24)));
    // x = 20 falls in the left button and x = 270 falls in the track.
    EXPECT_EQ(slider.hitTest(NSMakePoint(20, 8)), slider.minButton());
    EXPECT_EQ(slider.hitTest(NSMakePoint(270, 12)), &slider);
    // Each button click jumps to one end and sends one action.
    slider.maxButton()->click();
    EXPECT_EQ(slider.doubleValue(), 10);
    slider.minButton()->click();
    EXPECT_EQ(slider.doubleValue(), 0);
    EXPECT_EQ(counter.actions, 2);

    // The slider is already widened, so a further non-zero index does not widen it again.
    slider.setIndicatorIndex(2);  // another set: same frame
    EXPECT_EQ(slider.geometry(), QRect(75, 10, 550, 24));
    // Index 0 restores the original frame and removes both buttons.
    slider.setIndicatorIndex(0);
    EXPECT_EQ(slider.geometry(), QRect(100, 10, 500, 24));
    EXPECT_EQ(slider.minButton(), nullptr);
    EXPECT_EQ(S(slider.sliderCellRect()), S(NSMakeRect(0, 0, 500, 24)));
}

}  // namespace
