// The trim timeline slider.
#include "app/ZRTexturedSlider.h"

#include "platform/Images.h"
#include "platform/SystemLog.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using platform::NSMakeRect;
using platform::NSRect;

namespace {

// The nearest integer, halves away from zero, in single precision.
double Near(double v) { return std::round(static_cast<float>(v)); }

struct SliderImages {
    QImage left, middle, right;
    QImage top, topFill, bottom;
    QImage knob, knobPressed, band;
};

// The images are loaded on first use and shared by every slider from then on. The static's
// initialisation runs once, even with several threads.
const SliderImages& Images() {
    static const SliderImages images = [] {
        SliderImages i;
        i.left = platform::ImageNamed(QStringLiteral("slider_left.png"));
        i.middle = platform::ImageNamed(QStringLiteral("slider_bg.png"));
        i.right = platform::ImageNamed(QStringLiteral("slider_right.png"));
        i.top = platform::ImageNamed(QStringLiteral("TexturedSliderTrackTop.tiff"));
        i.topFill = platform::ImageNamed(QStringLiteral("TexturedSliderTrackTopFill.tiff"));
        i.bottom = platform::ImageNamed(QStringLiteral("TexturedSliderTrackBottom.tiff"));
        i.knob = platform::ImageNamed(QStringLiteral("timeline_button.png"));
        i.knobPressed = platform::ImageNamed(QStringLiteral("timeline_button.png"));
        i.band = platform::ImageNamed(QStringLiteral("timeline.png"));
        return i;
    }();
    return images;
}

// Gives where value lies between min and max, from 0 to 1: 30 in 0..120 gives 0.25. An empty,
// reversed, NaN or infinite range gives 0, and values outside the range clamp to the ends.
double Fraction(double value, double min, double max) {
    const double range = max - min;
    if (!(range > 0) || !std::isfinite(range)) return 0.0;
    return std::clamp((value - min) / range, 0.0, 1.0);
}

}  // namespace

// The cell.

void ZRTexturedSliderCell::checkTrim() {
    // Keeps left ≤ right: trims 8 and 3 become 3 and 8.
    if (m_rightTrim < m_leftTrim) std::swap(m_leftTrim, m_rightTrim);
}

// The knob is kKnobSize long, or the whole cell if the cell is shorter. It moves over the cell's
// length minus its own: at fraction 0.25 in a 200-wide cell starting at x 25, its left edge is at
// 25 + 0.25·(200 − length).
NSRect ZRTexturedSliderCell::knobRect(const NSRect& c) const {
    const double t =
        Fraction(m_control->doubleValue(), m_control->minValue(), m_control->maxValue());
    if (m_control->isVertical()) {
        const double length = std::min(kKnobSize, c.size.height);
        return NSMakeRect(c.origin.x, c.origin.y + t * (c.size.height - length), c.size.width,
                          length);
    }
    const double length = std::min(kKnobSize, c.size.width);
    return NSMakeRect(c.origin.x + t * (c.size.width - length), c.origin.y, length, c.size.height);
}

NSRect ZRTexturedSliderCell::trackRect(const NSRect& r) const {
    // The track is as thick as the middle picture, plus one when a track height is set.
    // Horizontally it is inset 5 on the left and 4 on the right and centred vertically after
    // rounding: in a 20-high bar, a 5-thick track starts 8 up (7.5 rounded).
    const double thickness = Images().middle.height() + (m_trackHeight != 0 ? 1 : 0);
    if (m_control->isVertical())
        return NSMakeRect(r.origin.x + Near((r.size.width - thickness) / 2), r.origin.y, thickness,
                          r.size.height);
    return NSMakeRect(r.origin.x + 5, r.origin.y + Near((r.size.height - thickness) / 2),
                      r.size.width - 9, thickness);
}

// Places the knob picture and the trim band. When the knob rectangle starts past the control's
// middle, the picture is shifted by the rounded width difference so that it ends at the
// rectangle's right edge. Vertically its bottom sits at the rounded centre of the rectangle, one
// point lower when a track height is set; for a gap of 6 that is 3 up or 2 up. The band's bottom
// is 4 above the picture's.
ZRTexturedSliderCell::KnobLayout ZRTexturedSliderCell::knobLayout(const NSRect& k) const {
    const SliderImages& images = Images();
    const QImage& knob = m_isPressed ? images.knobPressed : images.knob;
    const double iw = knob.width(), ih = knob.height(), th = images.band.height();
    const NSRect B = platform::NSMakeRect(0, 0, m_control->width(), m_control->height());

    double kx = k.origin.x;
    if (k.origin.x > B.size.width / 2) kx = k.origin.x + Near(k.size.width - iw);
    double ky =
        k.origin.y + k.size.height - Near((k.size.height - ih) / 2) + (m_trackHeight == 0 ? 1 : 0);
    ky -= ih;

    KnobLayout layout;
    layout.knob = NSMakeRect(kx, ky - 1, iw, ih);
    const double max = m_control->maxValue();
    // Without a maximum the marks have no scale: no band.
    if (max != 0 && std::isfinite(max)) {
        // The trims map over the control's width less 10, starting 5 in. Width 210, maximum 100
        // and trims 20 and 60 give a band from 45 to 125, 80 wide.
        const double W = B.size.width - 10;
        const double L = m_leftTrim * W / max + 5;
        const double R = m_rightTrim * W / max + 5;
        // NaN or infinite trims leave the band out.
        layout.hasBand = std::isfinite(L) && std::isfinite(R);
        layout.band = NSMakeRect(L, ky + 3, R - L, th);
    }
    return layout;
}

// The bar is drawn first, then the knob and band, so those go over the track.
void ZRTexturedSliderCell::drawWithFrame(QPainter& painter, const NSRect& cellFrame,
                                         double viewHeight) const {
    drawBarInside(painter, barRect(cellFrame), false, viewHeight);
    drawKnob(painter, knobRect(cellFrame), viewHeight);
}

void ZRTexturedSliderCell::drawBarInside(QPainter& painter, const NSRect& bar, bool,
                                         double viewHeight) const {
    const SliderImages& images = Images();
    // A disabled slider's track is drawn at half opacity.
    const double opacity = m_control->isEnabled() ? 1.0 : 0.5;
    const bool vertical = m_control->isVertical();
    if (vertical)
        platform::DrawThreePartImage(painter, trackRect(bar), images.top, images.topFill,
                                     images.bottom, true, opacity, viewHeight);
    else
        platform::DrawThreePartImage(painter, trackRect(bar), images.left, images.middle,
                                     images.right, false, opacity, viewHeight);
}

// The band goes under the knob, and it dims when the slider is disabled while the knob does not.
// The focus ring is the knob's rectangle grown by 1.5 on each side, in the palette's highlight
// colour.
void ZRTexturedSliderCell::drawKnob(QPainter& painter, const NSRect& k, double viewHeight) const {
    const SliderImages& images = Images();
    const KnobLayout layout = knobLayout(k);
    if (layout.hasBand)
        platform::DrawImageInRect(painter, images.band, layout.band, viewHeight,
                                  m_control->isEnabled() ? 1.0 : 0.5);
    platform::DrawImageInRect(painter, m_isPressed ? images.knobPressed : images.knob, layout.knob,
                              viewHeight, 1.0);
    if (m_showsFocusRing) {
        QColor ring = m_control->palette().color(QPalette::Highlight);
        platform::StrokeRect(painter, platform::NSInsetRect(layout.knob, -1.5, -1.5), ring,
                             viewHeight);
    }
}

// The control.

ZRTexturedSlider::ZRTexturedSlider(QWidget* parent, double maxValue)
    : QWidget(parent), m_cell(this), m_maxValue(maxValue) {
    // The trims start at the whole range, from 0 to the maximum given.
    m_cell.setLeftTrim(0.0);
    m_cell.setRightTrim(m_maxValue);
    platform::SystemLog("%f,%f", m_cell.leftTrim(), m_cell.rightTrim());
}

ZRTexturedSlider::~ZRTexturedSlider() = default;

// Raises the value to a new minimum, but sends no action and leaves the trims alone.
void ZRTexturedSlider::setMinValue(double value) {
    m_minValue = value;
    if (m_value < m_minValue) m_value = m_minValue;
    update();
}

// A value above the new maximum drops to it, but not below the minimum. The right trim follows the
// maximum, and checkTrim swaps the trims if the left one now exceeds it: left 50 with a new
// maximum of 30 gives trims 30 and 50.
void ZRTexturedSlider::setMaxValue(double value) {
    m_maxValue = value;
    if (m_value > m_maxValue) m_value = std::max(m_minValue, m_maxValue);
    m_cell.setRightTrim(value);
    m_cell.checkTrim();
    update();
}

// NaN becomes the minimum. The maximum is applied before the minimum, so with min above max the
// minimum wins. An unchanged value skips the repaint, and no action is sent here.
void ZRTexturedSlider::setDoubleValue(double value) {
    if (std::isnan(value)) value = m_minValue;
    if (value > m_maxValue) value = m_maxValue;
    if (value < m_minValue) value = m_minValue;
    if (value == m_value) return;
    m_value = value;
    update();
}

// Unlike setTrimRight, this reorders the trims after storing.
void ZRTexturedSlider::setTrimLeft(double value) {
    m_cell.setLeftTrim(value);
    m_cell.checkTrim();
    update();
}

void ZRTexturedSlider::setTrimRight(double value) {
    m_cell.setRightTrim(value);
    update();
}

void ZRTexturedSlider::setTrackHeight(int32_t flag) {
    m_cell.setTrackHeight(flag);
    update();
}

// Replaces the end buttons: the old ones are hidden at once, and deleteLater defers their deletion
// to the event loop. Going from index 0 to 2 or 3 widens the widget by 25 on each side, and going
// from 2 or 3 back to 0 narrows it; other changes keep the geometry.
void ZRTexturedSlider::setIndicatorIndex(int32_t n) {
    for (QPointer<QAbstractButton>* button : {&m_minButton, &m_maxButton}) {
        if (QAbstractButton* b = button->data()) {
            b->hide();
            b->deleteLater();
        }
        *button = nullptr;
    }
    const bool hadButtons = m_indicatorIndex == 2 || m_indicatorIndex == 3;
    const bool hasButtons = n == 2 || n == 3;
    if (m_indicatorIndex == 0 && hasButtons) setGeometry(x() - 25, y(), width() + 50, height());
    if (hadButtons && n == 0) setGeometry(x() + 25, y(), width() - 50, height());

    if (hasButtons) {
        // Index 2 uses photo pictures and 3 uses speaker pictures. The small one sets the minimum
        // and the large one the maximum.
        const QImage small =
            platform::ImageNamed(n == 2 ? QStringLiteral("TexturedSliderPhotoSmall.tif")
                                        : QStringLiteral("TexturedSliderSpeakerQuiet.png"));
        const QImage large =
            platform::ImageNamed(n == 2 ? QStringLiteral("TexturedSliderPhotoLarge.tif")
                                        : QStringLiteral("TexturedSliderSpeakerLoud.png"));
        const auto make = [this](const QImage& image, const NSRect& frame,
                                 void (ZRTexturedSlider::*slot)()) {
            auto* button = new QPushButton(this);
            button->setFlat(true);
            button->setIcon(QIcon(QPixmap::fromImage(image)));
            button->setIconSize(image.size());
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
            button->setGeometry(platform::RectToQt(frame, height()).toRect());
            connect(button, &QPushButton::clicked, this, slot);
            button->show();
            return button;
        };
        m_minButton = make(small, NSMakeRect(0, 0, small.width(), small.height()),
                           &ZRTexturedSlider::setSliderToMinimum);
        m_maxButton = make(large, NSMakeRect(width() - 25, 0, large.width(), large.height()),
                           &ZRTexturedSlider::setSliderToMaximum);
    }
    m_indicatorIndex = n;
    // Replaces the buttons' initial frames with the positions for this index.
    layoutEndButtons();
    update();
}

void ZRTexturedSlider::setSliderToMinimum() {
    setDoubleValue(m_minValue);
    sendAction();
}

void ZRTexturedSlider::setSliderToMaximum() {
    setDoubleValue(m_maxValue);
    sendAction();
}

// Turns the focus ring on and always accepts the focus.
bool ZRTexturedSlider::becomeFirstResponder() {
    m_cell.setShowsFocusRing(true);
    update();
    return true;
}

bool ZRTexturedSlider::resignFirstResponder() {
    m_cell.setShowsFocusRing(false);
    update();
    return true;
}

// Maps the value to a position along the slider's length, moves it by dy − dx points and maps it
// back. Range 0..100, width 200, value 50 and dy 4 give (100 + 4)/200·100 = 52. The result passes
// through float, and the action is sent even when clamping leaves the value unchanged.
void ZRTexturedSlider::scrollWheel(double dx, double dy) {
    const double range = m_maxValue - m_minValue;
    const double S = isVertical() ? height() : width();
    // No range or no length: nothing to scroll along.
    if (range == 0 || !std::isfinite(range) || S <= 0) return;
    const double p = m_value - m_minValue;
    const double value = ((p / range * S + dy - dx) / S) * range + m_minValue;
    setDoubleValue(static_cast<float>(value));
    sendAction();
}

// The end buttons can be hit only at index 2 or 3. The point, in the slider's unflipped
// coordinates, is compared with each button's frame converted to them.
QWidget* ZRTexturedSlider::hitTest(const platform::NSPoint& point) {
    if (m_indicatorIndex == 2 || m_indicatorIndex == 3) {
        for (QAbstractButton* button : {m_minButton.data(), m_maxButton.data()}) {
            if (button == nullptr) continue;
            if (platform::NSPointInRect(point,
                                        platform::RectFromQt(QRectF(button->geometry()), height())))
                return button;
        }
    }
    return this;
}

// With end buttons, the cell leaves 25 on each side for them.
NSRect ZRTexturedSlider::sliderCellRect() const {
    NSRect r = NSMakeRect(0, 0, width(), height());
    if (m_indicatorIndex == 2 || m_indicatorIndex == 3)
        r = NSMakeRect(r.origin.x + 25, r.origin.y, r.size.width - 50, r.size.height);
    return r;
}

// The origins are unflipped, from the bottom left, with the right button measured back from the
// width. The sizes are the buttons' current ones, and other indices leave the buttons where they
// are.
void ZRTexturedSlider::layoutEndButtons() {
    const double w = width(), h = height();
    NSRect minFrame, maxFrame;
    if (m_indicatorIndex == 2) {
        minFrame.origin = platform::NSMakePoint(6, 3);
        maxFrame.origin = platform::NSMakePoint(w - 21, 3);
    } else if (m_indicatorIndex == 3) {
        minFrame.origin = platform::NSMakePoint(18, 4);
        maxFrame.origin = platform::NSMakePoint(w - 25, 4);
    } else {
        return;
    }
    if (QAbstractButton* b = m_minButton.data()) {
        minFrame.size = platform::NSMakeSize(b->width(), b->height());
        b->setGeometry(platform::RectToQt(minFrame, h).toRect());
    }
    if (QAbstractButton* b = m_maxButton.data()) {
        maxFrame.size = platform::NSMakeSize(b->width(), b->height());
        b->setGeometry(platform::RectToQt(maxFrame, h).toRect());
    }
}

// Repaints the whole cell whatever the dirty rectangle. A painter on the widget works only during
// a paint event.
void ZRTexturedSlider::drawRect(const NSRect&) {
    QPainter painter(this);
    m_cell.drawWithFrame(painter, sliderCellRect(), height());
}

void ZRTexturedSlider::paintEvent(QPaintEvent* event) {
    drawRect(platform::RectFromQt(QRectF(event->rect()), height()));
}

// The fraction is where the knob's centre would sit along its travel, less the grab offset. With a
// cell from 0, 120 wide, a knob 20 wide and the pointer at 60 with no offset, this gives (60 −
// 10)/100 = 0.5, half the range. With no travel the minimum is returned.
double ZRTexturedSlider::valueAt(const platform::NSPoint& p) const {
    const NSRect c = sliderCellRect();
    const NSRect k = knobRect();
    double t = 0.0;
    if (isVertical()) {
        const double travel = c.size.height - k.size.height;
        if (travel > 0) t = (p.y - m_grabOffset - c.origin.y - k.size.height / 2) / travel;
    } else {
        const double travel = c.size.width - k.size.width;
        if (travel > 0) t = (p.x - m_grabOffset - c.origin.x - k.size.width / 2) / travel;
    }
    t = std::clamp(t, 0.0, 1.0);
    return m_minValue + t * (m_maxValue - m_minValue);
}

// In continuous mode an action goes out only when the value actually moved.
void ZRTexturedSlider::trackTo(const QPointF& qtPosition) {
    const double before = m_value;
    setDoubleValue(valueAt(platform::PointFromQt(qtPosition, height())));
    if (m_continuous && m_value != before) sendAction();
}

// Tracking starts with a move to the press point, so a press on the track jumps the knob there at
// once.
void ZRTexturedSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const platform::NSPoint p = platform::PointFromQt(event->position(), height());
    const NSRect k = knobRect();
    // A press on the knob keeps the knob where it was grabbed; a press on the
    // track brings the knob's centre there.
    m_grabOffset = 0.0;
    if (platform::NSPointInRect(p, k))
        m_grabOffset = isVertical() ? p.y - (k.origin.y + k.size.height / 2)
                                    : p.x - (k.origin.x + k.size.width / 2);
    m_tracking = true;
    m_cell.startTracking();
    trackTo(event->position());
    update();
    event->accept();
}

// Only drags that began with a left press here move the knob.
void ZRTexturedSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_tracking || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    trackTo(event->position());
    event->accept();
}

// The last move lands before tracking stops. A non-continuous slider sends its single action at
// release.
void ZRTexturedSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_tracking || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_tracking = false;
    trackTo(event->position());
    m_cell.stopTracking();
    if (!m_continuous) sendAction();
    update();
    event->accept();
}

void ZRTexturedSlider::wheelEvent(QWheelEvent* event) {
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    // Points when the device gives them (touchpads), else one point a notch.
    double dx, dy;
    // angleDelta counts 120 per notch, so one notch moves one point.
    if (!event->pixelDelta().isNull()) {
        dx = event->pixelDelta().x();
        dy = event->pixelDelta().y();
    } else {
        dx = event->angleDelta().x() / 120.0;
        dy = event->angleDelta().y() / 120.0;
    }
    scrollWheel(dx, dy);
    event->accept();
}

void ZRTexturedSlider::focusInEvent(QFocusEvent* event) {
    becomeFirstResponder();
    QWidget::focusInEvent(event);
}

void ZRTexturedSlider::focusOutEvent(QFocusEvent* event) {
    resignFirstResponder();
    QWidget::focusOutEvent(event);
}

// The right button's position depends on the width.
void ZRTexturedSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutEndButtons();
}

void ZRTexturedSlider::changeEvent(QEvent* event) {
    // The opacity of the track and the band follows isEnabled.
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}
