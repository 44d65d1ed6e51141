// A window without a title bar that can still become the key window.
#pragma once

#include <QWidget>

class BoderlessWindow : public QWidget {
    Q_OBJECT

public:
    explicit BoderlessWindow(QWidget* parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
};
