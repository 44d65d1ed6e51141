// The OpenGL view: pixel-format choice and its warning, the record's
// viewport and clipping planes, the textured rectangle, full-screen mode,
// freeing the record once, and that nothing needs a context to be safe.
#include "AppTestSupport.h"

#include "app/OpenGLView.h"
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"

#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;
using namespace app_test;

namespace {

// Each test installs a scripted panel service, so alerts are recorded and answered from a queue
// instead of shown; the probe and the service are removed again afterwards.
class GLView : public ::testing::Test {
protected:
    void SetUp() override {
        panels = std::make_shared<ScriptedPanelService>();
        PanelService::setShared(panels);
    }
    void TearDown() override {
        // Clearing the probe keeps one test's scripted formats from reaching the next.
        OpenGLView::setPixelFormatProbe(nullptr);
        PanelService::setShared(nullptr);
    }
    // The probe answers preferred for any requested format with at least 4 samples and basic for
    // any other, so Offer(false, true) forces the fallback and Offer(false, false) leaves no
    // format at all.
    static void Offer(bool preferred, bool basic) {
        OpenGLView::setPixelFormatProbe([preferred, basic](const QSurfaceFormat& f) {
            return f.samples() >= 4 ? preferred : basic;
        });
    }
    std::shared_ptr<ScriptedPanelService> panels;
};

TEST_F(GLView, APreferredFormatNeedsNoWarning) {
    Offer(true, true);
    std::unique_ptr<OpenGLView> view(OpenGLView::initWithFrame(NSMakeRect(0, 0, 400, 300)));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(panels->requests().empty());
    // The multisampled format is the one chosen: 4 samples, a 16-bit depth buffer, 8 alpha bits
    // and double buffering.
    EXPECT_EQ(view->pixelFormat().samples(), 4);
    EXPECT_EQ(view->pixelFormat().depthBufferSize(), 16);
    EXPECT_EQ(view->pixelFormat().alphaBufferSize(), 8);
    EXPECT_EQ(view->pixelFormat().swapBehavior(), QSurfaceFormat::DoubleBuffer);
    ASSERT_NE(view->record(), nullptr);
    const OpenGLViewData& d = *view->record();
    EXPECT_EQ(d.rep.view, view.get());
    EXPECT_EQ(d.viewport.zoom, 1.0f);
    EXPECT_EQ(d.planes.scale, 1.0);
    EXPECT_EQ(d.planes.zNear, 1.0);
    EXPECT_EQ(d.planes.zFar, 10.0);
    EXPECT_EQ(d.rep.alignment, 4);
    ASSERT_NE(d.screen.options, nullptr);
    EXPECT_TRUE(d.screen.options->value(QStringLiteral("NSFullScreenModeSetting")).toBool());
}

TEST_F(GLView, FallingBackToTheBasicFormatWarnsOncePerView) {
    Offer(false, true);
    // One queued answer per alert, since each of the two views below warns once.
    panels->answerAlert(QStringLiteral("Okay"));
    panels->answerAlert(QStringLiteral("Okay"));
    std::unique_ptr<OpenGLView> first(OpenGLView::initWithFrame(NSMakeRect(0, 0, 40, 30)));
    std::unique_ptr<OpenGLView> second(OpenGLView::initWithFrame(NSMakeRect(0, 0, 40, 30)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A sample count of zero or less means the fallback format has no multisampling.
    EXPECT_LE(first->pixelFormat().samples(), 0);
    ASSERT_EQ(panels->requests().size(), 2u);
    for (const auto& request : panels->requests()) {
        EXPECT_EQ(request.kind, ScriptedPanelService::Kind::Alert);
        EXPECT_EQ(request.alert.text, QStringLiteral("WARNING"));
        EXPECT_EQ(request.alert.informativeText,
                  QStringLiteral("Basic pixel format was allocated!"));
        EXPECT_EQ(request.alert.buttons, QStringList{QStringLiteral("Okay")});
    }
    EXPECT_TRUE(panels->problems().isEmpty());
}

TEST_F(GLView, NoPixelFormatMeansNoView) {
    Offer(false, false);
    // With neither format available, construction gives a null view and shows no warning.
    EXPECT_EQ(OpenGLView::initWithFrame(NSMakeRect(0, 0, 40, 30)), nullptr);
    EXPECT_TRUE(panels->requests().empty());
}

TEST_F(GLView, TheViewportFollowsTheViewsShape) {
    Offer(true, true);
    std::unique_ptr<OpenGLView> view(OpenGLView::initWithFrame(NSMakeRect(0, 0, 400, 300)));
    ASSERT_NE(view, nullptr);
    view->updateViewport();
    const OpenGLClippingPlanes& p = view->record()->planes;
    // Worked through: 400 by 300 gives an aspect of 4/3; at scale 1 the horizontal planes lie at
    // ±aspect × scale and the vertical ones at ±scale.
    EXPECT_DOUBLE_EQ(p.aspect, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.left, -4.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.right, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.bottom, -1);
    EXPECT_DOUBLE_EQ(p.top, 1);
    EXPECT_EQ(p.zNear, 1);
    EXPECT_EQ(p.zFar, 10);
    EXPECT_EQ(S(view->record()->viewport.bounds), S(NSMakeRect(0, 0, 400, 300)));

    // At scale 2 in a square 300 by 300 view the aspect is 1, so right = 1 × 2 = 2 and top = 2.
    view->setScale(2);
    view->resize(300, 300);
    view->updateViewport();
    EXPECT_DOUBLE_EQ(p.right, 2);
    EXPECT_DOUBLE_EQ(p.top, 2);

    // No area: the planes stay as they were, nothing is divided by zero.
    view->resize(300, 0);
    view->updateViewport();
    EXPECT_DOUBLE_EQ(p.aspect, 1);
    EXPECT_DOUBLE_EQ(p.right, 2);
    EXPECT_EQ(view->record()->viewport.bounds.size.height, 0);
}

TEST_F(GLView, TheTexturedRectangleHasItsFirstRowAtTheTop) {
    OpenGLClippingPlanes planes{};
    planes.left = -1.5;
    planes.right = 1.5;
    planes.bottom = -1;
    planes.top = 1;
    // Only the four plane values matter here; the rest of the record stays zeroed.
    const auto quad = OpenGLView::imageQuad(planes);
    // Vertices run top-left, bottom-left, bottom-right, top-right, each given as s, t, x, y.
    // Texture row t = 0 sits at y = top, so the image's first row is drawn at the top, and every
    // vertex has z = -1.001 whatever the planes.
    const float expected[4][4] = {
        {0, 0, -1.5f, 1}, {0, 1, -1.5f, -1}, {1, 1, 1.5f, -1}, {1, 0, 1.5f, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].s, expected[i][0]) << i;
        EXPECT_EQ(quad[i].t, expected[i][1]) << i;
        EXPECT_EQ(quad[i].x, expected[i][2]) << i;
        EXPECT_EQ(quad[i].y, expected[i][3]) << i;
        EXPECT_EQ(quad[i].z, -1.001f) << i;
    }
}

TEST_F(GLView, CleanUpAndDestructionFreeTheRecordOnce) {
    Offer(true, true);
    // Counts are taken relative to the start, as other tests may leave records alive.
    const int before = OpenGLViewDataLiveCount();
    auto* view = OpenGLView::initWithFrame(NSMakeRect(0, 0, 40, 30));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(OpenGLViewDataLiveCount(), before + 1);
    view->cleanUp();
    EXPECT_EQ(view->record(), nullptr);
    EXPECT_EQ(OpenGLViewDataLiveCount(), before);
    // A second cleanUp must not free the record again.
    view->cleanUp();
    // Without a record every operation is harmless.
    view->updateViewport();
    view->updateImage();
    view->setScale(3);
    EXPECT_EQ(view->contextObj(), nullptr);
    delete view;
    EXPECT_EQ(OpenGLViewDataLiveCount(), before);

    // Deleting a view without calling cleanUp frees its record too.
    view = OpenGLView::initWithFrame(NSMakeRect(0, 0, 40, 30));
    delete view;
    EXPECT_EQ(OpenGLViewDataLiveCount(), before);
    // Freeing a null record must be harmless.
    FreeOpenGLViewData(nullptr);
}

TEST_F(GLView, FullScreenModeIsEnteredOnlyOnce) {
    Offer(true, true);
    std::unique_ptr<OpenGLView> view(OpenGLView::initWithFrame(NSMakeRect(0, 0, 40, 30)));
    // The window is already full screen before the call.
    view->setWindowState(Qt::WindowFullScreen);
    const Qt::WindowStates before = view->windowState();
    // The call reports success, yet it leaves the state unchanged and does not show the window.
    EXPECT_TRUE(view->setFullScreenMode());
    EXPECT_EQ(view->windowState(), before);
    EXPECT_FALSE(view->isVisible());  // changed nothing: not even shown
}

TEST_F(GLView, NothingNeedsAContextToBeSafe) {
    Offer(true, true);
    std::unique_ptr<OpenGLView> view(OpenGLView::initWithFrame(NSMakeRect(0, 0, 64, 48)));
    // The view is never shown, so it has no context; these calls must leave whatever context was
    // current untouched.
    QOpenGLContext* before = QOpenGLContext::currentContext();
    view->makeCurrentContext();
    view->updateViewport();
    view->updateImage();
    view->flushBuffer();
    EXPECT_EQ(view->openGLContext(), nullptr);
    EXPECT_EQ(QOpenGLContext::currentContext(), before);
    // The planes are still computed without a context: 64 / 48 = 4/3 at scale 1.
    EXPECT_DOUBLE_EQ(view->record()->planes.right, 64.0 / 48.0);
}

TEST_F(GLView, ShownWithTheSystemsFormatsItUsesOnlyItsOwnContext) {
    // Whatever this machine offers (offscreen may offer no OpenGL at all).
    OpenGLView::setPixelFormatProbe(nullptr);
    panels->answerAlert(QStringLiteral("Okay"));
    std::unique_ptr<OpenGLView> view(OpenGLView::initWithFrame(NSMakeRect(0, 0, 64, 48)));
    if (view == nullptr) GTEST_SKIP() << "no OpenGL pixel format on this display";
    view->show();
    // Showing the view, draining events and grabbing a frame make the widget create its OpenGL
    // context, which can fail offscreen.
    DrainEvents();
    view->grabFramebuffer();
    if (!view->isValid()) GTEST_SKIP() << "no OpenGL context on this display";
    EXPECT_EQ(view->openGLContext(), view->context());
    view->updateViewport();
    EXPECT_EQ(S(view->record()->viewport.bounds), S(NSMakeRect(0, 0, 64, 48)));
    view->makeCurrentContext();
    EXPECT_EQ(QOpenGLContext::currentContext(), view->context());
    // Releasing the context keeps it from staying current in later tests.
    view->doneCurrent();
}

}  // namespace
