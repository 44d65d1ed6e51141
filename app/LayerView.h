// The editing view of one overlay layer. While a layer is edited its view
// lies over the whole of the video view's superview (its frame is that
// view's bounds, so it works in the same unflipped coordinates as the layer
// rectangles), draws the layer's frame and corner handles, and turns mouse
// presses and drags into moves and resizes of the layer's rectangle.
#pragma once

#include "app/LayerObject.h"
#include "platform/Geometry.h"

#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include <QLineEdit>
class QMouseEvent;
class QPainter;

class LayerView : public QWidget {
    Q_OBJECT

public:
    explicit LayerView(QWidget* parent = nullptr);
    ~LayerView() override;

    // The layer's model, shared with whoever reads it (the GIF writer may keep
    // it past the view's life).
    const std::shared_ptr<LayerObject>& layerObj() const { return m_layerObj; }
    void setLayerObj(std::shared_ptr<LayerObject> layerObj) { m_layerObj = std::move(layerObj); }

    // The key taken by the last press: a handle, "rect" or "textRect" for a
    // move; null when the press took nothing.
    const QString& controlName() const { return m_controlName; }
    void setControlName(const QString& name) { m_controlName = name; }

    // Text layers: the field the label is typed into.
    QLineEdit* textField() const { return m_textField.data(); }
    void setTextField(QLineEdit* field) { m_textField = field; }

    // The host video view: its frame bounds the layer, and it is told to
    // redraw.
    QWidget* delegate() const { return m_delegate.data(); }
    void setDelegate(QWidget* delegate) { m_delegate = delegate; }

    // The one way the layer's rectangle changes: stores it in the model and,
    // for a text layer, renders the text picture and centres the text field in
    // the rectangle.
    void setLayerObjWithRect(const platform::NSRect& rect, const QString& key = QString());

    // Following the text field's edits.
    void addTextControlNotif();
    void removeTextControlNotif();
    bool isObservingText() const { return static_cast<bool>(m_textConnection); }
    // Takes the text field's current text into the layer.
    void textDidChange(const char* notification = nullptr);
    void textDidEndEditing() {}

    // Leaves editing: off the screen, the model no longer edited, the latest
    // text taken, the host redrawn.
    void doneAction();
    // Takes the view off the screen; it stays parked, hidden, in the host.
    void removeFromSuperview();

    void mouseDown(QMouseEvent* event);
    void mouseDragged(QMouseEvent* event);
    void mouseUp(QMouseEvent* event);
    // Draws into the painter of the paint event in progress.
    void drawRect(const platform::NSRect& dirty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<LayerObject> m_layerObj;
    QString m_controlName;
    QPointer<QLineEdit> m_textField;
    QPointer<QWidget> m_delegate;
    QMetaObject::Connection m_textConnection;
    QPointF m_lastDragPosition;
    bool m_tracking = false;
    QPainter* m_painter = nullptr;
};
