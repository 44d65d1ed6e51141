// The about window: a borderless window over the middle of the window it
// belongs to, which closes on a click anywhere on it, on Esc and on the
// platform's Close window key, and then hands the keyboard back to that
// window.
#pragma once

#include "app/BoderlessWindow.h"

class AboutWindow : public BoderlessWindow {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
