// The frame-timing switch.
#include "app/SelectBox.h"

#include "app/ViewGeometry.h"
#include "platform/Images.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

using platform::NSRect;

SelectBox::SelectBox(QWidget* parent) : QWidget(parent) {}

// Emits even when the stored choice equals the current one, so everything already connected syncs
// to it. Connections made afterwards miss this first signal.
void SelectBox::awakeFromNib() {
    m_index =
        platform::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("custom"));
    update();
    emit selectBoxChanged(this);
}

void SelectBox::mouseUp(const platform::NSPoint& p) {
    platform::SystemLog("%s", platform::NSStringFromPoint(p).toUtf8().constData());
    // The point is unflipped, with y counting from the bottom. In a 40-high switch, a release at y
    // 10 picks the lower position (1) and one at y 30 picks the upper (0).
    m_index = p.y < height() / 2.0 ? 1 : 0;
    // Stored on every release, even when the position does not change.
    platform::UserDefaults::standardUserDefaults().setIntegerForKey(m_index,
                                                                    QStringLiteral("custom"));
    update();
    emit selectBoxChanged(this);
}

NSRect SelectBox::buttonRect(const NSRect& r) const {
    const QImage button = platform::ImageNamed(QStringLiteral("select_button.png"));
    const double iw = button.width(), ih = button.height();
    // In unflipped y, index 0 puts the button 3 points below the top, e.g. 40 − 16 − 3 = 21 for a
    // 16-high button in a 40-high switch. Any other index puts it 2 above the bottom.
    const double y = m_index == 0 ? r.size.height - ih - 3 : 2;
    return platform::NSMakeRect((r.size.width - iw) / 2, y, iw, ih);
}

void SelectBox::drawRect(const NSRect&) {
    // Draws only inside paintEvent, where PaintWithDrawRect sets the painter.
    if (m_painter == nullptr) return;
    // The whole switch goes into the bounds: a partial repaint only clips it.
    const NSRect r = ViewBounds(this);
    platform::DrawImageInRect(*m_painter, platform::ImageNamed(QStringLiteral("select_box.png")), r,
                              height());
    platform::DrawImageInRect(*m_painter, platform::ImageNamed(QStringLiteral("select_button.png")),
                              buttonRect(r), height());
}

void SelectBox::paintEvent(QPaintEvent* event) { PaintWithDrawRect(this, m_painter, event); }

void SelectBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    mouseUp(platform::PointFromQt(event->position(), height()));
    event->accept();
}
