// The GIF option controls the delegate answers for: the linked width and
// height fields (kept in "width", "height" and "relative") and the switch
// between frame-rate and frame-count timing. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QSlider;
class QSpinBox;
class SelectBox;

// The GIF option controls: the delegate's outlets, referred to.
struct OptionWidgets {
    const QPointer<QSlider>& sliderFramerate;
    const QPointer<QSpinBox>& frameCountField;
    const QPointer<QSpinBox>& frameDelayField;
    const QPointer<QLineEdit>& widthTextField;
    const QPointer<QLineEdit>& heightTextField;
    const QPointer<QAbstractButton>& linkRelativeButton;
};

class GIFOptionControls {
public:
    // The widgets' outlets outlive the controls. playing answers whether a
    // video plays or is paused; refresh restarts the preview with the current
    // options.
    GIFOptionControls(const OptionWidgets& widgets, std::function<bool()> playing,
                      std::function<void()> refresh);

    void linkRelativeToggle();
    void updateLinkToggle();
    // The sender is the field edited; without one, the outlet's text counts.
    void optionWidthChanged(QObject* sender);
    void optionHeightChanged(QObject* sender);
    void updateWidthAndHeight();
    // Without a switch, the stored "custom" counts.
    void selectBoxChanged(SelectBox* sender);

private:
    const OptionWidgets m_o;
    std::function<bool()> m_playing;
    std::function<void()> m_refresh;
};
