// What a preview or a write is given of the application: the GIF options
// as the user defaults hold them, the trim marks of the timeline and the
// video view's geometry and layers, copied into a snapshot. Main thread only.
#pragma once

#include "app/gif/GIFSnapshot.h"

#include <QPointer>

class MyOpenGLView;
class ZRTexturedSlider;

namespace platform {
class UserDefaults;
}

// The controls a snapshot reads: the delegate's outlets, referred to by the
// parts that take snapshots.
struct SnapshotWidgets {
    const QPointer<ZRTexturedSlider>& slider;
    const QPointer<MyOpenGLView>& openGLView;
};

// Reads "custom", "framecount", "delay", "framerate", "width", "height",
// "loops" and "quality" from the store (the application registers their
// defaults at start-up).
GIFOptions GIFOptionsFromDefaults(const platform::UserDefaults& defaults);

// The options from the standard user defaults, the timeline's marks, and the
// video view's frame, bounds and layers (in list order).
GIFSnapshot TakeGIFSnapshot(const SnapshotWidgets& widgets);
