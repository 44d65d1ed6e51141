// The desktop's standard window commands, as actions with the platform's
// keys: Quit, for the whole application, and Close window, for one window.
// Main thread only.
#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QWidget;

namespace platform {

// The keys of the commands: Ctrl+Q and Ctrl+W, with the desktop's own
// bindings for Quit and Close after them.
QList<QKeySequence> QuitKeys();
QList<QKeySequence> CloseWindowKeys();

// Quit: its keys, pressed in any window of the application, run quit. The
// action belongs to the window (put it in the window's menu to show it).
QAction* AddQuitCommand(QWidget* window, std::function<void()> quit);
// Close window: its keys, pressed while the window (or anything in it) has
// the keyboard, close it as its title bar's close button does.
QAction* AddCloseWindowCommand(QWidget* window);

}  // namespace platform
