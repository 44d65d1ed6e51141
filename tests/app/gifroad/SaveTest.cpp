// Saving a GIF through the preview sheet: the file read back frame by frame,
// the layers at their places, the sheet, cover and reveal only after a
// write that succeeded, failures as alerts, and writes that are stopped
// leaving nothing behind.
#include "GIFRoadSupport.h"

#include "platform/Images.h"

#include <QAbstractButton>
#include <QLabel>

using namespace gifroad;
using app_test::DrainEvents;
using gif_test::ReadBack;
using platform::NSMakeRect;
using platform::NSRect;

namespace {

// Fixture for the save tests; the only thing it adds is a frame checker. The helpers the tests
// call unqualified (launch, openWithMarks, saveAs, waitForWrite, panels, workspace, folder) come
// from GIFRoad or its support header.
class Save : public GIFRoad {
protected:
    // Every frame: its size, delay, loop count and the source frame at its time.
    static void expectFrames(const gif_test::ReadGIF& gif, const GIFFramePlan& p, int width,
                             int height, const std::vector<size_t>& delays, size_t iterations) {
        // Binds FrameAt as the map from each frame's time to the source frame index that the
        // read-back pixels must show, so a frame taken at the wrong time fails even when its size
        // and delay are right.
        gif_test::ExpectFrames(gif, p, width, height, delays, iterations,
                               [](double t) { return FrameAt(t); });
    }
};

TEST_F(Save, FrameCountModeWritesFortyFramesAndRevealsThemAfterTheWrite) {
    useFrameCount(40, 20);
    launch();
    openWithMarks(FourSeconds(), 0.42, 3.62);
    d().createGIF();
    const GIFFramePlan p = plan();
    const QString path = folder.path("count.gif");
    // saveAs answers the save panel and starts the write. The checks that follow rely on the write
    // still running, since nothing waits in between.
    saveAs(path);
    // The write runs on: the cover shows, the sheet stays, nothing is shown yet.
    EXPECT_TRUE(d().isWritingGIF());
    EXPECT_TRUE(coverShown());
    EXPECT_EQ(d().outlets().loadingLabel->text().toStdString(), "Saving ..");
    EXPECT_TRUE(sheetShown());
    EXPECT_FALSE(d().GIFTimer().isValid()) << "the preview stops for the writer";
    EXPECT_EQ(d().postTag(), -1);
    EXPECT_TRUE(workspace->selectedFiles.isEmpty());

    // Once waitForWrite returns, the cover and sheet must be gone and the workspace must have been
    // asked to select exactly the new file.
    ASSERT_TRUE(waitForWrite());
    EXPECT_FALSE(coverShown());
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(workspace->selectedFiles, QStringList{path});
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(d().GIFCount(), 40);
    // No useSize call here, so the frames must come out 240 x 180, each with delay 20, and with 0
    // iterations (loop without end).
    expectFrames(ReadBack(path), p, 240, 180, {20}, 0);
    // Only count.gif in the folder means the write leaves no other file beside the result.
    EXPECT_EQ(folder.entries(), QStringList{"count.gif"});

    // Exactly one save panel must have been asked for, and its title, prompt and allowed type are
    // pinned.
    const auto asked = savePanels();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title.toStdString(), "Choose a name for GIF");
    EXPECT_EQ(asked[0].prompt.toStdString(), "OK");
    EXPECT_EQ(asked[0].allowedFileTypes, QStringList{"gif"});
    EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join("; ").toStdString();
}

// Rate 10 over the 2 s from 0.41 to 2.41 gives 10 x 2 = 20 frames, each with delay 10 in
// hundredths of a second, and "loops" 5 reads back as 5 iterations.
TEST_F(Save, FrameRateModeWritesRateTimesLengthFrames) {
    useFrameRate(10);
    useSize(160, 120);
    Defaults().setIntegerForKey(5, "loops");
    launch();
    openWithMarks(FourSeconds(), 0.41, 2.41);
    d().createGIF();
    const GIFFramePlan p = plan();
    ASSERT_EQ(p.count, 20);
    const QString path = folder.path("rate.gif");
    saveAs(path);
    ASSERT_TRUE(waitForWrite());
    expectFrames(ReadBack(path), p, 160, 120, {10}, 5);
    EXPECT_EQ(workspace->selectedFiles, QStringList{path});
}

TEST_F(Save, TheLoopCountFollowsTheLoopsSetting) {
    useFrameCount(2, 10);
    useSize(64, 48);
    launch();
    openWithMarks(FourSeconds(), 0.42, 1.42);
    // "loops" 2 is written as 1 (played once); 0 repeats without end.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {5, 5}};
    // Each pass opens the sheet anew and waits for its own file, so one write ends before the next
    // starts.
    for (const auto& [loops, iterations] : cases) {
        Defaults().setIntegerForKey(loops, "loops");
        d().createGIF();
        const QString path = folder.path(QStringLiteral("loops-%1.gif").arg(loops));
        saveAs(path);
        ASSERT_TRUE(waitForWrite());
        const gif_test::ReadGIF gif = ReadBack(path);
        ASSERT_EQ(gif.frames.size(), 2u) << loops;
        EXPECT_EQ(gif.frames[0].iterations, static_cast<size_t>(iterations)) << loops;
        // A GIF carries its loop count in the NETSCAPE2.0 application extension. The test expects
        // that block for every case except the one played once (loops 1 and 2).
        EXPECT_EQ(gif_test::ReadAll(path).contains("NETSCAPE2.0"), iterations != 1) << loops;
    }
}

TEST_F(Save, ACropKeepsTheChosenQuadrant) {
    useFrameCount(4, 20);
    launch();
    openWithMarks(FourSeconds(), 0.42, 2.42);
    // The top right quarter of the picture, which the 640 x 360 view shows
    // 4:3 at (80, 0, 480, 360).
    const NSRect F = view()->frame();
    view()->crop();
    ASSERT_NE(view()->layer(), nullptr);
    // Stage coordinates are unflipped, so y 180 is the upper half of the 360 high view, and x 80 +
    // 240 starts halfway across the 480 wide picture.
    view()->layer()->setLayerObjWithRect(
        NSMakeRect(F.origin.x + 80 + 240, F.origin.y + 180, 240, 180));
    view()->doneAction();
    d().createGIF();
    const GIFFramePlan p = plan();
    const QString path = folder.path("crop.gif");
    saveAs(path);
    ASSERT_TRUE(waitForWrite());
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 4u);
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        // The whole 240 x 180 frame must be dominated by the top-right quadrant's colour, and
        // still be taken at the planned time.
        EXPECT_EQ(gif.frames[i].dominant(0, 0, 240, 180), fixtures::TopRight) << i;
        EXPECT_EQ(gif.frames[i].index(), FrameAt(p.frameTime(static_cast<int64_t>(i)))) << i;
    }

    // The same composition for one frame by hand.
    const std::vector<uint8_t> frame = fixtures::PaintFrame(7, 400, 300);
    // imageWithEffects applies the crop to a painted 400 x 300 frame directly at 100 x 75. This
    // checks the composition apart from the writer and its file.
    const QImage composed =
        d().imageWithEffects(platform::ImageCopiedFromRGB24Buffer(frame.data(), 400, 300), 100, 75);
    ASSERT_EQ(composed.size(), QSize(100, 75));
    const QImage rgb = composed.convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(fixtures::DominantQuadrant(rgb.constBits(), static_cast<int>(rgb.bytesPerLine()), 0,
                                         0, 100, 75),
              fixtures::TopRight);
}

TEST_F(Save, AWatermarkAndATextLabelLandAtTheirScaledPlaces) {
    useFrameCount(2, 20);
    launch();
    openWithMarks(FourSeconds(), 0.42, 1.42);
    const NSRect F = view()->frame();
    // The 640 x 360 video view shows the 4:3 picture at (80, 0, 480, 360);
    // the GIF of 240 x 180 holds that picture: x - 80 and y times 0.5.
    const double vx = F.origin.x + 80, vy = F.origin.y;
    ASSERT_EQ(F.size.width, 640);
    ASSERT_EQ(F.size.height, 360);

    const QString picture = folder.path("mark.png");
    ASSERT_TRUE(gif_test::SolidImage(32, 32, 0xffff00ff).save(picture));
    panels->answerOpenPanel({picture});
    view()->createWatermark();
    ASSERT_NE(view()->layer(), nullptr);
    // Picture (64, 8, 128, 40) -> GIF (32, 4, 64, 20): rows 156..175, columns 32..95.
    view()->layer()->setLayerObjWithRect(NSMakeRect(vx + 64, vy + 8, 128, 40));
    view()->doneAction();

    view()->createText();
    LayerView* text = view()->layer();
    ASSERT_NE(text, nullptr);
    text->setLayerObjWithRect(NSMakeRect(vx + 120, vy + 300, 240, 60));
    view()->doneAction();
    ASSERT_EQ(view()->layers().size(), 2);
    const NSRect textRect = text->layerObj()->rectForKey("textRect");
    ASSERT_FALSE(text->layerObj()->objectForKey("textImage").value<QImage>().isNull());

    d().createGIF();
    const QString path = folder.path("layers.gif");
    saveAs(path);
    ASSERT_TRUE(waitForWrite());
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 2u);
    for (const gif_test::ReadFrame& f : gif.frames) {
        auto near = [&](int x, int y, int r, int g, int b) {
            const uint8_t* px = f.at(x, y);
            return std::abs(px[0] - r) < 40 && std::abs(px[1] - g) < 40 && std::abs(px[2] - b) < 40;
        };
        // Points two pixels inside each corner of the expected box (columns 32..95, rows
        // 156..175), plus its centre, must be magenta.
        for (auto [x, y] : {std::pair{34, 158}, {93, 158}, {34, 173}, {93, 173}, {64, 165}})
            EXPECT_TRUE(near(x, y, 255, 0, 255)) << x << "," << y;
        // Points just left (29), right (98) and below (178) of that box must not be magenta, so
        // the mark is neither larger nor shifted.
        for (auto [x, y] : {std::pair{29, 165}, {98, 165}, {64, 178}})
            EXPECT_FALSE(near(x, y, 255, 0, 255)) << x << "," << y;

        // The label: every pixel of the band above the bar codes that is not the
        // red or green background lies inside its scaled rectangle.
        const double left = (textRect.origin.x - vx) * 0.5,
                     right = left + textRect.size.width * 0.5;
        // Stage y grows upward, so the label's top row in the GIF is 180 minus its upper stage
        // edge times 0.5. For example, a textRect at y 300 with height 60 above vy gives 180 - 360
        // * 0.5 = 0.
        const double top = 180 - (textRect.origin.y - vy + textRect.size.height) * 0.5;
        const double bottom = top + textRect.size.height * 0.5;
        ASSERT_GE(top, 0);
        // The label must fit within the top 26 rows, which is all the scan below looks at.
        ASSERT_LE(bottom, 26);
        int inside = 0, outside = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 240; ++x) {
                // A blended seam pixel would match neither background colour within 40 and would
                // be counted as label.
                if (x >= 117 && x <= 122) continue;  // where red meets green
                if (near(x, y, 255, 0, 0) || near(x, y, 0, 255, 0)) continue;
                // The two-pixel margin absorbs rounding and smoothing at the scaled label's edges.
                if (x >= left - 2 && x <= right + 2 && y >= top - 2 && y <= bottom + 2)
                    ++inside;
                else
                    ++outside;
            }
        EXPECT_GT(inside, 20);
        // Any stray pixel outside the box fails the test. Requiring more than 20 inside proves the
        // label was drawn at all.
        EXPECT_EQ(outside, 0);
    }
}

// A desktop without a file manager: the user learns where the GIF is.
TEST_F(Save, WhereNothingCanRevealTheGIFAnAlertGivesItsPath) {
    int asked = 0;
    // Both the reveal callback and the URL opener report failure, so nothing can show the file;
    // asked counts the reveal attempts.
    platform::Workspace::setShared(std::make_shared<platform::DesktopWorkspace>(
        [&](const QStringList&, std::function<void(bool)> done) {
            ++asked;
            done(false);
        },
        [](const QUrl&) { return false; }));
    useFrameCount(4, 20);
    launch();
    openWithMarks(FourSeconds(), 0.42, 2.42);
    d().createGIF();
    const QString path = folder.path("told.gif");
    saveAs(path);
    // The answer is given before the wait so that the alert raised after the failed reveal is
    // answered.
    panels->answerAlert("OK");
    ASSERT_TRUE(waitForWrite());
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title.toStdString(), "Warning");
    EXPECT_EQ(alerts()[0].informativeText.toStdString(), "It is saved as " + path.toStdString());
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(ReadBack(path).frames.size(), 4u);
    EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join("; ").toStdString();
}

TEST_F(Save, AFailedWriteShowsTheAlertAndRevealsNothing) {
    useFrameCount(4, 20);
    launch();
    openWithMarks(FourSeconds(), 0.42, 2.42);
    d().createGIF();
    // The missing subfolder makes the write fail. The sheet stays open for another name, and no
    // file appears at the path.
    const QString path = folder.path("missing/x.gif");
    saveAs(path);
    panels->answerAlert("OK");
    ASSERT_TRUE(waitForWrite());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title.toStdString(), "Warning");
    EXPECT_TRUE(alerts()[0].text.startsWith("Could not create the GIF"))
        << alerts()[0].text.toStdString();
    EXPECT_TRUE(workspace->selectedFiles.isEmpty());
    EXPECT_TRUE(sheetShown()) << "the user may choose another name";
    EXPECT_FALSE(coverShown());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(Save, AStretchWithoutAFrameIsRefusedWithAMessage) {
    useFrameRate(5);
    launch();
    // At 5 frames a second one frame lasts 0.2 s, longer than the 0.19 s stretch. The plan
    // therefore has no frame, and the save ends in the message instead of a file.
    openWithMarks(FourSeconds(), 1.0, 1.19);
    d().createGIF();
    const QString path = folder.path("none.gif");
    saveAs(path);
    panels->answerAlert("OK");
    ASSERT_TRUE(waitForWrite());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].text.toStdString(),
              "The selection is too short for one GIF frame at this frame rate.");
    EXPECT_TRUE(workspace->selectedFiles.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(coverShown());
}

TEST_F(Save, TheChosenNameIsWrittenAsItStandsWithGIFForced) {
    useFrameCount(3, 20);
    useSize(64, 48);
    launch();
    openWithMarks(FourSeconds(), 0.42, 1.42);
    // A name ImageMagick would read as a pattern, and one without the ending.
    for (const char* name : {"p%d.gif", "plain"}) {
        d().createGIF();
        saveAs(folder.path(name));
        ASSERT_TRUE(waitForWrite());
    }
    // The '%' in the name is kept as written, and "plain" gains ".gif".
    EXPECT_EQ(folder.entries(), (QStringList{"p%d.gif", "plain.gif"}));
    EXPECT_EQ(workspace->selectedFiles,
              (QStringList{folder.path("p%d.gif"), folder.path("plain.gif")}));
    EXPECT_EQ(ReadBack(folder.path("p%d.gif")).frames.size(), 3u);
    EXPECT_EQ(ReadBack(folder.path("plain.gif")).frames.size(), 3u);

    // An existing file the user agreed to replace is replaced whole.
    ASSERT_TRUE(gif_test::WriteText(folder.path("plain.gif"), QByteArray(50000, 'x')));
    d().createGIF();
    saveAs(folder.path("plain.gif"));
    ASSERT_TRUE(waitForWrite());
    EXPECT_EQ(ReadBack(folder.path("plain.gif")).frames.size(), 3u);
    EXPECT_EQ(folder.entries().size(), 2);
}

class StoppedWrite : public Save {
protected:
    // A long write (thousands of frames) under way.
    void startLongWrite(const QString& path) {
        // 3000 frames at delay 2 make a write long enough to stop midway.
        useFrameCount(3000, 2);
        useSize(64, 48);
        launch();
        openWithMarks(FourSeconds(), 0.42, 3.62);
        d().createGIF();
        saveAs(path);
        // Waiting until GIFCount reaches 3 ensures frames are actually being written before the
        // test interrupts.
        ASSERT_TRUE(e2e::WaitFor([&] { return d().GIFCount() >= 3; }, 20000))
            << "the write does not get going";
        ASSERT_TRUE(d().isWritingGIF());
    }
};

TEST_F(StoppedWrite, ClosingTheWindowDuringAWriteLeavesNoFile) {
    const QString path = folder.path("long.gif");
    startLongWrite(path);
    if (HasFatalFailure()) return;
    // Closing must end the write at once, before any event is drained. The drain afterwards lets
    // pending work finish before the folder is checked empty.
    window().close();
    EXPECT_FALSE(d().isWritingGIF());
    EXPECT_EQ(d().decoder(), nullptr);
    DrainEvents();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(folder.entries().isEmpty()) << folder.entries().join(", ").toStdString();
    EXPECT_TRUE(workspace->selectedFiles.isEmpty());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(StoppedWrite, AnotherWriteStopsTheRunningOne) {
    const QString first = folder.path("first.gif");
    startLongWrite(first);
    if (HasFatalFailure()) return;
    useFrameCount(4, 20);
    const QString second = folder.path("second.gif");
    // The panel answer is set before saveGIF. The first file must already be gone when saveGIF
    // returns, before the second write ends.
    panels->answerSavePanel(second);
    d().saveGIF();
    EXPECT_FALSE(QFileInfo::exists(first));
    ASSERT_TRUE(waitForWrite());
    DrainEvents();
    EXPECT_EQ(folder.entries(), QStringList{"second.gif"});
    EXPECT_EQ(workspace->selectedFiles, QStringList{second});
    EXPECT_EQ(ReadBack(second).frames.size(), 4u);
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(coverShown());
}

// The diagnostic GIF: every 100th of 10,000 frames read from 10 s on.
TEST_F(Save, TheDiagnosticGIFGoesToThePicturesFolder) {
    launch();
    openWithMarks(FourSeconds(), 0.42, 1.42);
    // dump writes into Pictures/1 under the home folder, which the test creates first.
    const QString pictures = QDir::homePath() + "/Pictures/1";
    ASSERT_TRUE(QDir().mkpath(pictures));
    app_test::ClearLog();
    d().dump();
    const gif_test::ReadGIF gif = ReadBack(pictures + "/test.gif");
    // Expects 100 frames, each 48 x 48 with delay 10 and 2 iterations.
    ASSERT_EQ(gif.frames.size(), 100u);
    for (const gif_test::ReadFrame& f : gif.frames) {
        EXPECT_EQ(f.width, 48);
        EXPECT_EQ(f.height, 48);
        EXPECT_EQ(f.delay, 10u);
        EXPECT_EQ(f.iterations, 2u);
    }
    const QStringList log = app_test::Log();
    // The log must name the GIF being written and the PNG for frame 9999.
    EXPECT_TRUE(log.contains("w > " + pictures + "/test.gif"));
    EXPECT_TRUE(log.contains(pictures + "/9999.png"));

    // Without the folder: nothing written, the reason logged.
    ASSERT_TRUE(QDir(pictures).removeRecursively());
    app_test::ClearLog();
    d().dump();
    // With the folder removed, dump must not recreate it and must only log a line starting "Could
    // not create the GIF".
    EXPECT_FALSE(QFileInfo::exists(pictures));
    bool reason = false;
    for (const QString& line : app_test::Log())
        reason = reason || line.startsWith("Could not create the GIF");
    EXPECT_TRUE(reason);
}

}  // namespace
