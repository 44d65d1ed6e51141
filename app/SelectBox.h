// The two-position switch that chooses how the GIF's frames are timed: the
// upper position (index 0) by frame rate, the lower one (any other index) by
// frame count and delay. The choice lives in the user defaults under
// "custom"; selectBoxChanged tells the application when it changes.
#pragma once

#include "platform/Geometry.h"

#include <QWidget>

#include <cstdint>

class QPainter;

class SelectBox : public QWidget {
    Q_OBJECT

public:
    explicit SelectBox(QWidget* parent = nullptr);

    int64_t index() const { return m_index; }
    // Plain setter: no redraw, no notification.
    void setIndex(int64_t index) { m_index = index; }

    // Once the window is built and connected: takes the stored choice and
    // tells the application.
    void awakeFromNib();
    void mouseUp(const platform::NSPoint& location);
    // Draws into the painter of the paint event in progress.
    void drawRect(const platform::NSRect& dirty);
    // Where the button picture goes in the given bounds.
    platform::NSRect buttonRect(const platform::NSRect& bounds) const;

signals:
    void selectBoxChanged(SelectBox* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int64_t m_index = 0;
    QPainter* m_painter = nullptr;
};
