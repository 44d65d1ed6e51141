// Helpers of the end-to-end tests: the application started the way the
// program starts it, with scripted panels and clean user defaults; small
// media files of known length; reading which frame the video view shows.
#pragma once

#include "AppTestSupport.h"
#include "Fixtures.h"

#include "FilePlayer.h"
#include "app/MainWindow.h"
#include "app/MyOpenGLView.h"
#include "app/QVRAppDelegate.h"
#include "app/ZRTexturedSlider.h"
#include "platform/DisplayLink.h"
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"
#include "platform/Sharing.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace e2e {

// SDL's disk audio driver writing into the folder, SDL's dummy video.
inline void UseHeadlessAudio(const QString& folder) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE",
           (folder + QStringLiteral("/sdl-audio.raw")).toLocal8Bit().constData(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

// The rest of an end-to-end test program's start, after qt_test::StartTests
// with `folder` (which must exist): SDL's headless drivers and the user
// defaults in the folder, and the tests run in a QApplication that stays up
// while no window is open.
inline int RunTests(int& argc, char** argv, const QTemporaryDir& folder) {
    UseHeadlessAudio(folder.path());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::UserDefaults::setStandardUserDefaultsFile(
        folder.filePath(QStringLiteral("defaults.ini")));
    return RUN_ALL_TESTS();
}

inline const QStringList& OptionKeys() {
    static const QStringList keys{"framerate", "framecount", "delay", "width",   "height",
                                  "hwscale",   "custom",     "loops", "quality", "relative"};
    return keys;
}

// Media of known shape, H.264 at 25 frames a second with a group of 12.
inline fixtures::MediaSpec Spec(int frames, bool audio, int width = 320, int height = 240) {
    fixtures::MediaSpec spec;
    spec.videoCodec = "libx264";
    spec.width = width;
    spec.height = height;
    spec.frameCount = frames;
    spec.gopSize = 12;
    if (audio) {
        spec.audioCodec = "aac";
        spec.sampleRate = 48000;
        spec.channels = 2;
        spec.audioBitRate = 96000;
    }
    return spec;
}
// Ten seconds with sound.
inline std::string TenSeconds() { return fixtures::WriteMedia(Spec(250, true), "ten-seconds"); }
// Exactly two seconds: its last frame is at 1.96 s.
inline std::string TwoSeconds(bool audio) {
    return fixtures::WriteMedia(Spec(50, audio), audio ? "two-seconds-av" : "two-seconds-video");
}

// Waits, running the main loop, until the condition holds.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return app_test::SpinUntil(condition, timeoutMs);
}
// Runs the main loop for a while.
inline void RunFor(int ms) { qt_test::SpinFor(ms); }

inline int Status(QVRAppDelegate& d) { return d.filePlayer() ? d.filePlayer()->GetStatus() : -1; }

// The frame index of the bar code the view shows inside its picture region
// (x, y, w, h in Qt coordinates of the view); -1 when none can be read.
inline int ShownFrameIndex(QWidget* view, const QRect& picture) {
    QImage image = app_test::Render(view).convertToFormat(QImage::Format_RGB888);
    return fixtures::ReadFrameIndexInRegion(image.constBits(),
                                            static_cast<int>(image.bytesPerLine()), picture.x(),
                                            picture.y(), picture.width(), picture.height());
}

// The application started as the program starts it, with panels that answer
// from a script and user defaults as registered.
class Application : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key : OptionKeys()) defaults.removeObjectForKey(key);
        panels = std::make_shared<platform::ScriptedPanelService>();
        platform::PanelService::setShared(panels);
        app_test::CaptureLog();
        app_test::ClearLog();
    }
    void TearDown() override {
        app.reset();
        app_test::DrainEvents();
        platform::PanelService::setShared(nullptr);
        platform::SetSharingServiceProvider(nullptr);
    }

    void launch() { app = std::make_unique<LoopsmithApplication>(); }
    // Launches with the main window at the screen's origin and waits until
    // the window system shows it, then lets it settle.
    void launchShown(int settleMs = 300) {
        launch();
        window().move(0, 0);
        ASSERT_TRUE(WaitFor(
            [&] { return window().windowHandle() && window().windowHandle()->isExposed(); }));
        RunFor(settleMs);
    }
    QVRAppDelegate& d() { return app->delegate(); }
    MainWindow& window() { return app->window(); }
    MyOpenGLView* view() { return d().outlets().openGLView.data(); }

    // Opens the file through the open action and lets the queued start of
    // playback run.
    void open(const std::string& path) {
        panels->answerOpenPanel({QString::fromStdString(path)});
        d().test();
        app_test::DrainEvents();
    }
    // Opens the file and waits until it plays.
    void openAndPlay(const std::string& path) {
        open(path);
        ASSERT_TRUE(d().loaded()) << path;
        ASSERT_TRUE(WaitFor([&] { return Status(d()) == 0; })) << "not playing";
    }
    // Seeks with the timeline as the user does and lets the timer follow.
    void seekWithSlider(double seconds) {
        d().outlets().slider->setDoubleValue(seconds);
        d().sliderChanged(d().outlets().slider);
        d().testPlay();
    }
    // The alerts asked so far.
    std::vector<platform::AlertRequest> alerts() const {
        std::vector<platform::AlertRequest> result;
        for (const auto& r : panels->requests())
            if (r.kind == platform::ScriptedPanelService::Kind::Alert) result.push_back(r.alert);
        return result;
    }
    // Where a 4:3 picture lies in the view (letterboxed by the player).
    QRect pictureOf43() const {
        const int w = MainWindow::kVideoHeight * 4 / 3;
        return QRect((MainWindow::kVideoWidth - w) / 2, 0, w, MainWindow::kVideoHeight);
    }

    std::shared_ptr<platform::ScriptedPanelService> panels;
    std::unique_ptr<LoopsmithApplication> app;
};

// The application on an X server (xvfb-run with QT_QPA_PLATFORM=xcb), for
// the tests of real windows; they are skipped on any other platform.
class XServerApplication : public Application {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        Application::SetUp();
    }
};

}  // namespace e2e
