// The video view and the editing of the overlay layers.
#include "app/MyOpenGLView.h"

#include "FilePlayer.h"
#include "MediaFormat.h"
#include "app/LayerObject.h"
#include "app/LayerView.h"
#include "app/ViewGeometry.h"
#include "app/gif/LayerPlacement.h"
#include "app/gif/Letterbox.h"
#include "platform/DisplayLink.h"
#include "platform/Images.h"
#include "platform/Panels.h"
#include "platform/Text.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

using platform::NSMakeRect;
using platform::NSOffsetRect;
using platform::NSRect;

namespace {

// Key of a layer's rectangle, shared by the drawing, the hit test and the crop mask; the rectangle
// is stored in the superview's coordinates, as crop and mouseDown convert to and from them with
// the frame origin.
const QString kRect = QStringLiteral("rect");

}  // namespace

// The display link exists from construction on, so start and stop can act as soon as a player is
// set.
MyOpenGLView::MyOpenGLView(QWidget* parent) : QWidget(parent) { prepareCVDisplayLink(); }

// Stops and drops the display link before the members it reaches through its callback go away.
MyOpenGLView::~MyOpenGLView() {
    cleanUp();
    m_layer = nullptr;
    // Empties the list before deleting, so the destroyed handler each view triggers, which removes
    // it from m_layers, finds an empty list rather than the one being walked.
    const QList<LayerView*> layers = std::exchange(m_layers, {});
    for (LayerView* view : layers) delete view;
}

// A current layer missing from the new list is first ended through removeAction, which also takes
// it off the old list, so it is released only once.
void MyOpenGLView::setLayers(const QList<LayerView*>& layers) {
    if (m_layer != nullptr && !layers.contains(m_layer)) removeAction();
    // New views are adopted in the given order, skipping nulls and duplicates; old views not kept
    // are detached and deleted later.
    const QList<LayerView*> old = std::exchange(m_layers, {});
    for (LayerView* view : layers)
        if (view != nullptr && !m_layers.contains(view)) adopt(view);
    for (LayerView* view : old)
        if (!m_layers.contains(view)) releaseLayerView(view);
}

// Display link.

bool MyOpenGLView::start() { return m_displayLink ? m_displayLink->start() : false; }

// Both answer false when there is no display link.
bool MyOpenGLView::stop() { return m_displayLink ? m_displayLink->stop() : false; }

// Deleting first keeps a single link per view; the callback given to it is true only while a
// player is set.
void MyOpenGLView::prepareCVDisplayLink() {
    deleteCVDisplayLink();
    m_displayLink =
        std::make_unique<platform::DisplayLink>(this, [this] { return m_player != nullptr; });
}

void MyOpenGLView::deleteCVDisplayLink() {
    if (!m_displayLink) return;
    stop();
    m_displayLink.reset();
}

void MyOpenGLView::cleanUp() {
    stop();
    deleteCVDisplayLink();
}

NSRect MyOpenGLView::frame() const { return ViewFrame(this); }

NSRect MyOpenGLView::bounds() const { return ViewBounds(this); }

// With an aspect of 0 the letterbox is the whole bounds, per the header.
NSRect MyOpenGLView::pictureRect() const {
    const NSRect b = bounds();
    return LetterboxRect(m_videoAspect, b.size.width, b.size.height);
}

// Drawing.

void MyOpenGLView::paintEvent(QPaintEvent* event) { PaintWithDrawRect(this, m_painter, event); }

// Without a painter from a paint event in progress nothing is drawn.
void MyOpenGLView::drawRect(const NSRect&) {
    if (m_painter == nullptr) return;
    QPainter& painter = *m_painter;
    painter.save();
    const NSRect b = bounds();
    const double viewHeight = b.size.height;
    platform::FillRect(painter, b, Qt::black, viewHeight);

    // The format starts zeroed, so a player that fills in nothing is read as CF_NONE with a size
    // of 0.
    SVideoFormat format{0, 0, {0, 0, 0, 0}, CF_NONE, 0.0};
    double time = 0.0;
    void* pixels = m_player != nullptr ? m_player->LockCurrentFrame(&format, &time) : nullptr;
    bool drewFrame = false;
    // A locked frame is always unlocked, even when it isn't drawn; only RGB24 (or unset) frames of
    // a loaded video are drawn, and any other case falls back to the start image.
    if (pixels != nullptr) {
        // The whole picture goes into the bounds: a partial repaint only clips it.
        if (m_isLoaded &&
            (format.enumColorFormat == CF_RGB24 || format.enumColorFormat == CF_NONE)) {
            const QImage frameImage =
                platform::ImageFromRGB24Buffer(static_cast<const uint8_t*>(pixels), format.iWidth,
                                               format.iHeight, format.iLineSize[0]);
            if (!frameImage.isNull()) {
                platform::DrawImageInRect(painter, frameImage, b, viewHeight);
                drewFrame = true;
            }
        }
        m_player->UnlockCurrentFrame();
    }
    if (!drewFrame)
        platform::DrawImageInRect(painter, platform::ImageNamed(QStringLiteral("start_image.jpg")),
                                  b, viewHeight);
    // Layers are drawn after the frame or start image, so they sit on top of it.
    drawEffects();
    painter.restore();
}

void MyOpenGLView::drawEffects() {
    if (m_painter == nullptr) return;
    DrawLayerEffects(*m_painter, m_layers, PlaceLayers(frame(), bounds(), width(), height()),
                     height());
}

// Layers under edit are skipped because their layer view shows them; the crop mask is applied
// after the loop so it covers every other layer, and the last crop layer in the list wins.
void MyOpenGLView::DrawLayerEffects(QPainter& painter, const QList<LayerView*>& layers,
                                    const LayerPlacement& placement, double pictureHeight) {
    if (!placement.valid) return;
    std::shared_ptr<LayerObject> cropLayer;
    for (LayerView* view : layers) {
        if (view == nullptr || !view->layerObj()) continue;
        const std::shared_ptr<LayerObject>& layer = view->layerObj();
        const int32_t type = layer->type();
        if (type == LayerObject::Crop) {
            cropLayer = layer;
        } else if (type == LayerObject::Watermark && !layer->isEditing()) {
            platform::DrawImageInRect(
                painter, layer->objectForKey(QStringLiteral("watermark")).value<QImage>(),
                placement.place(layer->rectForKey(kRect)), pictureHeight);
        } else if (type == LayerObject::Text && !layer->isEditing()) {
            const QVariant image = layer->objectForKey(QStringLiteral("textImage"));
            if (image.isValid())
                platform::DrawImageInRect(
                    painter, image.value<QImage>(),
                    placement.place(layer->rectForKey(QStringLiteral("textRect"))), pictureHeight);
        }
    }
    if (!cropLayer) return;
    QColor black(Qt::black);
    // While the crop is edited the mask is 60% opaque so the cut-off picture shows through; once
    // finished it is solid black.
    if (cropLayer->isEditing()) black.setAlphaF(0.6f);
    for (const NSRect& r : placement.cropMask(cropLayer->rectForKey(kRect)))
        platform::FillRect(painter, r, black, pictureHeight);
}

// Editing.

LayerView* MyOpenGLView::makeLayerView() {
    // Hidden and sized to the superview's whole rect, since showLayerView places it in the
    // superview over the video.
    auto* view = new LayerView(this);
    view->hide();
    view->setDelegate(this);
    if (QWidget* superview = parentWidget()) view->setGeometry(superview->rect());
    return view;
}

void MyOpenGLView::adopt(LayerView* view) {
    if (view == nullptr || m_layers.contains(view)) return;
    m_layers.append(view);
    // A view with no parent is kept under this view, hidden, until it is shown.
    if (view->parentWidget() == nullptr) park(view);
    // Dropping an earlier handler keeps a view adopted again from getting two.
    disconnect(view, &QObject::destroyed, this, nullptr);
    connect(view, &QObject::destroyed, this, [this, view] {
        m_layers.removeAll(view);
        if (m_layer == view) {
            m_layer = nullptr;
            setEditing(false);
            update();
        }
    });
}

// The frame is read before and set after the reparent, so the view keeps the same frame numbers
// under its new parent.
void MyOpenGLView::park(QWidget* view) {
    if (view == nullptr) return;
    const NSRect f = ViewFrame(view);
    view->hide();
    if (view->parentWidget() != this) view->setParent(this);
    SetViewFrame(view, f);
    view->hide();
}

void MyOpenGLView::showLayerView(LayerView* view) {
    // The shared toolbar moves into the layer view, with its frame values kept, before the layer
    // view goes to the top of the superview.
    view->removeFromSuperview();
    if (QWidget* toolbar = m_toolbarView.data()) {
        const NSRect f = ViewFrame(toolbar);
        toolbar->setParent(view);
        SetViewFrame(toolbar, f);
        toolbar->show();
        toolbar->raise();
    }
    if (QWidget* superview = parentWidget()) {
        view->setParent(superview);
        view->raise();
        view->show();
    }
}

// Takes the layer view off this view; the shared controls it holds are parked
// first, as they outlive it.
void MyOpenGLView::detachLayerView(LayerView* view) {
    if (QLineEdit* field = view->textField(); field != nullptr && field->parentWidget() == view)
        park(field);
    if (QWidget* toolbar = m_toolbarView.data();
        toolbar != nullptr && toolbar->parentWidget() == view)
        park(toolbar);
    view->removeFromSuperview();
}

// Detaching first keeps the shared text field and toolbar alive when the view is deleted.
void MyOpenGLView::releaseLayerView(LayerView* view) {
    if (view == nullptr) return;
    detachLayerView(view);
    // Deleted on a later pass: the press that removed it may still be running
    // in one of its children.
    view->deleteLater();
}

void MyOpenGLView::setEditing(bool editing) {
    const bool changed = m_isEditing != editing;
    m_isEditing = editing;
    // Playback controls are hidden for the length of an edit; the signal fires only on a real
    // change.
    if (QWidget* tools = m_playToolView.data()) tools->setVisible(!editing);
    if (changed) emit editingChanged(editing);
}

// An edit that begins while another is on screen finishes that one first,
// so no layer view is left over the video without a way back.
void MyOpenGLView::finishEditing() {
    if (m_layer != nullptr) doneAction();
}

// An existing crop layer is reused, the first in the list, so repeated crops edit the same mask.
void MyOpenGLView::crop(QObject*) {
    finishEditing();
    m_layer = nullptr;
    for (LayerView* view : m_layers) {
        if (view->layerObj() && view->layerObj()->type() == LayerObject::Crop) {
            m_layer = view;
            break;
        }
    }
    if (m_layer == nullptr) {
        LayerView* view = makeLayerView();
        auto model = std::make_shared<LayerObject>();
        model->setType(LayerObject::Crop);
        view->setLayerObj(model);
        // Over the video's picture, not its bars.
        const NSRect F = frame();
        // The picture rect is moved by the frame origin into the superview's coordinates: a
        // 640×270 picture at (0,45) in a view at (16,16) gives (16,61,640,270).
        view->setLayerObjWithRect(NSOffsetRect(pictureRect(), F.origin.x, F.origin.y));
        m_layer = view;
    }
    m_layer->layerObj()->setIsEditing(true);
    m_layer->setDelegate(this);
    adopt(m_layer);
    showLayerView(m_layer);
    m_layer->setMouseTracking(true);
    setEditing(true);
}

void MyOpenGLView::createWatermark(QObject*) {
    platform::OpenPanelRequest request;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.window = window();
    const std::optional<QStringList> paths = platform::PanelService::shared().runOpenPanel(request);
    // A cancelled or empty choice leaves everything, the edit in progress included, as it was.
    if (!paths || paths->isEmpty()) return;
    const QString path = paths->first();
    const QImage picture(path);
    if (picture.isNull()) {
        platform::AlertRequest alert;
        alert.text = QStringLiteral("%1 is not a valid picture format").arg(path);
        alert.window = window();
        platform::PanelService::shared().runAlert(alert);
        return;
    }
    // The current edit is finished only once a usable picture is in hand.
    finishEditing();
    LayerView* view = makeLayerView();
    m_layer = view;
    auto model = std::make_shared<LayerObject>();
    model->setIsEditing(true);
    model->setType(LayerObject::Watermark);
    view->setLayerObj(model);
    const NSRect F = frame();
    // The watermark starts at the frame origin at its pixel size: a 200×80 picture in a view at
    // (16,16) gives (16,16,200,80).
    view->setLayerObjWithRect(
        NSMakeRect(F.origin.x, F.origin.y, picture.width(), picture.height()));
    model->setObjectForKey(QVariant::fromValue(picture), QStringLiteral("watermark"));
    adopt(view);
    view->setDelegate(this);
    showLayerView(view);
    view->setMouseTracking(true);
    setEditing(true);
}

void MyOpenGLView::createText(QObject*) {
    finishEditing();
    LayerView* view = makeLayerView();
    m_layer = view;
    const NSRect F = frame();
    const NSRect field = ViewBounds(m_helpTextField.data());
    // 8 pixels of margin around the help field: a 200×24 field in a view at (16,16) gives
    // (8,8,216,40).
    const NSRect rect =
        NSMakeRect(F.origin.x - 8, F.origin.y - 8, field.size.width + 16, field.size.height + 16);
    auto model = std::make_shared<LayerObject>();
    view->setLayerObj(model);
    view->setTextField(m_helpTextField.data());
    model->setIsEditing(true);
    model->setType(LayerObject::Text);
    view->setDelegate(this);
    view->setLayerObjWithRect(rect);
    adopt(view);
    showLayerView(view);
    view->addTextControlNotif();
    view->setMouseTracking(true);
    setEditing(true);
}

void MyOpenGLView::mousePressEvent(QMouseEvent* event) {
    // Only the left button hit-tests layers; other buttons take the default handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    mouseDown(event);
    event->accept();
}

// Any edit on screen is finished first, so a click on empty video just ends it. Crop layers are
// skipped, since only the crop action reaches them, and the first match in list order wins.
void MyOpenGLView::mouseDown(QMouseEvent* event) {
    finishEditing();
    m_layer = nullptr;
    const platform::NSPoint p = LocationInView(this, event->position());
    const NSRect F = frame();
    for (LayerView* view : m_layers) {
        if (!view->layerObj() || view->layerObj()->type() == LayerObject::Crop) continue;
        // The stored rect is moved back into this view's coordinates to compare with the click.
        const NSRect r =
            NSOffsetRect(view->layerObj()->rectForKey(kRect), -F.origin.x, -F.origin.y);
        if (platform::NSPointInRect(p, r)) {
            m_layer = view;
            break;
        }
    }
    if (m_layer == nullptr) return;
    LayerView* view = m_layer;
    const std::shared_ptr<LayerObject>& model = view->layerObj();
    model->setIsEditing(true);
    setEditing(true);
    // A text layer gets the shared field back with its saved styled text, and its rect is laid out
    // again.
    if (model->type() == LayerObject::Text) {
        view->setTextField(m_helpTextField.data());
        const QVariant attributed = model->objectForKey(QStringLiteral("attributed"));
        if (attributed.isValid() && m_helpTextField)
            platform::SetAttributedStringValue(m_helpTextField.data(),
                                               attributed.value<platform::AttributedString>());
        view->addTextControlNotif();
        view->setLayerObjWithRect(model->rectForKey(kRect));
    }
    showLayerView(view);
    view->setMouseTracking(true);
}

// The view stays in the list, so once detached its finished effect is drawn by drawEffects on the
// repaint.
void MyOpenGLView::doneAction(QObject*) {
    if (LayerView* view = m_layer) {
        view->doneAction();
        detachLayerView(view);
    }
    m_layer = nullptr;
    update();
    setEditing(false);
}

void MyOpenGLView::removeAction(QObject*) {
    LayerView* view = m_layer;
    if (view != nullptr) {
        // Out of the list before it leaves the screen, and alive until the
        // steps below are over.
        m_layers.removeAll(view);
        if (view->layerObj() && view->layerObj()->type() == LayerObject::Text)
            view->removeTextControlNotif();
        releaseLayerView(view);
    }
    m_layer = nullptr;
    update();
    setEditing(false);
}

bool MyOpenGLView::isCropping() const {
    return m_layer != nullptr && m_layer->layerObj() &&
           m_layer->layerObj()->type() == LayerObject::Crop && m_layer->layerObj()->isEditing();
}

// The items follow editingChanged, which setEditing emits on each change.
bool MyOpenGLView::validateToolbarItem(QObject*) const { return !m_isEditing; }
