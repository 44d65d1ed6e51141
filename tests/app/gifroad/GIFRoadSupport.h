// Helpers of the GIF road's end-to-end tests: the application with a video
// open and trim marks set, the writer's end awaited on the main loop, the
// desktop's workspace recorded, and the GIF read back with MagickWand.
#pragma once

#include "E2ESupport.h"
#include "GifTestSupport.h"

#include "app/LayerObject.h"
#include "app/LayerView.h"
#include "app/PreviewGIFView.h"
#include "app/gif/GIFFramePlan.h"
#include "app/gif/GIFSnapshot.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <memory>
#include <string>

namespace gifroad {

using platform::UserDefaults;

inline UserDefaults& Defaults() { return UserDefaults::standardUserDefaults(); }

// H.264 at 25 frames a second, 320 x 240, 100 frames (4 s), no sound: frame i
// shows bar code i from i / 25 s on.
inline std::string FourSeconds() {
    return fixtures::WriteMedia(e2e::Spec(100, false), "gifroad-four-seconds");
}
constexpr double kRate = 25.0;

// The frame index shown at time t of the fixture (its last frame past its end).
inline int FrameAt(double t, int frames = 100) {
    return std::min(gif_test::FrameAt(t, kRate), frames - 1);
}

class GIFRoad : public e2e::Application {
protected:
    void SetUp() override {
        e2e::Application::SetUp();
        Defaults().removeObjectForKey("postvaneShareLinkBase");
        workspace = std::make_shared<platform::RecordingWorkspace>();
        platform::Workspace::setShared(workspace);
    }
    void TearDown() override {
        e2e::Application::TearDown();
        platform::Workspace::setShared(nullptr);
    }

    // Opens the video, lets it play and sets the trim marks.
    void openWithMarks(const std::string& path, double left, double right) {
        openAndPlay(path);
        if (HasFatalFailure()) return;
        setMarks(left, right);
    }
    void setMarks(double left, double right) {
        d().outlets().slider->setTrimRight(right);
        d().outlets().slider->setTrimLeft(left);
        ASSERT_DOUBLE_EQ(d().outlets().slider->leftValue(), left);
        ASSERT_DOUBLE_EQ(d().outlets().slider->rightValue(), right);
    }
    // Frame-count mode with the count and delay; frame-rate mode with the rate.
    static void useFrameCount(int count, int delay) {
        Defaults().setIntegerForKey(1, "custom");
        Defaults().setIntegerForKey(count, "framecount");
        Defaults().setIntegerForKey(delay, "delay");
    }
    static void useFrameRate(int rate) {
        Defaults().setIntegerForKey(0, "custom");
        Defaults().setIntegerForKey(rate, "framerate");
    }
    static void useSize(int width, int height) {
        Defaults().setIntegerForKey(width, "width");
        Defaults().setIntegerForKey(height, "height");
    }
    // The plan the options and marks give now.
    GIFFramePlan plan() {
        const GIFSnapshot s = d().takeGIFSnapshot();
        return MakeGIFFramePlan(s.options, s.leftValue, s.rightValue);
    }

    // Saves through the preview sheet's save button with the save panel
    // answering the path.
    void saveAs(const QString& path) {
        panels->answerSavePanel(path);
        d().outlets().saveButton->click();
    }
    // Waits on the main loop until the write has ended and its end has been
    // handled.
    bool waitForWrite(int timeoutMs = 60000) {
        return e2e::WaitFor([&] { return !d().isWritingGIF(); }, timeoutMs);
    }
    bool coverShown() {
        return d().outlets().loadingView && !d().outlets().loadingView->isHidden();
    }
    bool sheetShown() {
        return d().outlets().previewWindow && d().outlets().previewWindow->isVisible();
    }

    // The GIFs in the temporary folder.
    static QStringList temporaryGIFs() {
        return QDir(platform::TemporaryDirectory())
            .entryList(QStringList{QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
    }
    std::vector<platform::SavePanelRequest> savePanels() const {
        std::vector<platform::SavePanelRequest> result;
        for (const auto& r : panels->requests())
            if (r.kind == platform::ScriptedPanelService::Kind::SavePanel) result.push_back(r.save);
        return result;
    }

    std::shared_ptr<platform::RecordingWorkspace> workspace;
    gif_test::Folder folder;
};

}  // namespace gifroad
