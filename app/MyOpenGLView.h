// The video view of the main window: shows the player's current frame
// (paced by a display link while the video plays) with the finished overlay
// layers and the crop mask over it, and hosts the editing of the layers: its
// crop, text and watermark actions put one layer view at a time over the
// video. Main thread only, unless said otherwise.
#pragma once

#include "platform/Geometry.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class CFilePlayer;
class LayerView;
struct LayerPlacement;
class QMouseEvent;
class QPainter;

namespace platform {
class DisplayLink;
}

class MyOpenGLView : public QWidget {
    Q_OBJECT

public:
    explicit MyOpenGLView(QWidget* parent = nullptr);
    ~MyOpenGLView() override;

    // The player whose current frame is drawn; not owned.
    void setPlayer(CFilePlayer* player) { m_player = player; }
    CFilePlayer* player() const { return m_player; }
    bool isLoaded() const { return m_isLoaded; }
    void setIsLoaded(bool loaded) { m_isLoaded = loaded; }
    // The display aspect of the video the player shows (0: none known); the
    // player fits it into its frames with bars.
    double videoAspect() const { return m_videoAspect; }
    void setVideoAspect(double aspect) { m_videoAspect = aspect; }
    // Where the video's picture lies in the view (its own unflipped
    // coordinates): inside the bars, or the bounds when no aspect is known.
    platform::NSRect pictureRect() const;

    // Every layer, in the order they were made. The view owns the layer views
    // in its list; a layer view that is destroyed leaves the list at once.
    const QList<LayerView*>& layers() const { return m_layers; }
    // Replaces the list; layer views dropped from it are deleted later.
    void setLayers(const QList<LayerView*>& layers);

    // The display link: start and stop answer whether they changed anything.
    bool start();
    bool stop();
    void prepareCVDisplayLink();
    void deleteCVDisplayLink();
    void cleanUp();
    platform::DisplayLink* displayLink() const { return m_displayLink.get(); }

    // Frame in the superview's unflipped coordinates, and bounds.
    platform::NSRect frame() const;
    platform::NSRect bounds() const;

    // Draws into the painter of the paint event in progress.
    void drawRect(const platform::NSRect& dirty);
    void drawEffects();

    // Editing the layers.
    void crop(QObject* sender = nullptr);
    void createText(QObject* sender = nullptr);
    void createWatermark(QObject* sender = nullptr);
    void doneAction(QObject* sender = nullptr);
    void removeAction(QObject* sender = nullptr);
    void mouseDown(QMouseEvent* event);
    bool isCropping() const;
    bool isEditing() const { return m_isEditing; }
    // The layer view being edited; null when none.
    LayerView* layer() const { return m_layer; }
    // False while a layer is being edited: toolbar items aimed at this view
    // are then disabled (editingChanged tells when to ask again).
    bool validateToolbarItem(QObject* item = nullptr) const;

    void clear() {}
    void awakeFromNib() {}

    // Set by whoever builds the window.
    QLineEdit* helpTextField() const { return m_helpTextField.data(); }
    void setHelpTextField(QLineEdit* field) { m_helpTextField = field; }
    QWidget* toolbarView() const { return m_toolbarView.data(); }
    void setToolbarView(QWidget* view) { m_toolbarView = view; }
    QWidget* playToolView() const { return m_playToolView.data(); }
    void setPlayToolView(QWidget* view) { m_playToolView = view; }

    // The finished layers and the crop mask of a layer list, drawn at their
    // placement into a painter on a picture of the height.
    static void DrawLayerEffects(QPainter& painter, const QList<LayerView*>& layers,
                                 const LayerPlacement& placement, double pictureHeight);

signals:
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    LayerView* makeLayerView();
    void adopt(LayerView* view);
    void showLayerView(LayerView* view);
    void park(QWidget* view);
    void detachLayerView(LayerView* view);
    void releaseLayerView(LayerView* view);
    void finishEditing();
    void setEditing(bool editing);

    CFilePlayer* m_player = nullptr;
    std::unique_ptr<platform::DisplayLink> m_displayLink;
    LayerView* m_layer = nullptr;
    QList<LayerView*> m_layers;
    QPointer<QLineEdit> m_helpTextField;
    QPointer<QWidget> m_toolbarView;
    QPointer<QWidget> m_playToolView;
    bool m_isEditing = false;
    bool m_isLoaded = false;
    double m_videoAspect = 0.0;
    QPainter* m_painter = nullptr;
};
