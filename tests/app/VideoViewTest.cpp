// The video view: what it draws with and without a player and a loaded
// video, the frame lock, the finished layers and the crop mask, the display
// link and the shared instance.
#include "AppTestSupport.h"

#include "app/LayerObject.h"
#include "app/LayerView.h"
#include "app/MyOpenGLView.h"
#include "app/gif/LayerPlacement.h"
#include "platform/DisplayLink.h"
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;
using namespace app_test;

namespace {

// Reference colours for the pixel checks: the two halves that twoColourFrame paints, and the
// colour expected at the centre of the start image. Checks against kPlayMark pass a looser
// tolerance of 40.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kPlayMark(255, 149, 0);

// Each test gets a new 440 × 380 window with the video view at (20, 40, 400, 300), so the view's
// own coordinates run from 0 to 400 across and 0 to 300 down. Every pixel check below uses those
// view coordinates.
class VideoView : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(440, 380);
        // The window is the view's Qt parent and owns it, so resetting window in TearDown destroys
        // the view as well; video is never deleted on its own.
        video = new MyOpenGLView(window.get());
        video->setGeometry(20, 40, 400, 300);  // frame (20, 40, 400, 300)
        window->show();
    }
    void TearDown() override {
        // The window goes first, then the event queue is drained, so that deferred deletions and
        // posted events from this test are handled before the next test starts.
        window.reset();
        DrainEvents();
    }
    // A 400 × 300 frame, red on the left half and blue on the right.
    void twoColourFrame(int w = 400, int h = 300) {
        // The split sits at w / 2, so a 200 × 150 frame changes colour at column 100 and a 400 ×
        // 300 frame at column 200.
        player.setFrame(w, h);
        player.fillColumns(0, w / 2, 255, 0, 0);
        player.fillColumns(w / 2, w, 0, 0, 255);
    }
    // The frame lock is balanced when no frame is still held, no frame was locked twice without a
    // release, and no unlock came without a lock.
    bool locksBalanced() const {
        return !player.held && player.doubleLocks == 0 && player.strayUnlocks == 0;
    }

    std::unique_ptr<QWidget> window;
    MyOpenGLView* video = nullptr;
    FakeFilePlayer player;
};

TEST_F(VideoView, WithoutAPlayerItShowsTheStartImage) {
    const QImage image = Render(video);
    EXPECT_TRUE(Near(PixelAt(image, 200, 150), kPlayMark, 40))
        << PixelAt(image, 200, 150).name().toStdString();
    // The bounds have the frame's size at origin 0, which is why pixel positions in these tests
    // ignore the (20, 40) offset.
    EXPECT_EQ(S(video->bounds()), S(NSMakeRect(0, 0, 400, 300)));
}

TEST_F(VideoView, AFrameHandedOutBeforeAVideoIsLoadedIsUnlockedInTheSamePass) {
    twoColourFrame();
    video->setPlayer(&player);
    video->setIsLoaded(false);
    const QImage image = Render(video);
    // The view still asks the player for a frame while nothing is loaded. It has to release that
    // frame within the same render and draw the start image instead.
    EXPECT_EQ(player.handedOut, 1);
    EXPECT_EQ(player.unlocks, 1);
    EXPECT_TRUE(locksBalanced());
    EXPECT_TRUE(Near(PixelAt(image, 200, 150), kPlayMark, 40));
}

TEST_F(VideoView, TheFrameFillsTheBoundsAndEveryPassDrawsItAgain) {
    twoColourFrame();
    video->setPlayer(&player);
    video->setIsLoaded(true);
    for (int pass = 1; pass <= 3; ++pass) {  // paused: the same frame each time
        const QImage image = Render(video);
        EXPECT_TRUE(Near(PixelAt(image, 100, 150), kRed)) << pass;
        EXPECT_TRUE(Near(PixelAt(image, 300, 150), kBlue)) << pass;
        // Each render locks and unlocks exactly once, so after pass n the unlock count is n.
        EXPECT_EQ(player.unlocks, pass);
        EXPECT_TRUE(locksBalanced());
    }
}

TEST_F(VideoView, APartialRepaintShowsThatPartOfTheFrame) {
    twoColourFrame();
    video->setPlayer(&player);
    video->setIsLoaded(true);
    // Only the right half is repainted: it must show the blue half, not the
    // whole frame squeezed into it.
    const QImage image = Render(video, QRect(200, 0, 200, 300));
    EXPECT_TRUE(Near(PixelAt(image, 210, 150), kBlue))
        << PixelAt(image, 210, 150).name().toStdString();
    EXPECT_TRUE(Near(PixelAt(image, 390, 150), kBlue));
    EXPECT_TRUE(Near(PixelAt(image, 100, 150), Qt::white));  // not repainted
    EXPECT_TRUE(locksBalanced());

    // The start image too.
    player.hasFrame = false;
    const QImage start = Render(video, QRect(150, 100, 100, 100));
    EXPECT_TRUE(Near(PixelAt(start, 200, 150), kPlayMark, 40));
}

TEST_F(VideoView, AFrameOfAnotherSizeIsStretchedOverTheBounds) {
    twoColourFrame(200, 150);
    video->setPlayer(&player);
    video->setIsLoaded(true);
    // A 200 × 150 frame is scaled by 2 in both directions, so its colour split at column 100 lands
    // at view x 200. That puts x 190 on the red side and x 210 on the blue side.
    const QImage image = Render(video);
    EXPECT_TRUE(Near(PixelAt(image, 190, 20), kRed));
    EXPECT_TRUE(Near(PixelAt(image, 210, 280), kBlue));
}

TEST_F(VideoView, AFrameThatIsNotUsableRGB24ShowsTheStartImageAndIsUnlocked) {
    video->setPlayer(&player);
    video->setIsLoaded(true);
    struct {
        int width, height, lineSize, format;
    } cases[] = {
        {400, 300, 100, CF_RGB24},  // rows shorter than the width
        {400, 300, 0, CF_YUV420P},  // planar: smaller than RGB24 rows
        {0, 300, 0, CF_RGB24},      // no width
    };
    for (const auto& c : cases) {
        player.setFrame(c.width, c.height, c.lineSize, c.format);
        // The no-width case leaves no pixel buffer, so it gets 16 bytes. The view then has to
        // reject the frame because of its shape, not because it has no data.
        if (player.pixels.empty()) player.pixels.resize(16);
        const int before = player.unlocks;
        const QImage image = Render(video);
        // A rejected frame still costs exactly one unlock for each render.
        EXPECT_EQ(player.unlocks, before + 1);
        EXPECT_TRUE(locksBalanced());
        EXPECT_TRUE(Near(PixelAt(image, 200, 150), kPlayMark, 40))
            << c.width << "x" << c.height << " " << c.format;
    }
}

// CropMaskRects returns the four strips around the crop in view coordinates. For the crop (10, 20,
// 100, 50) they are y 0 to 20 and y 70 to 300 across the full width, then x 0 to 10 and x 110 to
// 400 at the crop's height. A crop equal to the bounds gives four empty strips.
TEST(CropMask, FourRectanglesAroundTheCrop) {
    const NSRect F = NSMakeRect(20, 40, 400, 300);
    struct {
        NSRect crop;  // in the view's coordinates
        std::array<NSRect, 4> mask;
    } cases[] = {
        {NSMakeRect(0, 0, 400, 300),
         {NSMakeRect(0, 0, 400, 0), NSMakeRect(0, 300, 400, 0), NSMakeRect(0, 0, 0, 300),
          NSMakeRect(400, 0, 0, 300)}},
        {NSMakeRect(10, 20, 100, 50),
         {NSMakeRect(0, 0, 400, 20), NSMakeRect(0, 70, 400, 230), NSMakeRect(0, 20, 10, 50),
          NSMakeRect(110, 20, 290, 50)}},
    };
    for (const auto& c : cases) {
        const auto mask = CropMaskRects(c.crop, F, 1, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(S(mask[i]), S(c.mask[i])) << S(c.crop) << " #" << i;
    }
    // Scale factors 2 and 0.5 multiply x and y: the fourth strip (110, 20, 290, 50) becomes (220,
    // 10, 580, 25). The frame's (20, 40) origin is not added.
    const auto scaled = CropMaskRects(NSMakeRect(10, 20, 100, 50), F, 2, 0.5);
    EXPECT_EQ(S(scaled[3]), S(NSMakeRect(220, 10, 580, 25)));
}

TEST_F(VideoView, TheCropMaskIsTranslucentWhileEditedAndOpaqueWhenDone) {
    player.setFrame(400, 300);
    player.fillColumns(0, 400, 200, 200, 200);
    video->setPlayer(&player);
    video->setIsLoaded(true);
    // crop() starts editing a crop layer. setLayerObjWithRect takes window-content coordinates, so
    // subtracting the frame origin (20, 40) gives (10, 20) in the view.
    video->crop();
    ASSERT_NE(video->layer(), nullptr);
    video->layer()->setLayerObjWithRect(
        NSMakeRect(30, 60, 100, 50));  // (10, 20, 100, 50) in the view

    QImage image = Render(video);
    EXPECT_TRUE(Near(PixelAt(image, 50, 40), QColor(200, 200, 200)));   // inside
    EXPECT_TRUE(Near(PixelAt(image, 200, 200), QColor(80, 80, 80), 4))  // 0.6 black over 200
        << PixelAt(image, 200, 200).name().toStdString();
    EXPECT_TRUE(Near(PixelAt(image, 5, 40), QColor(80, 80, 80), 4));  // left of it

    // Once the edit is done, the area outside the crop is drawn pure black, which is checked with
    // tolerance 0.
    video->doneAction();
    image = Render(video);
    EXPECT_TRUE(Near(PixelAt(image, 50, 40), QColor(200, 200, 200)));
    EXPECT_TRUE(Near(PixelAt(image, 200, 200), Qt::black, 0));
    // x 115 lies just right of the crop's right edge at 10 + 100 = 110.
    EXPECT_TRUE(Near(PixelAt(image, 115, 40), Qt::black, 0));  // right of it
}

TEST_F(VideoView, FinishedWatermarksAreDrawnAtTheirPlaceAndEditedOnesAreNot) {
    // The scripted panel service answers the open panel with the saved picture's path, so
    // createWatermark loads it without a real dialog.
    auto panels = std::make_shared<ScriptedPanelService>();
    PanelService::setShared(panels);
    QTemporaryDir dir;
    QImage picture(50, 20, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    const QString path = dir.filePath(QStringLiteral("mark.png"));
    ASSERT_TRUE(picture.save(path));
    panels->answerOpenPanel({path});
    video->createWatermark();
    LayerView* mark = video->layer();
    ASSERT_NE(mark, nullptr);
    // Window-content (30, 50) minus the frame origin is (10, 10) in the view. The 50 × 20 picture
    // then covers x 10 to 60 and y 10 to 30.
    mark->setLayerObjWithRect(NSMakeRect(30, 50, 50, 20));  // (10, 10) in the view

    QImage image = Render(video);
    EXPECT_FALSE(Near(PixelAt(image, 20, 20), QColor(0, 200, 0)));  // the layer view shows it
    video->doneAction();
    image = Render(video);
    // (12, 12) and (58, 28) lie just inside the picture's corners, and (62, 32) lies just outside.
    EXPECT_TRUE(Near(PixelAt(image, 12, 12), QColor(0, 200, 0)));
    EXPECT_TRUE(Near(PixelAt(image, 58, 28), QColor(0, 200, 0)));
    EXPECT_FALSE(Near(PixelAt(image, 62, 32), QColor(0, 200, 0)));
    // The shared panel service is reset so that later tests do not receive this script's answers.
    PanelService::setShared(nullptr);
}

TEST_F(VideoView, TheDisplayLinkRedrawsOnlyWithAPlayer) {
    ASSERT_NE(video->displayLink(), nullptr);
    // stop fails before anything has started, and a second start fails while the link is already
    // running.
    EXPECT_FALSE(video->stop());
    EXPECT_TRUE(video->start());
    EXPECT_FALSE(video->start());
    ASSERT_TRUE(SpinUntil([&] { return video->displayLink()->tickCount() >= 3; }, 2000));
    // Without a player the link keeps ticking but asks for no redraw.
    EXPECT_EQ(video->displayLink()->redrawCount(), 0u);
    EXPECT_TRUE(video->stop());

    video->setPlayer(&player);
    EXPECT_TRUE(video->start());
    EXPECT_TRUE(SpinUntil([&] { return video->displayLink()->redrawCount() >= 2; }, 2000));
    EXPECT_TRUE(video->stop());
    EXPECT_FALSE(video->stop());

    // cleanUp releases the display link. start and stop then fail until prepareCVDisplayLink
    // creates a new one.
    video->cleanUp();
    EXPECT_EQ(video->displayLink(), nullptr);
    EXPECT_FALSE(video->start());
    EXPECT_FALSE(video->stop());
    video->prepareCVDisplayLink();
    EXPECT_TRUE(video->start());
}

}  // namespace
