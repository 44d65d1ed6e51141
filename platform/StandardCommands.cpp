// Quit and Close window.
#include "platform/StandardCommands.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

// Builds the Quit and Close window actions and their key lists. KeysFor puts the fixed key first,
// then appends each desktop binding of the standard key that is not already in the list. A desktop
// whose only Quit binding is Ctrl+Q therefore yields a one-entry list. Each action is parented to
// its window and added to it, and the window also serves as the context of the action's
// connection.
QList<QKeySequence> KeysFor(const QKeySequence& first, QKeySequence::StandardKey key) {
    QList<QKeySequence> keys{first};
    for (const QKeySequence& k : QKeySequence::keyBindings(key))
        if (!keys.contains(k)) keys << k;
    return keys;
}

}  // namespace

QList<QKeySequence> QuitKeys() {
    return KeysFor(QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence::Quit);
}

QList<QKeySequence> CloseWindowKeys() {
    return KeysFor(QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence::Close);
}

QAction* AddQuitCommand(QWidget* window, std::function<void()> quit) {
    // A null window gives a null action and creates nothing.
    if (window == nullptr) return nullptr;
    auto* action = new QAction(QStringLiteral("Quit"), window);
    action->setObjectName(QStringLiteral("quitItem"));
    action->setShortcuts(QuitKeys());
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setMenuRole(QAction::QuitRole);
    QObject::connect(action, &QAction::triggered, window, [quit = std::move(quit)] {
        // An empty quit function makes the action do nothing when triggered.
        if (quit) quit();
    });
    window->addAction(action);
    return action;
}

QAction* AddCloseWindowCommand(QWidget* window) {
    if (window == nullptr) return nullptr;
    auto* action = new QAction(QStringLiteral("Close Window"), window);
    action->setObjectName(QStringLiteral("closeWindowItem"));
    action->setShortcuts(CloseWindowKeys());
    action->setShortcutContext(Qt::WindowShortcut);
    // QPointer becomes null when the window is destroyed, so a trigger arriving after that closes
    // nothing.
    QPointer<QWidget> target(window);
    QObject::connect(action, &QAction::triggered, window, [target] {
        if (target) target->close();
    });
    window->addAction(action);
    return action;
}

}  // namespace platform
