// The about window.
#include "app/AboutWindow.h"

#include "platform/StandardCommands.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>

AboutWindow::AboutWindow(QWidget* owner) : BoderlessWindow(owner) {
    // Hooks the platform's Close window command up to this window, one of the ways it can be
    // closed.
    platform::AddCloseWindowCommand(this);
}

void AboutWindow::showEvent(QShowEvent* event) {
    // Over the middle of its window, clear of the menus and the toolbar.
    if (QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) {
        // Sizes to the contents first, so the width() and height() used for centring are the ones
        // that will be shown.
        adjustSize();
        // Centred on the owner's top-level window frame, title bar included; with no visible owner
        // the window stays where it was.
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    BoderlessWindow::showEvent(event);
}

void AboutWindow::hideEvent(QHideEvent* event) {
    BoderlessWindow::hideEvent(event);
    // Hides that the window system causes on its own hand nothing back; only hides caused by the
    // application raise the owner.
    if (event->spontaneous()) return;
    if (QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) {
        QWidget* window = owner->window();
        window->raise();
        window->activateWindow();
    }
}

void AboutWindow::mousePressEvent(QMouseEvent* event) {
    // Accepted so the click goes no further than this window.
    event->accept();
    close();
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // Only a bare Esc closes; Esc with any modifier goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    BoderlessWindow::keyPressEvent(event);
}
