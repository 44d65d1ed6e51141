// The OpenGL view.
#include "app/OpenGLView.h"

#include "app/ViewGeometry.h"
#include "platform/Panels.h"
#include "platform/SystemLog.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <new>

namespace {

// Counts the OpenGLViewData records the constructor allocated and FreeOpenGLViewData has not yet
// freed. It is atomic, so OpenGLViewDataLiveCount can read it from any thread.
std::atomic<int> g_liveRecords{0};

// The probe is a function-local static built on first use. It stays empty until
// setPixelFormatProbe, and while it is empty initWithFrame asks the system instead.
OpenGLView::PixelFormatProbe& Probe() {
    static OpenGLView::PixelFormatProbe probe;
    return probe;
}

// Whether the system gives a context with at least what the format asks.
bool SystemHasPixelFormat(const QSurfaceFormat& wanted) {
    // Without a QGuiApplication (none at all, or only a QCoreApplication) no context can be made,
    // so every format counts as unavailable.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    QOpenGLContext context;
    context.setFormat(wanted);
    if (!context.create()) return false;
    const QSurfaceFormat got = context.format();
    // Only the depth size and the sample count are compared; colour sizes, profile and swap
    // settings are not. A wanted sample count of -1 (the basic format) or 0 skips the sample
    // check, while the preferred 4 fails against a context that gives only 2.
    if (got.depthBufferSize() < wanted.depthBufferSize()) return false;
    if (wanted.samples() > 0 && got.samples() < wanted.samples()) return false;
    return true;
}

}  // namespace

// The options map belongs to the record and is deleted; the screen pointer is only cleared. The
// count drops once per non-null record, and both callers null their pointer afterwards, so they
// never free a record twice.
void FreeOpenGLViewData(OpenGLViewData* data) {
    if (data == nullptr) return;
    delete data->screen.options;
    data->screen.options = nullptr;
    data->screen.screen = nullptr;
    delete data;
    --g_liveRecords;
}

int OpenGLViewDataLiveCount() { return g_liveRecords.load(); }

void OpenGLView::setPixelFormatProbe(PixelFormatProbe probe) { Probe() = std::move(probe); }

// Asks for double-buffered compatibility-profile OpenGL with 4 samples, 8 bits for each colour
// channel and alpha, a 16-bit depth buffer and a swap interval of 1.
QSurfaceFormat OpenGLView::preferredPixelFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSamples(4);
    format.setAlphaBufferSize(8);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(16);
    format.setSwapInterval(1);
    return format;
}

// The preferred format with the sample request set to -1, so SystemHasPixelFormat no longer checks
// for multisampling.
QSurfaceFormat OpenGLView::basicPixelFormat() {
    QSurfaceFormat format = preferredPixelFormat();
    format.setSamples(-1);
    return format;
}

// The preferred format is tried first and the basic one only when it fails; the alert then runs
// before the view exists. A null result means both formats failed and nothing was created.
OpenGLView* OpenGLView::initWithFrame(const platform::NSRect& frame, QWidget* parent) {
    const PixelFormatProbe& probe = Probe();
    const auto available = [&](const QSurfaceFormat& f) {
        return probe ? probe(f) : SystemHasPixelFormat(f);
    };
    QSurfaceFormat format = preferredPixelFormat();
    if (!available(format)) {
        format = basicPixelFormat();
        if (!available(format)) return nullptr;
        platform::AlertRequest alert;
        alert.text = QStringLiteral("WARNING");
        alert.informativeText = QStringLiteral("Basic pixel format was allocated!");
        alert.buttons = QStringList{QStringLiteral("Okay")};
        platform::PanelService::shared().runAlert(alert);
    }
    auto* view = new OpenGLView(format, parent);
    SetViewFrame(view, frame);
    return view;
}

// The format is set before the widget is first shown, which is when Qt creates its context. If the
// record cannot be allocated, the error is logged and mpGLView stays null; each method checks for
// that and does nothing.
OpenGLView::OpenGLView(const QSurfaceFormat& format, QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(format);
    mpGLView = new (std::nothrow) OpenGLViewData{};
    if (mpGLView == nullptr) {
        platform::SystemLog(
            ">> ERROR: OpenGL View - Allocating Memory For OpenGL View Data Failed!");
        return;
    }
    // The count rises only after a successful allocation, matching the single decrement in
    // FreeOpenGLViewData.
    ++g_liveRecords;
    OpenGLViewData& d = *mpGLView;
    d.rep.view = this;
    // With zoom 1 and scale 1, a 400 x 300 view later gets aspect 1.333, right 1.333 and top 1 in
    // updateViewport.
    d.viewport.zoom = 1.0f;
    d.planes.scale = 1.0;
    d.planes.zNear = 1.0;
    d.planes.zFar = 10.0;
    d.rep.alignment = 4;
    // The context comes with the first show; full screen needs only these.
    d.screen.options = new QVariantMap{{QStringLiteral("NSFullScreenModeSetting"), true}};
    // Outside a GUI application no screen is chosen, and setFullScreenMode then leaves the window
    // on its own screen.
    d.screen.screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                          ? QGuiApplication::primaryScreen()
                          : nullptr;
}

OpenGLView::~OpenGLView() {
    if (mpGLView != nullptr) {
        FreeOpenGLViewData(mpGLView);
        mpGLView = nullptr;
    }
}

// After this, record() returns null, setScale and updateViewport do nothing, and the destructor
// has nothing left to free.
void OpenGLView::cleanUp() {
    FreeOpenGLViewData(mpGLView);
    mpGLView = nullptr;
}

void OpenGLView::setScale(double scale) {
    if (mpGLView != nullptr) mpGLView->planes.scale = scale;
}

// Null until initializeGL runs, and null again once Qt announces the context's destruction.
QOpenGLContext* OpenGLView::openGLContext() const {
    return mpGLView != nullptr ? mpGLView->rep.context : nullptr;
}

void* OpenGLView::contextObj() const {
    return mpGLView != nullptr ? mpGLView->rep.object : nullptr;
}

// When the context is already current (as inside resizeGL), fn runs without changing which context
// is current. Otherwise the context is made current for fn and released afterwards. Returns false
// when there is no valid context or making it current did not take.
bool OpenGLView::withOwnContext(const std::function<void()>& fn) {
    QOpenGLContext* own = context();
    if (own == nullptr || !isValid()) return false;
    if (QOpenGLContext::currentContext() == own) {
        fn();
        return true;
    }
    makeCurrent();
    if (QOpenGLContext::currentContext() != own) return false;
    fn();
    doneCurrent();
    return true;
}

void OpenGLView::initializeGL() {
    // Qt has made this view's own context current here.
    QOpenGLContext* own = context();
    if (mpGLView != nullptr) {
        // The record learns the context here, before any GL call. The connection below clears it
        // again, so the record never points at a destroyed context.
        mpGLView->rep.context = own;
        mpGLView->rep.object = own;
    }
    if (own != nullptr) {
        connect(own, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            if (mpGLView != nullptr) {
                mpGLView->rep.context = nullptr;
                mpGLView->rep.object = nullptr;
            }
        });
    }
    if (QOpenGLContext::currentContext() == nullptr || QOpenGLContext::currentContext() != own)
        return;
    // Fixed-pipeline state: smooth shading, colour material, a depth test with GL_LEQUAL and a
    // black opaque clear colour. Only the blend function is set; GL_BLEND is not enabled here.
    glShadeModel(GL_SMOOTH);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.3, 0.3, 0.0, 0.6, 1.0, 8.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.0f);
    glEnable(GL_DEPTH_TEST);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Qt calls this with the context current, so withOwnContext in updateViewport takes its direct
// path.
void OpenGLView::resizeGL(int, int) { updateViewport(); }

// Nothing is drawn here; callers draw through makeCurrentContext, updateImage and flushBuffer.
void OpenGLView::paintGL() {}

void OpenGLView::updateViewport() {
    if (mpGLView == nullptr) return;
    OpenGLViewData& d = *mpGLView;
    // The bounds are stored even when the view has no area or no context, so the record always
    // holds the last measured size.
    d.viewport.bounds = ViewBounds(this);
    const double w = d.viewport.bounds.size.width, h = d.viewport.bounds.size.height;
    // A view without an area has no shape to project: the planes stay.
    if (!(w > 0 && h > 0)) return;
    OpenGLClippingPlanes& p = d.planes;
    p.aspect = w / h;
    // Example: bounds of 400 x 300 with scale 1 and zoom 2 give aspect 1.333, right 2.667, left
    // -2.667, top 2 and bottom -2. zNear and zFar keep their values.
    p.right = p.aspect * p.scale * d.viewport.zoom;
    p.left = -p.right;
    p.top = p.scale * d.viewport.zoom;
    p.bottom = -p.top;
    withOwnContext([this] { applyViewport(); });
}

// Requires a record and the view's own context to be current; only updateViewport calls it,
// through withOwnContext. Loading the identity into the modelview drops the translation set in
// initializeGL, and the integer casts truncate fractional bounds.
void OpenGLView::applyViewport() {
    const OpenGLViewData& d = *mpGLView;
    const OpenGLClippingPlanes& p = d.planes;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(p.left, p.right, p.bottom, p.top, p.zNear, p.zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const platform::NSRect& b = d.viewport.bounds;
    glViewport(static_cast<GLint>(b.origin.x), static_cast<GLint>(b.origin.y),
               static_cast<GLsizei>(b.size.width), static_cast<GLsizei>(b.size.height));
}

// The corners run top-left, bottom-left, bottom-right, top-right, with texture t = 0 at the top.
// With zNear 1 and an identity modelview, z -1.001 lies just past the near plane, so the quad is
// not clipped and nearly fills the view. Planes of 1.333 by 1 give corners at x ±1.333 and y ±1.
std::array<OpenGLView::QuadVertex, 4> OpenGLView::imageQuad(const OpenGLClippingPlanes& p) {
    const float l = static_cast<float>(p.left), r = static_cast<float>(p.right);
    const float b = static_cast<float>(p.bottom), t = static_cast<float>(p.top);
    const float z = -1.001f;
    return {QuadVertex{0, 0, l, t, z}, QuadVertex{0, 1, l, b, z}, QuadVertex{1, 1, r, b, z},
            QuadVertex{1, 0, r, t, z}};
}

void OpenGLView::updateImage() {
    if (mpGLView == nullptr) return;
    // Called between the caller's begin and end of quads: its context must be
    // this view's.
    if (context() == nullptr || QOpenGLContext::currentContext() != context()) return;
    // Only texture coordinates and vertices are sent; the caller supplies the glBegin and glEnd
    // around them.
    for (const QuadVertex& v : imageQuad(mpGLView->planes)) {
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.x, v.y, v.z);
    }
}

// The context stays current afterwards so the caller can draw. The colour and depth clear happens
// only when the context really became current.
void OpenGLView::makeCurrentContext() {
    if (context() == nullptr || !isValid()) return;
    makeCurrent();
    if (QOpenGLContext::currentContext() != context()) return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// glFlush runs only while the view's own context is current; update() always schedules a repaint.
void OpenGLView::flushBuffer() {
    if (context() != nullptr && QOpenGLContext::currentContext() == context()) glFlush();
    update();
}

// The window's screen is set before showFullScreen so the window opens on the recorded screen. A
// window already in full screen is left as it is.
bool OpenGLView::setFullScreenMode() {
    QWidget* win = window();
    const bool was = win->isFullScreen();
    if (!was) {
        if (mpGLView != nullptr && mpGLView->screen.screen != nullptr)
            win->setScreen(mpGLView->screen.screen);
        win->showFullScreen();
    }
    return was;
}
