// The preview sheet: its timer runs at the GIF's frame delay, and its ticks
// show exactly the GIF's frames, at the pane's size, then start again.
#include "GIFRoadSupport.h"

#include "app/SelectBox.h"

#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <vector>

using namespace gifroad;
using app_test::DrainEvents;

namespace {

class Preview : public GIFRoad {
protected:
    // One tick by hand (the main loop is not run in between, so the timer
    // itself does not tick) and the frame index the pane then shows.
    int tick() {
        d().notiUpdateGIF(d().GIFTimer());
        const QImage shown =
            d().outlets().GIFImageView->image().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(shown.size(), d().outlets().GIFImageView->size()) << "the pane's size";
        return fixtures::ReadFrameIndex(shown.constBits(), static_cast<int>(shown.bytesPerLine()),
                                        shown.width(), shown.height());
    }
};

TEST_F(Preview, FrameCountModeShowsExactlyTheGIFsFramesAtTheDelay) {
    useFrameCount(40, 20);
    launch();
    // Frame times fall halfway between two frames of the video.
    openWithMarks(FourSeconds(), 0.42, 3.62);
    d().createGIF(d().outlets().createButton);
    EXPECT_TRUE(sheetShown());
    EXPECT_EQ(e2e::Status(d()), 1) << "playback pauses for the preview";
    ASSERT_TRUE(d().GIFTimer().isValid());
    EXPECT_DOUBLE_EQ(d().GIFTimer().timeInterval(), 0.2);
    const GIFFramePlan p = plan();
    ASSERT_EQ(p.count, 40);
    // Frames 0 .. 39, never a 41st at the end mark, then frame 0 again.
    for (int64_t i = 0; i < p.count; ++i)
        EXPECT_EQ(tick(), FrameAt(p.frameTime(i))) << "frame " << i;
    EXPECT_EQ(tick(), FrameAt(p.frameTime(0)));
    EXPECT_EQ(tick(), FrameAt(p.frameTime(1)));

    // The timer itself shows frame 0 first, after one delay.
    d().previewGIF();
    const QImage before = d().outlets().GIFImageView->image();
    ASSERT_TRUE(e2e::WaitFor([&] { return d().outlets().GIFImageView->image() != before; }, 3000));
    const QImage first = d().outlets().GIFImageView->image().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(fixtures::ReadFrameIndex(first.constBits(), static_cast<int>(first.bytesPerLine()),
                                       first.width(), first.height()),
              FrameAt(p.frameTime(0)));

    d().cancelGIF();
    EXPECT_FALSE(sheetShown());
    EXPECT_FALSE(d().GIFTimer().isValid());

    // Closed with its window's button, the sheet cancels too.
    d().createGIF();
    ASSERT_TRUE(d().GIFTimer().isValid());
    d().outlets().previewWindow->close();
    EXPECT_FALSE(sheetShown());
    EXPECT_FALSE(d().GIFTimer().isValid());
}

TEST_F(Preview, FrameRateModeShowsRateTimesLengthFrames) {
    useFrameRate(10);
    launch();
    openWithMarks(FourSeconds(), 0.41, 2.41);
    app_test::ClearLog();
    d().createGIF();
    EXPECT_DOUBLE_EQ(d().GIFTimer().timeInterval(), 0.1);
    EXPECT_TRUE(app_test::Log().contains(QStringLiteral("previewGIF:20,0.100000")));
    const GIFFramePlan p = plan();
    ASSERT_EQ(p.count, 20);
    for (int64_t i = 0; i <= p.count; ++i)
        EXPECT_EQ(tick(), FrameAt(p.frameTime(i % p.count))) << "tick " << i;
}

// Options that give no frame, or a rate of 0, start no timer (and divide by
// nothing); the pane keeps what it showed.
TEST_F(Preview, OptionsWithoutAFrameStartNoTimer) {
    launch();
    openWithMarks(FourSeconds(), 1.0, 1.19);
    struct Case {
        const char* name;
        int custom, count, delay, rate;
    };
    const Case cases[] = {
        {"stretch shorter than a frame", 0, 40, 20, 5},
        {"rate 0", 0, 40, 20, 0},
        {"count 0", 1, 0, 20, 5},
    };
    for (const Case& c : cases) {
        Defaults().setIntegerForKey(c.custom, "custom");
        Defaults().setIntegerForKey(c.count, "framecount");
        Defaults().setIntegerForKey(c.delay, "delay");
        Defaults().setIntegerForKey(c.rate, "framerate");
        d().createGIF();
        EXPECT_FALSE(d().GIFTimer().isValid()) << c.name;
        const QImage before = d().outlets().GIFImageView->image();
        d().notiUpdateGIF(d().GIFTimer());
        EXPECT_EQ(d().outlets().GIFImageView->image(), before) << c.name;
        d().cancelGIF();
    }
    // A delay of 0 still gives the preview a pace.
    useFrameCount(4, 0);
    d().createGIF();
    ASSERT_TRUE(d().GIFTimer().isValid());
    EXPECT_GT(d().GIFTimer().timeInterval(), 0.0);
}

// Frame times past the last picture (the sound runs on for a second) show
// the file's last picture.
TEST_F(Preview, PastTheLastPictureTheLastPictureShows) {
    fixtures::MediaSpec spec = e2e::Spec(50, true);
    spec.audioDuration = 3.0;
    const std::string path = fixtures::WriteMedia(spec, "gifroad-sound-longer");
    useFrameCount(10, 20);
    launch();
    openWithMarks(path, 0.1, 3.0);
    d().createGIF();
    const GIFFramePlan p = plan();
    ASSERT_EQ(p.count, 10);
    for (int64_t i = 0; i < p.count; ++i)
        EXPECT_EQ(tick(), FrameAt(p.frameTime(i), 50)) << "frame " << i << " at " << p.frameTime(i);
}

// A file cut off halfway: past the cut, the preview and the GIF both show
// the last picture that could be decoded, frame for frame the same.
TEST_F(Preview, ACutOffFileShowsAndWritesOnlyRealPictures) {
    fixtures::MediaSpec spec = e2e::Spec(100, false);
    spec.container = "matroska";
    spec.extension = "mkv";
    const std::string cut =
        fixtures::TruncatedFractionCopy(fixtures::WriteMedia(spec, "gifroad-mkv"), 0.5);
    useFrameCount(20, 20);
    useSize(160, 120);
    launch();
    openWithMarks(cut, 0.1, 3.9);
    d().createGIF();
    const GIFFramePlan p = plan();
    ASSERT_EQ(p.count, 20);
    std::vector<int> shown;
    for (int64_t i = 0; i < p.count; ++i) shown.push_back(tick());
    const int last = *std::max_element(shown.begin(), shown.end());
    EXPECT_GT(last, 30);
    EXPECT_LT(last, 60);
    for (int64_t i = 0; i < p.count; ++i) {
        const int expected = FrameAt(p.frameTime(i)) < last ? FrameAt(p.frameTime(i)) : last;
        EXPECT_EQ(shown[static_cast<size_t>(i)], expected)
            << "frame " << i << " at " << p.frameTime(i);
    }
    const QString path = folder.path("cut.gif");
    saveAs(path);
    ASSERT_TRUE(waitForWrite());
    const gif_test::ReadGIF gif = gif_test::ReadBack(path);
    ASSERT_EQ(gif.frames.size(), shown.size());
    for (size_t i = 0; i < gif.frames.size(); ++i)
        EXPECT_EQ(gif.frames[i].index(), shown[i]) << "frame " << i;
}

TEST_F(Preview, TheModeSwitchRestartsThePreviewFromFrameZero) {
    useFrameCount(40, 20);
    launch();
    openWithMarks(FourSeconds(), 0.42, 3.62);
    d().createGIF();
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(d().GIFCount(), 5);
    auto* box = window().findChild<SelectBox*>("selectBox");
    ASSERT_NE(box, nullptr);
    box->setIndex(0);
    Defaults().setIntegerForKey(0, "custom");
    d().selectBoxChanged(box);
    EXPECT_EQ(d().GIFCount(), 0);
    EXPECT_DOUBLE_EQ(d().GIFTimer().timeInterval(), 0.2);  // 5 frames a second
    EXPECT_EQ(tick(), FrameAt(0.42));
}

TEST_F(Preview, TheSendersMenuPopsUpInsideTheSheet) {
    launch();
    openWithMarks(FourSeconds(), 0.42, 3.62);
    d().createGIF();
    auto* button = new QPushButton(QStringLiteral("More"), d().outlets().previewWindow);
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("One"));
    button->setMenu(menu);
    d().popUpButtonContextMenu(button);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // Senders without a menu are passed over.
    d().popUpButtonContextMenu(d().outlets().saveButton);
    d().popUpButtonContextMenu(nullptr);
}

}  // namespace
