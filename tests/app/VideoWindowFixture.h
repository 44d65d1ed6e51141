// The fixture of the view tests that put layers over the video view: a
// 440 × 380 window whose video view sits at the frame (20, 40, 400, 300) of
// its content (the window not shown yet), panels that answer from a script,
// and a folder for the pictures they open.
#pragma once

#include "AppTestSupport.h"

#include "app/LayerView.h"
#include "app/MyOpenGLView.h"
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace app_test {

class VideoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        panels = std::make_shared<platform::ScriptedPanelService>();
        platform::PanelService::setShared(panels);
        window = std::make_unique<QWidget>();
        window->resize(440, 380);
        video = new MyOpenGLView(window.get());
        video->setGeometry(20, 40, 400, 300);
    }
    void TearDown() override {
        window.reset();
        platform::PanelService::setShared(nullptr);
        DrainEvents();
    }

    // A watermark layer with a picture of the size, being edited.
    LayerView* addWatermark(int w, int h, QColor color = QColor(0, 200, 0)) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(color);
        const QString path = dir.filePath(QStringLiteral("mark%1x%2.png").arg(w).arg(h));
        EXPECT_TRUE(picture.save(path));
        panels->answerOpenPanel({path});
        video->createWatermark();
        return video->layer();
    }

    std::shared_ptr<platform::ScriptedPanelService> panels;
    std::unique_ptr<QWidget> window;
    MyOpenGLView* video = nullptr;
    QTemporaryDir dir;
};

}  // namespace app_test
