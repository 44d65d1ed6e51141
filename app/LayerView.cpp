// Editing an overlay layer with the mouse.
#include "app/LayerView.h"

#include "app/ViewGeometry.h"
#include "platform/Images.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using platform::AttributedString;
using platform::NSInsetRect;
using platform::NSMakeRect;
using platform::NSPoint;
using platform::NSRect;
using platform::NSStringFromRect;

namespace {

// A dictionary key beginning with this text counts as the layer body in mouseDown and mouseUp, not
// as a handle.
const QString kRect = QStringLiteral("rect");

QByteArray Describe(const LayerObject* layer) {
    // Used only for log lines; a null layer gives "(null)".
    if (layer == nullptr) return "(null)";
    return QStringLiteral("<LayerObject type %1%2 rect %3>")
        .arg(layer->type())
        .arg(layer->isEditing() ? QStringLiteral(" editing") : QString())
        .arg(layer->objectForKey(kRect).toString())
        .toUtf8();
}

// The largest picture a text layer renders; beyond it the text is cut.
constexpr double kMaxTextImageSide = 16384;

}  // namespace

LayerView::LayerView(QWidget* parent) : QWidget(parent) {}

LayerView::~LayerView() {
    // Drops the text connection so its lambda, which captures this, is not called after
    // destruction.
    if (m_textConnection) disconnect(m_textConnection);
}

void LayerView::setLayerObjWithRect(const NSRect& r, const QString& key) {
    // The model's handles and "rect" are rebuilt before the text picture and field are laid out.
    if (m_layerObj) m_layerObj->setControlDictWithRect(r, key);
    QLineEdit* field = m_textField.data();
    if (field != nullptr && m_layerObj) {
        const AttributedString text =
            m_layerObj->objectForKey(QStringLiteral("attributed")).value<AttributedString>();
        // The text area is r inset by 8 on every side, which undoes the 8-unit outset applied in
        // textDidChange.
        const NSRect textRect = NSInsetRect(r, 8, 8);
        // Sizes are rounded up and capped at 16384. A width of 120.3 gives a 121 px picture.
        const double w = std::min(std::ceil(textRect.size.width), kMaxTextImageSide);
        const double h = std::min(std::ceil(textRect.size.height), kMaxTextImageSide);
        // When r is no larger than 16 in a direction, the inset is empty, so no picture is made.
        if (w >= 1 && h >= 1) {
            QImage image(static_cast<int>(w), static_cast<int>(h),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                text.drawAtPoint(painter, platform::NSMakePoint(0, 0), image.height());
            }
            // The rendered text is stored in the model's dictionary alongside its rectangle.
            m_layerObj->setObjectForKey(QVariant::fromValue(image), QStringLiteral("textImage"));
        } else {
            // Nothing to render into: no picture rather than a stale one.
            m_layerObj->removeObjectForKey(QStringLiteral("textImage"));
        }
        m_layerObj->setObjectForKey(RectValue(textRect), QStringLiteral("textRect"));

        // The field is moved into this view on first use and then shown, because Qt hides a widget
        // when it is reparented.
        if (field->parentWidget() != this) {
            field->setParent(this);
            field->show();
        }
        const double tw = field->width(), th = field->height();
        // The field keeps its size and is centred in r. With r = (0, 0, 100, 40) and a 60×20
        // field, it goes to (20, 10).
        SetViewFrame(field, NSMakeRect(r.origin.x + (r.size.width - tw) / 2,
                                       r.origin.y + (r.size.height - th) / 2, tw, th));
    }
    update();
}

void LayerView::addTextControlNotif() {
    // The previous connection is dropped first, so repeated calls do not stack handlers.
    if (m_textConnection) disconnect(m_textConnection);
    if (m_textField.isNull()) return;
    m_textConnection = connect(m_textField.data(), &QLineEdit::textChanged, this,
                               [this] { textDidChange("NSControlTextDidChangeNotification"); });
}

void LayerView::removeTextControlNotif() {
    if (m_textConnection) disconnect(m_textConnection);
    // After disconnecting, textDidChange runs once more with no name, so the text as it stands is
    // still stored.
    m_textConnection = QMetaObject::Connection();
    textDidChange();
}

void LayerView::textDidChange(const char* notification) {
    platform::SystemLog("%s", notification != nullptr ? notification : "(null)");
    QLineEdit* field = m_textField.data();
    if (field == nullptr || !m_layerObj) return;
    // The field's current text is stored in the model before the layer is resized around it.
    const AttributedString text = platform::AttributedStringValue(field);
    m_layerObj->setObjectForKey(QVariant::fromValue(text), QStringLiteral("attributed"));
    const NSRect frame = ViewFrame(field);
    const platform::NSSize size = text.size();
    // The field keeps its origin and fits the text plus 8. Text measuring 52.4×17.2 gives a 61×18
    // field.
    SetViewFrame(field, NSMakeRect(frame.origin.x, frame.origin.y, std::ceil(size.width + 8),
                                   std::ceil(size.height)));
    // The layer rectangle is the field outset by 8 on every side. setLayerObjWithRect then centres
    // the field in it, which leaves the field exactly where it is.
    const NSRect r = NSInsetRect(ViewFrame(field), -8, -8);
    platform::SystemLog("%s", NSStringFromRect(r).toUtf8().constData());
    if (r.size.width > 0 && r.size.height > 0) setLayerObjWithRect(r);
}

void LayerView::removeFromSuperview() {
    // The view is hidden, then moved under the delegate host when there is one other than itself,
    // or otherwise detached. It is hidden again after reparenting whichever branch ran.
    hide();
    QWidget* host = m_delegate.data();
    if (host != nullptr && host != this) {
        if (parentWidget() != host) setParent(host);
    } else if (parentWidget() != nullptr) {
        setParent(nullptr);
    }
    hide();
}

void LayerView::doneAction() {
    // Ends editing in order: detach the view, clear the model's flag, stop following the text
    // field and store its final text (text layers only), then repaint the host.
    removeFromSuperview();
    if (m_layerObj) m_layerObj->setIsEditing(false);
    if (m_layerObj && m_layerObj->type() == LayerObject::Text) removeTextControlNotif();
    if (QWidget* host = m_delegate.data()) host->update();
}

void LayerView::mouseDown(QMouseEvent* event) {
    // Both the text field and whatever widget has focus lose it, so an edit in progress ends
    // before the press is handled.
    if (QLineEdit* field = m_textField.data()) field->clearFocus();
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    setMouseTracking(true);

    const NSPoint p = LocationInView(this, event->position());
    // A null control name means there is nothing to drag; mouseDragged then does nothing.
    m_controlName = QString();
    if (!m_layerObj) return;
    platform::SystemLog("mouseDown:%s", Describe(m_layerObj.get()).constData());

    const QVariantMap dict = m_layerObj->controlDict();
    bool insideLayer = false;
    // QMap iterates in key order. The first handle rectangle containing the point wins, and a body
    // hit is only noted, so a handle lying over the body is chosen. Any other string key whose
    // rectangle holds the point, such as "textRect", also becomes the control name and drags as a
    // move.
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it) {
        if (!IsStringValue(it.value())) continue;
        const NSRect r = platform::NSRectFromString(it.value().toString());
        if (!platform::NSPointInRect(p, r)) continue;
        if (it.key().startsWith(kRect)) {
            insideLayer = true;
            continue;
        }
        platform::SystemLog("Key:%s", it.key().toUtf8().constData());
        m_controlName = it.key();
        if (LayerObject::isCornerKey(it.key())) {
            // A pressed corner grows by 3 on each side, from 16 to 22; mouseUp shrinks it back.
            m_layerObj->setObjectForKey(RectValue(NSInsetRect(r, -3, -3)), it.key());
            update();
        }
        return;
    }
    // A press inside the body but on no handle moves the whole layer.
    if (insideLayer) m_controlName = kRect;
}

void LayerView::mouseDragged(QMouseEvent* event) {
    const QPointF now = event->position();
    const double dx = now.x() - m_lastDragPosition.x();
    const double dy = now.y() - m_lastDragPosition.y();  // positive downwards, as drags report it
    // The position is updated before the early return, so the next delta always starts from the
    // latest move.
    m_lastDragPosition = now;
    if (m_controlName.isNull() || !m_layerObj) return;

    // All changes start from the stored "rect". Because rectangles are bottom-left while dy grows
    // downwards, y moves opposite to dy.
    NSRect rect = m_layerObj->rectForKey(kRect);
    double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const QString& c = m_controlName;
    if (c == QLatin1String("right")) {
        w += dx;
    } else if (c == QLatin1String("left")) {
        w -= dx;
        x += dx;
    } else if (c == QLatin1String("bottom")) {
        // Dragging "bottom" down 5 gives h + 5 and y - 5, so the top edge (y + h) stays where it
        // was.
        h += dy;
        y -= dy;
    } else if (c == QLatin1String("top")) {
        h -= dy;
    } else if (c == QLatin1String("topLeft")) {
        h -= dy;
        x += dx;
        w -= dx;
    } else if (c == QLatin1String("topRight")) {
        h -= dy;
        w += dx;
    } else if (c == QLatin1String("leftBottom")) {
        w -= dx;
        x += dx;
        h += dy;
        y -= dy;
    } else if (c == QLatin1String("rightBottom")) {
        h += dy;
        y -= dy;
        w += dx;
    } else {
        // The body, and any key without its own case, moves the whole rectangle.
        x += dx;
        y -= dy;
    }

    NSRect b = ViewFrame(m_delegate.data());
    // Crop layers stay within the delegate's frame; other layers may overhang it by 8, the
    // half-width of a handle.
    if (m_layerObj->type() != LayerObject::Crop) b = NSInsetRect(b, -8, -8);
    const double bx = b.origin.x, by = b.origin.y, bw = b.size.width, bh = b.size.height;
    // The rectangle is first pushed back in past the left and bottom, then past the right and top,
    // then trimmed to the bounds' size. With bounds (0, 0, 400, 300), x -20 becomes 0.
    if (x < bx) x = bx;
    if (y < by) y = by;
    if (x + w > bx + bw) x = bx + bw - w;
    if (y + h > by + bh) y = by + bh - h;
    if (w > bw) w = bw;
    if (h > bh) h = bh;
    // Only positive sizes are stored. Passing the control name keeps the dragged corner enlarged.
    if (w > 0 && h > 0) setLayerObjWithRect(NSMakeRect(x, y, w, h), m_controlName);
}

void LayerView::mouseUp(QMouseEvent* event) {
    setMouseTracking(true);
    const NSPoint p = LocationInView(this, event->position());
    // Clearing the control name ends the drag for mouseDragged.
    m_controlName = QString();
    if (!m_layerObj) return;
    const QVariantMap dict = m_layerObj->controlDict();
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it) {
        // The body is skipped; only handles under the release point are considered.
        if (!IsStringValue(it.value()) || it.key().startsWith(kRect)) continue;
        const NSRect r = platform::NSRectFromString(it.value().toString());
        if (!platform::NSPointInRect(p, r)) continue;
        // Only corners still enlarged (wider than 16) shrink, from 22 back to 16; a plain 16
        // handle is left as it is.
        if (LayerObject::isCornerKey(it.key()) && r.size.width > 16) {
            m_layerObj->setObjectForKey(RectValue(NSInsetRect(r, 3, 3)), it.key());
            update();
        }
    }
}

void LayerView::drawRect(const NSRect&) {
    // Returns at once when no painter is set.
    if (m_painter == nullptr) return;
    QPainter& painter = *m_painter;
    painter.save();
    // Text layers draw nothing here. Crop and watermark layers draw their picture, a white outline
    // and the four corner handles.
    if (m_layerObj && m_layerObj->type() != LayerObject::Text) {
        // Each platform helper is given the view's height together with the bottom-left rectangle.
        const double viewHeight = height();
        const NSRect rect = m_layerObj->rectForKey(kRect);
        const QImage watermark =
            m_layerObj->objectForKey(QStringLiteral("watermark")).value<QImage>();
        platform::DrawImageInRect(painter, watermark, rect, viewHeight);
        platform::StrokeRect(painter, rect, Qt::white, viewHeight);
        const QImage handle = platform::ImageNamed(QStringLiteral("drag_button.png"));
        for (const char* corner : {"topLeft", "topRight", "leftBottom", "rightBottom"})
            platform::DrawImageInRect(painter, handle,
                                      m_layerObj->rectForKey(QLatin1String(corner)), viewHeight);
    }
    painter.restore();
}

void LayerView::paintEvent(QPaintEvent* event) { PaintWithDrawRect(this, m_painter, event); }

void LayerView::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a drag; other buttons go to the base class.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    // The press position is recorded before mouseDown, so the first drag delta is measured from
    // the press.
    m_lastDragPosition = event->position();
    mouseDown(event);
    event->accept();
}

void LayerView::mouseMoveEvent(QMouseEvent* event) {
    // Moves outside a tracked left-button drag go to the base class.
    if (!m_tracking || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    mouseDragged(event);
    event->accept();
}

void LayerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_tracking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Tracking is cleared before mouseUp, so later moves are not treated as drags.
    m_tracking = false;
    mouseUp(event);
    event->accept();
}
