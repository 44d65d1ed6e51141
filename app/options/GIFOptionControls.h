// The GIF option controls the delegate answers for: the linked width and
// height fields (kept in "width", "height" and "relative") and the switch
// between frame-rate and frame-count timing. Main thread only.
#pragma once

#include "app/QVRAppDelegateOutlets.h"

#include <QObject>

#include <functional>

class SelectBox;

class GIFOptionControls {
public:
    // outlets outlives the controls. playing answers whether a video plays or
    // is paused; refresh restarts the preview with the current options.
    GIFOptionControls(const QVRAppDelegateOutlets& outlets, std::function<bool()> playing,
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
    const QVRAppDelegateOutlets& m_o;  // the delegate's
    std::function<bool()> m_playing;
    std::function<void()> m_refresh;
};
