// The trim timeline slider: a slider whose value is the playback position
// and whose cell also keeps the start and end marks of the stretch that
// becomes the GIF, drawn as a band between them over a textured track. It
// can carry two small end buttons that jump to the minimum and the maximum.
// The control sends action() when the user moves the value (dragging, the
// scroll wheel, the end buttons). Main thread only.
#pragma once

#include "platform/Geometry.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include <QAbstractButton>
class QPainter;
class ZRTexturedSlider;

class ZRTexturedSliderCell {
public:
    explicit ZRTexturedSliderCell(ZRTexturedSlider* control) : m_control(control) {}

    bool isPressed() const { return m_isPressed; }
    int32_t trackHeight() const { return m_trackHeight; }
    void setTrackHeight(int32_t flag) { m_trackHeight = flag; }
    // The marks, in the slider's value unit; the setters do not reorder them.
    double leftTrim() const { return m_leftTrim; }
    void setLeftTrim(double value) { m_leftTrim = value; }
    double rightTrim() const { return m_rightTrim; }
    void setRightTrim(double value) { m_rightTrim = value; }
    // Exchanges the marks when the end is before the start.
    void checkTrim();

    int controlSize() const { return 0; }
    void setControlSize(int) {}
    int numberOfTickMarks() const { return 0; }
    void setNumberOfTickMarks(int) {}
    bool usesCustomTrackImage() const { return true; }
    bool showsFocusRing() const { return m_showsFocusRing; }
    void setShowsFocusRing(bool shows) { m_showsFocusRing = shows; }

    void startTracking() { m_isPressed = true; }
    void stopTracking() { m_isPressed = false; }

    // Geometry in the control's unflipped coordinates, for a cell drawn in
    // cellFrame: the bar is the whole cell; the knob is kKnobSize long along
    // the bar and as thick as the cell, placed by the value.
    static constexpr double kKnobSize = 21.0;
    platform::NSRect barRect(const platform::NSRect& cellFrame) const { return cellFrame; }
    platform::NSRect knobRect(const platform::NSRect& cellFrame) const;
    // Where the track is drawn inside the bar rectangle.
    platform::NSRect trackRect(const platform::NSRect& bar) const;

    // Where drawKnob puts the band and the knob picture for a knob rectangle.
    struct KnobLayout {
        bool hasBand = false;  // false when the maximum gives no scale
        platform::NSRect band;
        platform::NSRect knob;  // the knob picture's rectangle
    };
    KnobLayout knobLayout(const platform::NSRect& knob) const;

    void drawWithFrame(QPainter& painter, const platform::NSRect& cellFrame,
                       double viewHeight) const;
    void drawBarInside(QPainter& painter, const platform::NSRect& bar, bool flipped,
                       double viewHeight) const;
    void drawKnob(QPainter& painter, const platform::NSRect& knob, double viewHeight) const;

private:
    ZRTexturedSlider* m_control;
    bool m_isPressed = false;
    bool m_showsFocusRing = false;
    int32_t m_trackHeight = 0;
    double m_leftTrim = 0.0;
    double m_rightTrim = 0.0;
};

class ZRTexturedSlider : public QWidget {
    Q_OBJECT

public:
    // Marks start at 0 and at the maximum (the slider's range is 0 to
    // maxValue until told otherwise).
    explicit ZRTexturedSlider(QWidget* parent = nullptr, double maxValue = 1.0);
    ~ZRTexturedSlider() override;

    ZRTexturedSliderCell* cell() { return &m_cell; }
    const ZRTexturedSliderCell* cell() const { return &m_cell; }

    // The slider: value within [minValue, maxValue].
    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    // Maximum = value; the end mark moves to it and the marks are reordered.
    void setMaxValue(double value);
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    bool isVertical() const { return height() > width(); }
    // Continuous sliders send their action while the knob is dragged, others
    // when it is released.
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    double leftValue() const { return m_cell.leftTrim(); }
    double rightValue() const { return m_cell.rightTrim(); }
    // Start mark = value, then the marks are reordered.
    void setTrimLeft(double value);
    // End mark = value, stored as it is.
    void setTrimRight(double value);

    int32_t trackHeight() const { return m_cell.trackHeight(); }
    void setTrackHeight(int32_t flag);

    // End buttons: 0 none, 2 small and large picture, 3 quiet and loud
    // speaker; other values show none.
    int32_t indicatorIndex() const { return m_indicatorIndex; }
    void setIndicatorIndex(int32_t index);
    QAbstractButton* minButton() const { return m_minButton.data(); }
    void setMinButton(QAbstractButton* button) { m_minButton = button; }
    QAbstractButton* maxButton() const { return m_maxButton.data(); }
    void setMaxButton(QAbstractButton* button) { m_maxButton = button; }
    void setSliderToMinimum();
    void setSliderToMaximum();

    bool becomeFirstResponder();
    bool resignFirstResponder();

    // Moves the knob by dy − dx points along the slider and sends the action;
    // does nothing while the range or the slider's length is zero.
    void scrollWheel(double dx, double dy);
    // The end button under the point (unflipped control coordinates), else
    // the slider itself.
    QWidget* hitTest(const platform::NSPoint& point);

    // Where the cell is drawn, and its knob rectangle.
    platform::NSRect sliderCellRect() const;
    platform::NSRect knobRect() const { return m_cell.knobRect(sliderCellRect()); }
    void drawRect(const platform::NSRect& dirty);

    // Sends the action to whoever listens.
    void sendAction() { emit action(this); }

signals:
    void action(ZRTexturedSlider* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutEndButtons();
    double valueAt(const platform::NSPoint& point) const;
    void trackTo(const QPointF& qtPosition);

    ZRTexturedSliderCell m_cell;
    double m_minValue = 0.0;
    double m_maxValue = 1.0;
    double m_value = 0.0;
    bool m_continuous = true;
    int32_t m_indicatorIndex = 0;
    QPointer<QAbstractButton> m_minButton;
    QPointer<QAbstractButton> m_maxButton;
    bool m_tracking = false;
    double m_grabOffset = 0.0;  // pointer to knob centre along the bar, while tracking
};
