// Screenshots of the real main window on an X server (Xvfb): the start
// image, a paused frame with letterbox bars and the trim band, and crop
// editing with its mask and handles. Each is taken from the server's
// pixels, written as a PNG and checked at pixels computed from the window's
// geometry and the video's picture.
#include "E2ESupport.h"

#include "app/LayerObject.h"
#include "app/LayerView.h"
#include "app/ViewGeometry.h"
#include "platform/Geometry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdlib>

using namespace e2e;
using platform::NSMakeRect;
using platform::NSRect;

namespace {

const QColor kAccent(255, 149, 0);
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

QString ShotFolder() {
    const QByteArray env = qgetenv("LOOPSMITH_SCREENSHOT_DIR");
    const QString folder =
        env.isEmpty() ? QDir::currentPath() + "/screenshots" : QString::fromLocal8Bit(env);
    QDir().mkpath(folder);
    return folder;
}

std::string Name(const QColor& c) { return c.name().toStdString(); }

class Screenshot : public XServerApplication {
protected:
    // The window as the X server shows it, saved under the name.
    QImage shoot(const QString& name) {
        RunFor(300);
        QScreen* screen = window().windowHandle()->screen();
        QImage shot =
            screen->grabWindow(window().winId()).toImage().convertToFormat(QImage::Format_RGB888);
        const QString path = ShotFolder() + "/" + name;
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", path.toLocal8Bit().constData());
        return shot;
    }
    // A pixel of the shot at a point given in a widget's Qt coordinates.
    QColor at(const QImage& shot, QWidget* widget, QPoint p) const {
        return shot.pixelColor(widget->mapTo(app->window().window(), p));
    }
    // The same at a point in the stage's unflipped coordinates (the layers').
    QColor atStage(const QImage& shot, double x, double y) {
        QWidget* stage = view()->parentWidget();
        return at(shot, stage, platform::PointToQt({x, y}, stage->height()).toPoint());
    }
};

TEST_F(Screenshot, TheStartImage) {
    launchShown(400);
    const QImage shot = shoot("start.png");
    ASSERT_EQ(shot.size(), window().size());
    // The start picture fills the video view: its play mark in the middle,
    // its dark sky at the corners.
    EXPECT_TRUE(app_test::Near(at(shot, view(), {322, 180}), kAccent, 40))
        << Name(at(shot, view(), {322, 180}));
    const QColor corner = at(shot, view(), {4, 4});
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 200) << Name(corner);
    // The hint arrow's head over the video.
    QWidget* arrow = d().outlets().arrowImageView;
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(app_test::Near(at(shot, arrow, {14, 12}), kAccent, 40))
        << Name(at(shot, arrow, {14, 12}));
    // No video, no marks: the timeline has no band.
    ZRTexturedSlider* slider = d().outlets().slider;
    for (int y = 0; y < slider->height(); ++y)
        for (int x = 0; x < slider->width(); x += 8)
            ASSERT_FALSE(app_test::Near(at(shot, slider, {x, y}), kAccent, 60)) << x << "," << y;
}

TEST_F(Screenshot, APausedFrameWithLetterboxBarsAndTheTrimBand) {
    // 2.35:1 in the 16:9 view: bars above and below.
    const std::string path = fixtures::WriteMedia(Spec(250, false, 320, 136), "wide");
    launchShown(400);
    openAndPlay(path);
    d().pause();
    seekWithSlider(2.0);
    d().setTrimLeft();
    seekWithSlider(6.0);
    d().setTrimRight();
    seekWithSlider(3.4);
    const double position = d().filePlayer()->GetPos();
    const QImage shot = shoot("paused.png");

    // Picture 640 x 272 in the middle of the 640 x 360 view, 44 black rows
    // above and below.
    const int top = (MainWindow::kVideoHeight - 272) / 2;
    for (const QPoint p : {QPoint(320, top / 2), QPoint(20, top - 4), QPoint(620, 360 - top / 2)}) {
        const QColor c = at(shot, view(), p);
        EXPECT_LT(std::max({c.red(), c.green(), c.blue()}), 20)
            << p.x() << "," << p.y() << " " << Name(c);
    }
    EXPECT_TRUE(app_test::Near(at(shot, view(), {40, top + 12}), kRed, 40))
        << Name(at(shot, view(), {40, top + 12}));
    EXPECT_TRUE(app_test::Near(at(shot, view(), {600, top + 12}), kGreen, 40));
    EXPECT_TRUE(app_test::Near(at(shot, view(), {40, 360 - top - 12}), kBlue, 40));
    // The frame on show is the one at the position.
    const QPoint origin = view()->mapTo(&window(), QPoint(0, top));
    const int index = fixtures::ReadFrameIndexInRegion(
        shot.constBits(), static_cast<int>(shot.bytesPerLine()), origin.x(), origin.y(), 640, 272);
    EXPECT_NEAR(index, position * 25, 0.51);

    // The band between the marks: 5 + mark * (width - 10) / duration.
    ZRTexturedSlider* slider = d().outlets().slider;
    const double usable = slider->width() - 10;
    const double left = 5 + slider->leftValue() * usable / slider->maxValue();
    const double right = 5 + slider->rightValue() * usable / slider->maxValue();
    EXPECT_NEAR(left, 5 + 2.0 * usable / 10, usable / 250 + 1e-6);
    const auto layout = slider->cell()->knobLayout(slider->knobRect());
    ASSERT_TRUE(layout.hasBand);
    const int bandY =
        static_cast<int>(platform::RectToQt(layout.band, slider->height()).center().y());
    for (double x : {left + 2, (left + right) / 2, right - 2})
        EXPECT_TRUE(app_test::Near(at(shot, slider, {int(x), bandY}), kAccent, 50))
            << x << " " << Name(at(shot, slider, {int(x), bandY}));
    for (double x : {left - 4, right + 4})
        EXPECT_FALSE(app_test::Near(at(shot, slider, {int(x), bandY}), kAccent, 80)) << x;
}

TEST_F(Screenshot, CropEditingWithMaskAndHandles) {
    const std::string path = fixtures::WriteMedia(Spec(250, false, 320, 136), "wide");
    launchShown(400);
    openAndPlay(path);
    d().pause();
    seekWithSlider(3.0);
    window().findChild<QAction*>("cropItem")->trigger();
    LayerView* layer = view()->layer();
    ASSERT_NE(layer, nullptr);
    const NSRect F = view()->frame();
    const NSRect crop = NSMakeRect(F.origin.x + 160, F.origin.y + 90, 320, 180);
    layer->setLayerObjWithRect(crop);
    view()->update();
    const QImage shot = shoot("crop.png");

    const int top = (MainWindow::kVideoHeight - 272) / 2;
    // Inside the crop the picture is as it is (red background between the
    // top-left code and the centre line); outside, darkened to 40 %.
    EXPECT_TRUE(app_test::Near(at(shot, view(), {312, 120}), kRed, 40))
        << Name(at(shot, view(), {312, 120}));
    const QColor masked = at(shot, view(), {40, top + 12});
    EXPECT_TRUE(app_test::Near(masked, QColor(102, 0, 0), 25)) << Name(masked);
    const QColor maskedBlue = at(shot, view(), {40, 360 - top - 12});
    EXPECT_TRUE(app_test::Near(maskedBlue, QColor(0, 0, 102), 25)) << Name(maskedBlue);

    // Corner handles centred on the corners: an orange dot in a white ring.
    const double x0 = crop.origin.x, y0 = crop.origin.y, x1 = x0 + crop.size.width,
                 y1 = y0 + crop.size.height;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}}) {
        EXPECT_TRUE(app_test::Near(atStage(shot, x, y), kAccent, 60))
            << x << "," << y << " " << Name(atStage(shot, x, y));
        EXPECT_TRUE(app_test::Near(atStage(shot, x + 3.5, y), Qt::white, 40))
            << Name(atStage(shot, x + 3.5, y));
    }
    // The white outline along the crop's top edge, between the handles.
    bool outline = false;
    for (int dy = -1; dy <= 1; ++dy)
        outline |= app_test::Near(atStage(shot, (x0 + x1) / 2, y1 + dy), Qt::white, 60);
    EXPECT_TRUE(outline);
    // The layer tools show where the playback controls were.
    EXPECT_TRUE(view()->toolbarView()->isVisible());
    EXPECT_FALSE(view()->playToolView()->isVisible());
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    qt_test::StartTests(argc, argv, folder);
    // On an X server when there is one, else the tests skip.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!folder.isValid()) return 2;
    return e2e::RunTests(argc, argv, folder);
}
