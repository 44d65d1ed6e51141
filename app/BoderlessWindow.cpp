// The borderless window.
#include "app/BoderlessWindow.h"

BoderlessWindow::BoderlessWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // Frameless windows get no focus from the window manager on their own.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setFocusPolicy(Qt::StrongFocus);
}
