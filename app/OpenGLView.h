// An OpenGL view: chooses a pixel format (a multisampled one, else a basic
// one, with a warning), keeps its viewport, clipping planes, full-screen
// settings and context in one plain record, sets up a perspective projection
// for its shape and draws one textured rectangle. GL calls are made only
// while the view's own context is current; without a context the record is
// still kept up to date.
#pragma once

#include "platform/Geometry.h"

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <functional>

class OpenGLView;
class QOpenGLContext;
class QScreen;

struct OpenGLViewport {
    platform::NSPoint mousePoint;  // kept, never set
    float zoom;
    platform::NSRect bounds;  // the view's bounds at the last updateViewport
};

struct OpenGLClippingPlanes {
    double scale;
    double aspect;  // width / height at the last updateViewport
    double left, right, bottom, top;
    double zNear, zFar;
};

struct OpenGLScreen {
    QScreen* screen;       // the screen full-screen mode goes to
    QVariantMap* options;  // full-screen options, owned by the record
};

struct OpenGLViewRep {
    OpenGLView* view;
    QOpenGLContext* context;  // the view's context once it exists
    void* object;             // the context's native object (here the context itself)
    int32_t alignment;
};

struct OpenGLViewData {
    OpenGLViewport viewport;
    OpenGLClippingPlanes planes;
    OpenGLScreen screen;
    OpenGLViewRep rep;
};

// Frees the record and what it holds; nothing for a null pointer.
void FreeOpenGLViewData(OpenGLViewData* data);
// Records allocated and not yet freed, in the whole program.
int OpenGLViewDataLiveCount();

class OpenGLView : public QOpenGLWidget {
    Q_OBJECT

public:
    // Answers whether a pixel format can be had; the default one asks the
    // system for a context of that format.
    using PixelFormatProbe = std::function<bool(const QSurfaceFormat& format)>;
    static void setPixelFormatProbe(PixelFormatProbe probe);
    static QSurfaceFormat preferredPixelFormat();
    static QSurfaceFormat basicPixelFormat();

    // A new view at the frame (in the parent's unflipped coordinates); null
    // when neither pixel format can be had. Falling back to the basic format
    // shows the warning alert.
    static OpenGLView* initWithFrame(const platform::NSRect& frame, QWidget* parent = nullptr);
    ~OpenGLView() override;

    // The record; null after cleanUp (or when it could not be allocated).
    OpenGLViewData* record() const { return mpGLView; }

    void setScale(double scale);
    QOpenGLContext* openGLContext() const;
    void* contextObj() const;
    void flushBuffer();
    void makeCurrentContext();
    QSurfaceFormat pixelFormat() const { return format(); }
    void updateViewport();
    void updateImage();
    // Enters full-screen mode unless the view's window is in it already;
    // answers whether it already was.
    bool setFullScreenMode();
    void cleanUp();

    struct QuadVertex {
        float s, t;     // texture coordinates
        float x, y, z;  // position
    };
    // The four corners updateImage sends, from the clipping planes.
    static std::array<QuadVertex, 4> imageQuad(const OpenGLClippingPlanes& planes);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    OpenGLView(const QSurfaceFormat& format, QWidget* parent);
    // Runs fn with the view's own context current; nothing without one.
    bool withOwnContext(const std::function<void()>& fn);
    void applyViewport();

    OpenGLViewData* mpGLView = nullptr;
};
