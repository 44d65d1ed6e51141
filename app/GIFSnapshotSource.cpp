// The snapshot of the options, marks and layers a preview or a write is given.
#include "app/GIFSnapshotSource.h"

#include "app/LayerObject.h"
#include "app/LayerView.h"
#include "app/MyOpenGLView.h"
#include "app/ZRTexturedSlider.h"
#include "platform/UserDefaults.h"

GIFOptions GIFOptionsFromDefaults(const platform::UserDefaults& defaults) {
    GIFOptions o;
    // Each option is read on its own and is taken as the store holds it; nothing here checks
    // ranges.
    o.custom = defaults.integerForKey(QStringLiteral("custom"));
    o.framecount = defaults.integerForKey(QStringLiteral("framecount"));
    o.delay = defaults.integerForKey(QStringLiteral("delay"));
    // framerate is the only option read as a float; the rest are integers.
    o.framerate = defaults.floatForKey(QStringLiteral("framerate"));
    o.width = defaults.integerForKey(QStringLiteral("width"));
    o.height = defaults.integerForKey(QStringLiteral("height"));
    o.loops = defaults.integerForKey(QStringLiteral("loops"));
    o.quality = defaults.integerForKey(QStringLiteral("quality"));
    return o;
}

GIFSnapshot TakeGIFSnapshot(const SnapshotWidgets& widgets) {
    GIFSnapshot snapshot;
    snapshot.options = GIFOptionsFromDefaults(platform::UserDefaults::standardUserDefaults());
    // A destroyed slider leaves the QPointer null, and then the marks keep the snapshot's initial
    // values.
    if (widgets.slider) {
        snapshot.leftValue = widgets.slider->leftValue();
        snapshot.rightValue = widgets.slider->rightValue();
    }
    // With no view, the geometry and layer list also keep their initial values.
    if (const MyOpenGLView* view = widgets.openGLView.data()) {
        snapshot.viewFrame = view->frame();
        snapshot.viewBounds = view->bounds();
        snapshot.picture = view->pictureRect();
        for (LayerView* layerView : view->layers()) {
            // Null layer views and views without a model are skipped, so the snapshot can hold
            // fewer layers than the view.
            if (layerView == nullptr) continue;
            const std::shared_ptr<LayerObject>& model = layerView->layerObj();
            if (!model) continue;
            // controlDict() returns a copy made under the model's lock, so the snapshot does not
            // share the dictionary with the live model.
            snapshot.layers.push_back(
                GIFLayerFromControlDict(model->type(), model->isEditing(), model->controlDict()));
        }
    }
    return snapshot;
}
