// The frame-timing switch, the GIF preview pane, the borderless window and
// the position text.
#include "AppTestSupport.h"
#include "VideoWindowFixture.h"

#include "app/BoderlessWindow.h"
#include "app/FormatHMS.h"
#include "app/LayerView.h"
#include "app/MyOpenGLView.h"
#include "app/PreviewGIFView.h"
#include "app/SelectBox.h"
#include "platform/Images.h"
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;
using namespace app_test;

namespace {

// Seconds are truncated, not rounded: 59.999 gives 59, and 3725.9 gives 1 h, 2 min and 5 s, since
// 3600 + 120 + 5 = 3725. Hours widen past two digits, and negative, NaN and overlarge inputs all
// give zeros.
TEST(FormatHMS, WritesWholeHoursMinutesAndSeconds) {
    struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},    {59.999, "00:00:59"},       {3725.9, "01:02:05"}, {360000, "100:00:00"},
        {-0.5, "00:00:00"}, {std::nan(""), "00:00:00"}, {1e300, "00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatHMS(c.seconds).toStdString(), c.text) << c.seconds;
}

// A 24 by 44 switch, so its dividing line lies at y = 22; every change notification is counted and
// its index kept.
class Switch : public ::testing::Test {
protected:
    void SetUp() override {
        // The box still starts at index 0 here, because it reads the stored choice only in
        // awakeFromNib.
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("custom"), 1}});
        box.resize(24, 44);
        QObject::connect(&box, &SelectBox::selectBoxChanged, &box, [this](SelectBox* sender) {
            ++changes;
            seen = sender->index();
        });
    }
    void TearDown() override {
        // Removing the key keeps one test's stored choice from leaking into the next.
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("custom"));
    }
    SelectBox box;
    int changes = 0;
    int64_t seen = -1;
};

TEST_F(Switch, TheLowerHalfChoosesFrameCountAndIsStored) {
    EXPECT_EQ(box.index(), 0);
    struct {
        double y;
        int64_t index;
    } cases[] = {{5, 1}, {21.9, 1}, {22, 0}, {40, 0}};  // below half (22) only
    // Every click notifies, even the one at 21.9 that leaves the index at 1 and the one at 40 that
    // leaves it at 0, hence four changes.
    for (const auto& c : cases) {
        Click(&box, NSMakePoint(12, c.y));
        EXPECT_EQ(box.index(), c.index) << c.y;
        EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("custom")),
                  c.index)
            << c.y;
        EXPECT_EQ(seen, c.index);
    }
    EXPECT_EQ(changes, 4);
    box.setIndex(1);  // plain setter: no notification
    EXPECT_EQ(changes, 4);
}

TEST_F(Switch, StartsFromTheStoredChoiceAndDrawsAnyNonZeroAtTheBottom) {
    UserDefaults::standardUserDefaults().setIntegerForKey(2, QStringLiteral("custom"));
    // awakeFromNib takes the stored 2 and notifies with it.
    box.awakeFromNib();
    EXPECT_EQ(box.index(), 2);
    EXPECT_EQ(seen, 2);
    // Any non-zero index puts the button at y = 2; index 0 puts it at 44 − 20 − 3 = 21, a 20-point
    // button 3 points from the far edge.
    EXPECT_EQ(box.buttonRect(NSMakeRect(0, 0, 24, 44)).origin.y, 2);

    // The button's centre: drawn at the bottom now, at the top for 0; also
    // when only part of the switch is repainted.
    const QColor white(255, 255, 255);
    // Only the rectangle from y = 22 down is repainted here, and the button must still appear in
    // it.
    QImage image = Render(&box, QRect(0, 22, 24, 22));
    EXPECT_TRUE(Near(PixelAt(image, 11, 11), white, 40))
        << PixelAt(image, 11, 11).name().toStdString();
    box.setIndex(0);
    image = Render(&box);
    EXPECT_EQ(box.buttonRect(NSMakeRect(0, 0, 24, 44)).origin.y, 44 - 20 - 3);
    EXPECT_FALSE(Near(PixelAt(image, 11, 11), white, 40));
    EXPECT_TRUE(Near(PixelAt(image, 11, 31), white, 40));
}

// A video view of 400 × 300 at (20, 40) of its window, and a preview pane
// twice its size.
class PreviewPane : public VideoWindowTest {
protected:
    // The pane is 800 by 600 against the 400 by 300 video view, so everything taken from the view
    // is scaled by 2.
    void SetUp() override {
        VideoWindowTest::SetUp();
        window->show();
        pane.resize(800, 600);
        pane.setVideoView(video);
        frame = QImage(400, 300, QImage::Format_RGB32);
        frame.fill(QColor(200, 200, 200));
        pane.setImage(frame);
    }
    // A finished green 50 × 20 watermark at the rectangle of the view.
    LayerView* addWatermark(const NSRect& rectInView) {
        LayerView* mark = VideoWindowTest::addWatermark(50, 20);
        // Layer rectangles are given in window coordinates, so the view's rectangle is offset by
        // the view's place at (20, 40); doneAction finishes the edit before anything is drawn.
        mark->setLayerObjWithRect(NSOffsetRect(rectInView, 20, 40));
        video->doneAction();
        return mark;
    }

    PreviewGIFView pane;
    QImage frame;
};

TEST_F(PreviewPane, LayersAreScaledFromTheVideoViewToThePane) {
    const QColor green(0, 200, 0), grey(200, 200, 200);
    addWatermark(NSMakeRect(10, 10, 50, 20));
    const QImage image = Render(&pane);
    // (10, 10, 50, 20) in the view is (20, 20, 100, 40) on the pane.
    EXPECT_TRUE(Near(PixelAt(image, 22, 22), green));
    // The probes sit just inside two opposite corners, then just right of, below and left of the
    // mark, where the grey frame must show.
    EXPECT_TRUE(Near(PixelAt(image, 118, 58), green));
    EXPECT_TRUE(Near(PixelAt(image, 122, 30), grey));
    EXPECT_TRUE(Near(PixelAt(image, 30, 62), grey));
    EXPECT_TRUE(Near(PixelAt(image, 18, 30), grey));
}

TEST_F(PreviewPane, TheCropMaskIsScaledAndDarkensWhileEdited) {
    video->crop();
    // (30, 60) minus the view's (20, 40) is (10, 20), which doubles to (20, 40, 200, 100) on the
    // pane.
    video->layer()->setLayerObjWithRect(
        NSMakeRect(30, 60, 100, 50));  // (10, 20, 100, 50) in the view
    QImage image = Render(&pane);
    EXPECT_TRUE(Near(PixelAt(image, 100, 80), QColor(200, 200, 200)));  // inside (20, 40, 200, 100)
    // While the crop is being edited, the outside of the mask is darkened from 200 grey to about
    // 80; once the edit is done, the outside is drawn black.
    EXPECT_TRUE(Near(PixelAt(image, 100, 300), QColor(80, 80, 80), 4));
    EXPECT_TRUE(Near(PixelAt(image, 230, 80), QColor(80, 80, 80), 4));
    video->doneAction();
    image = Render(&pane);
    EXPECT_TRUE(Near(PixelAt(image, 100, 300), Qt::black, 0));
    EXPECT_TRUE(Near(PixelAt(image, 10, 80), Qt::black, 0));
    EXPECT_TRUE(Near(PixelAt(image, 100, 30), Qt::black, 0));
}

TEST_F(PreviewPane, ShowsTheVideoViewsCurrentLayersAndSurvivesItsEnd) {
    LayerView* mark = addWatermark(NSMakeRect(10, 10, 50, 20));
    EXPECT_EQ(pane.layers(), video->layers());
    // Clicking on the mark selects it, so removeAction removes that layer.
    Click(video, NSMakePoint(20, 20));
    ASSERT_EQ(video->layer(), mark);
    video->removeAction();
    DrainEvents();
    EXPECT_TRUE(pane.layers().isEmpty());
    QImage image = Render(&pane);
    EXPECT_TRUE(Near(PixelAt(image, 22, 22), QColor(200, 200, 200)));

    addWatermark(NSMakeRect(10, 10, 50, 20));
    // Destroying the window removes the video view and its layers; the pane must then draw only
    // its frame.
    window.reset();  // the video view and its layers go
    DrainEvents();
    EXPECT_TRUE(pane.layers().isEmpty());
    image = Render(&pane);
    EXPECT_TRUE(Near(PixelAt(image, 22, 22), QColor(200, 200, 200)));
}

TEST_F(PreviewPane, DrawsTheLayersOfTheVideoViewItIsGivenOnly) {
    addWatermark(NSMakeRect(10, 10, 50, 20));
    // A later video view does not take the pane's place.
    MyOpenGLView other(window.get());
    other.setGeometry(20, 40, 400, 300);
    EXPECT_EQ(pane.videoView(), video);
    EXPECT_EQ(pane.layers(), video->layers());
    EXPECT_TRUE(Near(PixelAt(Render(&pane), 22, 22), QColor(0, 200, 0)));

    // A pane never given a video view has no layers and draws only its frame.
    PreviewGIFView alone;
    alone.resize(800, 600);
    alone.setImage(frame);
    EXPECT_TRUE(alone.layers().isEmpty());
    EXPECT_TRUE(Near(PixelAt(Render(&alone), 22, 22), QColor(200, 200, 200)));
}

TEST_F(PreviewPane, AVideoViewWithoutAnAreaGivesNoScale) {
    addWatermark(NSMakeRect(10, 10, 50, 20));
    // A view with no width or height gives no scale, so the mark is not drawn at all.
    video->resize(0, 0);
    const QImage image = Render(&pane);
    EXPECT_TRUE(Near(PixelAt(image, 22, 22), QColor(200, 200, 200)));
}

TEST_F(PreviewPane, ThePlaceholderShowsUntilTheFirstFrame) {
    PreviewGIFView empty;
    empty.resize(400, 300);
    const QImage image = Render(&empty);
    // Before the first setImage, the pane draws this image; pixels are compared with a tolerance
    // of 2.
    const QImage placeholder = ImageNamed(QStringLiteral("preview_video_bg.png"));
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_TRUE(Near(image.pixelColor(5, 5), placeholder.pixelColor(5, 5), 2));
    EXPECT_TRUE(Near(image.pixelColor(25, 5), placeholder.pixelColor(25, 5), 2));

    // A partial repaint draws that part of the frame.
    pane.resize(400, 300);
    QImage halves(400, 300, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x) halves.setPixelColor(x, y, Qt::blue);
    pane.setImage(halves);
    // Only the right half is repainted, and it must show the blue right half of the frame.
    const QImage part = Render(&pane, QRect(200, 0, 200, 300));
    EXPECT_TRUE(Near(part.pixelColor(210, 150), Qt::blue));
}

TEST(BorderlessWindow, HasNoTitleBarAndCanBecomeKey) {
    BoderlessWindow window;
    // The window is frameless, yet it is still top-level and can become the key window.
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(window.canBecomeKeyWindow());
}

}  // namespace
