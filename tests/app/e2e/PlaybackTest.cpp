// Opening videos and playing them through the real window and the real
// player: the timeline follows the file, play, pause and stop, the position
// text, the group-of-pictures steps, selection play, the files that are
// refused, the end of a file of whole seconds, the player's events, and
// closing the main window.
#include "E2ESupport.h"

#include "app/ZRTexturedSlider.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <thread>

using namespace e2e;
using app_test::DrainEvents;

namespace {

constexpr double kFrame = 1.0 / 25;

class Playback : public Application {
protected:
    double pos() { return d().filePlayer()->GetPos(); }
    int shownFrame() { return ShownFrameIndex(view(), pictureOf43()); }
    // Plays until the player stops by itself; the furthest position seen.
    double playUntilStopped(int timeoutMs, bool* stopped) {
        double furthest = 0.0;
        *stopped = WaitFor(
            [&] {
                if (Status(d()) == 0) furthest = std::max(furthest, pos());
                return Status(d()) == 2;
            },
            timeoutMs);
        return furthest;
    }
};

TEST_F(Playback, OpeningAVideoSetsTheTimelineAndPlays) {
    const std::string path = TenSeconds();
    launch();
    openAndPlay(path);
    QVRAppDelegate& a = d();
    EXPECT_TRUE(view()->isLoaded());
    EXPECT_EQ(view()->player(), a.filePlayer());
    EXPECT_TRUE(a.mediaInfo().bIncludeVideo);
    EXPECT_EQ(a.mediaInfo().iGop, 12);
    EXPECT_EQ(a.mediaInfo().iStandardRate, 25);
    EXPECT_DOUBLE_EQ(a.outlets().slider->maxValue(), 10.0);
    EXPECT_DOUBLE_EQ(a.outlets().slider->leftValue(), 0.0);
    EXPECT_DOUBLE_EQ(a.outlets().slider->rightValue(), 10.0);
    EXPECT_EQ(a.outlets().label->text().toStdString(), path);
    EXPECT_FALSE(a.outlets().arrowImageView);
    EXPECT_FALSE(a.playingSelection());
    EXPECT_TRUE(a.outlets().playButton->isHidden());
    EXPECT_FALSE(a.outlets().pauseButton->isHidden());
    EXPECT_TRUE(view()->displayLink()->isRunning());

    // It plays in real time, and the timeline and the text follow.
    ASSERT_TRUE(WaitFor([&] { return a.sliderValue() > 0.3; }));
    EXPECT_LT(a.sliderValue(), 3.0);
    EXPECT_NEAR(a.outlets().slider->doubleValue(), a.sliderValue(), 1e-9);
    EXPECT_EQ(a.outlets().playStatusField->text().toStdString(), "00:00:00/00:00:10");
    for (QWidget* control :
         {(QWidget*)a.outlets().slider.data(), (QWidget*)a.outlets().pre5Button.data(),
          (QWidget*)a.outlets().next5Button.data(), (QWidget*)a.outlets().setBeginButton.data(),
          (QWidget*)a.outlets().setEndButton.data(), (QWidget*)a.outlets().pauseButton.data(),
          (QWidget*)a.outlets().createButton.data(), (QWidget*)a.outlets().stopButton.data()})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(a.outlets().playButton->isEnabled());
    EXPECT_FALSE(a.outlets().playSelButton->isEnabled());
    EXPECT_GE(shownFrame(), 0);
}

TEST_F(Playback, PauseHoldsTheFrameAndStopRewinds) {
    const std::string path = TenSeconds();
    launch();
    openAndPlay(path);
    QVRAppDelegate& a = d();
    ASSERT_TRUE(WaitFor([&] { return a.sliderValue() > 0.3; }));

    a.outlets().pauseButton->click();
    EXPECT_EQ(Status(a), 1);
    EXPECT_FALSE(a.outlets().playButton->isHidden());
    EXPECT_TRUE(a.outlets().playButton->isEnabled());
    EXPECT_TRUE(a.outlets().playSelButton->isEnabled());
    EXPECT_TRUE(a.outlets().pauseButton->isHidden());
    // A frame that fell due before the pause may still reach the screen just
    // after it; from then on nothing moves.
    RunFor(150);
    const double held = pos();
    RunFor(300);
    EXPECT_DOUBLE_EQ(pos(), held);
    EXPECT_DOUBLE_EQ(a.sliderValue(), held);
    EXPECT_NEAR(shownFrame(), held / kFrame, 1.01);

    a.outlets().playButton->click();
    EXPECT_EQ(Status(a), 0);
    ASSERT_TRUE(WaitFor([&] { return a.sliderValue() > held + 0.2; }));

    a.outlets().stopButton->click();
    EXPECT_EQ(Status(a), 2);
    EXPECT_DOUBLE_EQ(a.sliderValue(), 0.0);
    EXPECT_NEAR(pos(), 0.0, 1e-9);
    EXPECT_FALSE(view()->displayLink()->isRunning());
    RunFor(120);
    EXPECT_EQ(a.outlets().playStatusField->text().toStdString(), "00:00:00/00:00:00");
    for (QWidget* control :
         {(QWidget*)a.outlets().slider.data(), (QWidget*)a.outlets().pre5Button.data(),
          (QWidget*)a.outlets().next5Button.data(), (QWidget*)a.outlets().setBeginButton.data(),
          (QWidget*)a.outlets().setEndButton.data(), (QWidget*)a.outlets().pauseButton.data()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(a.outlets().playButton->isEnabled());
    EXPECT_FALSE(a.outlets().playButton->isHidden());
    // The view shows where the player rewound to.
    EXPECT_EQ(shownFrame(), 0);
}

TEST_F(Playback, ThePositionTextReadsThreeOfTen) {
    const std::string path = TenSeconds();
    launch();
    openAndPlay(path);
    d().pause();
    seekWithSlider(3.4);
    EXPECT_NEAR(pos(), 3.4, kFrame + 1e-6);
    EXPECT_EQ(d().outlets().playStatusField->text().toStdString(), "00:00:03/00:00:10");
    EXPECT_EQ(d().playStatus().toStdString(), "00:00:03/00:00:10");
    EXPECT_NEAR(shownFrame(), pos() / kFrame, 0.51);
    seekWithSlider(9.99);
    EXPECT_EQ(d().outlets().playStatusField->text().toStdString(), "00:00:09/00:00:10");
}

TEST_F(Playback, StepsMoveByOneGroupOfPictures) {
    const std::string path = TenSeconds();
    launch();
    openAndPlay(path);
    QVRAppDelegate& a = d();
    a.pause();
    const double step = 12 * kFrame;  // iGop / iStandardRate
    seekWithSlider(4.5);
    const double p = pos();
    app_test::ClearLog();
    a.outlets().pre5Button->click();
    // A seek lands on the first frame no more than one frame before the target.
    EXPECT_LE(pos(), p - step + 1e-6);
    EXPECT_GE(pos(), p - step - kFrame - 1e-6);
    EXPECT_DOUBLE_EQ(a.sliderValue(), pos());
    EXPECT_TRUE(app_test::Log().contains(QString::asprintf("%lf", p)))
        << app_test::Log().join('|').toStdString();

    const double q = pos();
    a.outlets().next5Button->click();
    EXPECT_LE(pos(), q + step + 1e-6);
    EXPECT_GE(pos(), q + step - kFrame - 1e-6);
    EXPECT_EQ(Status(a), 1);  // a paused player stays paused

    seekWithSlider(0.2);
    a.outlets().pre5Button->click();
    EXPECT_NEAR(pos(), 0.0, 1e-9);

    seekWithSlider(9.8);
    a.outlets().next5Button->click();  // not past the duration: the last frame
    EXPECT_NEAR(pos(), 10.0 - kFrame, 1e-6);
}

TEST_F(Playback, SelectionPlayStopsAtTheEndMark) {
    const std::string path = TenSeconds();
    launch();
    openAndPlay(path);
    QVRAppDelegate& a = d();
    a.pause();
    seekWithSlider(1.0);
    a.outlets().setBeginButton->click();
    const double left = a.outlets().slider->leftValue();
    EXPECT_DOUBLE_EQ(left, pos());
    seekWithSlider(1.8);
    a.outlets().setEndButton->click();
    const double right = a.outlets().slider->rightValue();
    EXPECT_DOUBLE_EQ(right, pos());
    ASSERT_GT(right, left + 0.6);
    a.testPlay();
    EXPECT_TRUE(a.outlets().createButton->isEnabled());

    a.outlets().playSelButton->click();
    EXPECT_TRUE(a.playingSelection());
    EXPECT_EQ(Status(a), 0);
    EXPECT_NEAR(pos(), left, kFrame + 1e-6);
    bool stopped = false;
    const double furthest = playUntilStopped(5000, &stopped);
    ASSERT_TRUE(stopped);
    EXPECT_GE(furthest, right - 2 * kFrame);
    EXPECT_LT(furthest, right + 0.25);
    EXPECT_DOUBLE_EQ(a.sliderValue(), 0.0);
    EXPECT_NEAR(pos(), 0.0, 1e-9);

    // Marks at the same place make no GIF.
    a.play();
    a.pause();
    seekWithSlider(2.0);
    a.outlets().setEndButton->click();
    a.outlets().setBeginButton->click();
    EXPECT_DOUBLE_EQ(a.outlets().slider->leftValue(), a.outlets().slider->rightValue());
    a.testPlay();
    EXPECT_FALSE(a.outlets().createButton->isEnabled());
}

TEST_F(Playback, FilesWithoutAPictureGiveTheAlert) {
    const std::string video = TenSeconds();
    const QString folder = QString::fromStdString(fixtures::TempDir());
    // A real video under a ".VOB" name: the name alone passes it over.
    const QString vob = folder + "/clip.VOB";
    QFile::remove(vob);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(video), vob));
    const QString text = folder + "/notes.txt";
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are notes, not a video.\n");
    }
    const QString audio = QString::fromStdString(fixtures::Mp3Audio());

    launch();
    openAndPlay(video);
    // Paused, so that the position a passed-over file leaves in place stands
    // still while the timer follows it.
    d().pause();
    for (const QString& path : {vob, text, audio}) {
        SCOPED_TRACE(path.toStdString());
        CFilePlayer* before = d().filePlayer();
        const int statusBefore = Status(d());
        const size_t alertsBefore = alerts().size();
        panels->answerOpenPanel({path});
        panels->answerAlert("OK");
        d().test();
        DrainEvents();
        ASSERT_EQ(alerts().size(), alertsBefore + 1);
        EXPECT_EQ(panels->pendingAnswers(), 0u);
        const platform::AlertRequest alert = alerts().back();
        EXPECT_EQ(alert.title.toStdString(), "Warning");
        EXPECT_EQ(alert.text.toStdString(), "Unknown video format, please add another video file.");
        EXPECT_EQ(alert.buttons, QStringList{"OK"});
        EXPECT_FALSE(d().loaded());
        EXPECT_FALSE(view()->isLoaded());
        // The next tick of the position timer, wherever the machine let it
        // come: the slider follows a player that plays or is paused.
        d().testPlay();
        if (path == vob) {
            // Passed over: the player of the video before is still there.
            EXPECT_EQ(d().filePlayer(), before);
            EXPECT_EQ(Status(d()), statusBefore);
            EXPECT_DOUBLE_EQ(d().outlets().slider->doubleValue(), before->GetPos());
        } else {
            // Replaced by a player holding the refused file, stopped.
            EXPECT_EQ(Status(d()), 2);
            EXPECT_DOUBLE_EQ(d().outlets().slider->doubleValue(), 0.0);
        }
        EXPECT_FALSE(d().isPlayable());
        EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join('|').toStdString();
    }
    // The open panel asks for one file, not folders, and passes over "vob".
    const auto& first = panels->requests().front();
    ASSERT_EQ(first.kind, platform::ScriptedPanelService::Kind::OpenPanel);
    EXPECT_TRUE(first.open.canChooseFiles);
    EXPECT_FALSE(first.open.canChooseDirectories);
    EXPECT_FALSE(first.open.allowsMultipleSelection);
    EXPECT_TRUE(first.open.passedOverExtensions.contains("vob"));

    // A cancelled panel changes nothing.
    openAndPlay(video);
    CFilePlayer* player = d().filePlayer();
    const size_t alertsBefore = alerts().size();
    panels->answerCancel();
    d().test();
    DrainEvents();
    EXPECT_EQ(d().filePlayer(), player);
    EXPECT_TRUE(d().loaded());
    EXPECT_EQ(alerts().size(), alertsBefore);
}

// The duration is whole seconds and the position the time of the frame on
// show, so a file of exactly two seconds never reaches its duration: its end
// of file ends playback, once the queued frames have been shown.
TEST_F(Playback, AFileOfWholeSecondsStopsByItselfAtItsEnd) {
    const std::string withSound = TwoSeconds(true);
    const std::string videoOnly = TwoSeconds(false);
    launch();
    for (const std::string& path : {withSound, videoOnly}) {
        SCOPED_TRACE(path);
        openAndPlay(path);
        EXPECT_DOUBLE_EQ(d().filePlayer()->GetDuration(), 2.0);
        bool stopped = false;
        const double furthest = playUntilStopped(8000, &stopped);
        ASSERT_TRUE(stopped) << "still playing at " << pos();
        EXPECT_GE(furthest, 2.0 - 1.5 * kFrame);  // the last frame was shown
        EXPECT_LT(furthest, 2.0);
        EXPECT_DOUBLE_EQ(d().sliderValue(), 0.0);
        EXPECT_FALSE(d().outlets().playButton->isHidden());
        RunFor(120);
        EXPECT_EQ(d().outlets().playStatusField->text().toStdString(), "00:00:00/00:00:00");
        EXPECT_TRUE(d().outlets().playButton->isEnabled());
    }
}

TEST_F(Playback, PlayerEventsReachTheMainThreadAndOnlyForTheCurrentPlayer) {
    const std::string path = TenSeconds();
    launch();
    openAndPlay(path);
    QVRAppDelegate& a = d();
    // From another thread, as the decode thread reports.
    void* user = a.playerEventUser();
    ASSERT_NE(user, nullptr);
    std::thread([user] {
        QVRAppDelegate::FilePlayerEvent(FILEPLAYER_EVENT_END_OF_STREAM, 0, user);
    }).join();
    EXPECT_FALSE(a.endOfStreamReached());  // not handled on the decode thread
    DrainEvents();
    EXPECT_TRUE(a.endOfStreamReached());
    // The player still has a file's worth to present: it goes on playing.
    RunFor(300);
    EXPECT_EQ(Status(a), 0);

    // Moving the position brings the end back ahead.
    seekWithSlider(1.0);
    EXPECT_FALSE(a.endOfStreamReached());
    // Codes other than the end and a read error mean nothing here.
    std::thread([user] { QVRAppDelegate::FilePlayerEvent(4, 0, user); }).join();
    DrainEvents();
    EXPECT_FALSE(a.endOfStreamReached());
    std::thread([user] {
        QVRAppDelegate::FilePlayerEvent(FILEPLAYER_EVENT_READ_ERROR, 0, user);
    }).join();
    DrainEvents();
    EXPECT_TRUE(a.endOfStreamReached());

    // An event of a player replaced before it is handled is ignored.
    seekWithSlider(1.0);
    std::thread([user] {
        QVRAppDelegate::FilePlayerEvent(FILEPLAYER_EVENT_END_OF_STREAM, 0, user);
    }).join();
    panels->answerOpenPanel({QString::fromStdString(path)});
    a.test();  // the event is still queued
    DrainEvents();
    EXPECT_NE(a.playerEventUser(), nullptr);
    EXPECT_FALSE(a.endOfStreamReached());
}

TEST_F(Playback, ClosingTheMainWindowReleasesThePlayerAndEnds) {
    const std::string path = TenSeconds();
    launch();
    openAndPlay(path);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    window().close();
    EXPECT_EQ(d().filePlayer(), nullptr);
    EXPECT_EQ(d().decoder(), nullptr);
    EXPECT_EQ(view()->player(), nullptr);
    EXPECT_EQ(d().playerEventUser(), nullptr);
    EXPECT_EQ(loop.exec(), 0);  // the application was told to end
    // Until it does, the timer and the actions find nothing to work on.
    d().testPlay();
    d().play();
    d().stop();
    EXPECT_EQ(d().playStatus().toStdString(), "00:00:00/00:00:00");
}

}  // namespace
