// The application before any video: start-up and the defaults, the window's
// outlets and wiring, the linked size fields, the timing switch, the rules
// that enable the controls, the layer editing through the real window, and
// the guards for missing media objects.
#include "E2ESupport.h"

#include "MediaLibrary.h"
#include "app/LayerObject.h"
#include "app/LayerView.h"
#include "app/PreviewGIFView.h"
#include "app/SelectBox.h"
#include "app/ZRTexturedSlider.h"
#include "platform/Images.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>

#include <thread>

using namespace e2e;
using app_test::DrainEvents;
using platform::UserDefaults;

namespace {

// Shortcut to the process-wide defaults that the application reads and writes.
UserDefaults& Defaults() { return UserDefaults::standardUserDefaults(); }

// The fixtures below only rename Application, so the tests group by subject. Each test calls
// launch() itself before using d(), window() or view().
class StartUp : public Application {};

TEST_F(StartUp, RegistersTheOptionDefaultsWithoutWritingThem) {
    launch();
    const UserDefaults& defaults = Defaults();
    EXPECT_EQ(defaults.integerForKey("framerate"), 5);
    // The frame rate stored as the integer 5 reads back as 5.0 through the float accessor too.
    EXPECT_FLOAT_EQ(defaults.floatForKey("framerate"), 5.0f);
    EXPECT_EQ(defaults.integerForKey("framecount"), 40);
    EXPECT_EQ(defaults.integerForKey("delay"), 20);
    EXPECT_EQ(defaults.integerForKey("width"), 240);
    EXPECT_EQ(defaults.integerForKey("height"), 180);
    EXPECT_FLOAT_EQ(defaults.floatForKey("hwscale"), 0.75f);
    EXPECT_EQ(defaults.integerForKey("custom"), 1);
    EXPECT_EQ(defaults.integerForKey("loops"), 0);
    EXPECT_EQ(defaults.integerForKey("quality"), 1);
    EXPECT_TRUE(defaults.boolForKey("relative"));

    // Only registered: the stored file holds none of them.
    Defaults().synchronize();
    // The defaults file is defaults.ini under XDG_CONFIG_HOME. After synchronize, none of the
    // option keys may appear in it, which shows that registered defaults are served from memory
    // and are not written to disk.
    const QString file = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/defaults.ini";
    QSettings ini(file, QSettings::IniFormat);
    for (const QString& key : OptionKeys()) EXPECT_FALSE(ini.contains(key)) << key.toStdString();
}

TEST_F(StartUp, ShowsTheWindowReadyForAVideo) {
    launch();
    QVRAppDelegate& a = d();
    EXPECT_TRUE(window().isVisible());
    ASSERT_NE(a.filePlayer(), nullptr);
    ASSERT_NE(a.decoder(), nullptr);
    EXPECT_EQ(view()->player(), a.filePlayer());
    EXPECT_EQ(a.filePlayer()->GetStatus(), 2);
    EXPECT_FALSE(a.loaded());
    EXPECT_FALSE(a.playingSelection());
    EXPECT_TRUE(a.positionTimer().isValid());
    // The position timer runs from start-up with an interval of 0.04 seconds, even before a video
    // is loaded.
    EXPECT_DOUBLE_EQ(a.positionTimer().timeInterval(), 0.04);
    EXPECT_DOUBLE_EQ(a.sliderVolumeValue(), 0.0);

    // The player makes pictures of the video view's size.
    EXPECT_EQ(view()->width(), MainWindow::kVideoWidth);
    EXPECT_EQ(view()->height(), MainWindow::kVideoHeight);

    // Nothing to play, nothing to make a GIF of.
    for (QWidget* control :
         {(QWidget*)a.outlets().slider.data(), (QWidget*)a.outlets().pre5Button.data(),
          (QWidget*)a.outlets().next5Button.data(), (QWidget*)a.outlets().setBeginButton.data(),
          (QWidget*)a.outlets().setEndButton.data(), (QWidget*)a.outlets().playButton.data(),
          (QWidget*)a.outlets().playSelButton.data(), (QWidget*)a.outlets().pauseButton.data(),
          (QWidget*)a.outlets().createButton.data(), (QWidget*)a.outlets().stopButton.data()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Play and pause, and volume off and on, are each a pair where exactly one button shows. At
    // start-up play and volume-off are the visible ones.
    EXPECT_TRUE(a.outlets().playButton->isVisible());
    EXPECT_FALSE(a.outlets().pauseButton->isVisible());
    EXPECT_TRUE(a.outlets().volumeOffButton->isVisible());
    EXPECT_FALSE(a.outlets().volumeOnButton->isVisible());

    // This desktop offers no sharing: the save button shows, not the share
    // controls; the progress cover is hidden.
    EXPECT_FALSE(a.outlets().saveButton->isHidden());
    EXPECT_TRUE(a.outlets().shareView->isHidden());
    EXPECT_TRUE(a.outlets().loadingView->isHidden());

    // The event loop runs for a while so the position timer can fill in the status field and the
    // hint arrow can appear.
    RunFor(120);
    EXPECT_EQ(a.outlets().playStatusField->text().toStdString(), "00:00:00/00:00:00");
    EXPECT_TRUE(a.outlets().arrowImageView && a.outlets().arrowImageView->isVisible());

    // The fields show the stored options.
    EXPECT_EQ(a.outlets().widthTextField->text().toStdString(), "240");
    EXPECT_EQ(a.outlets().heightTextField->text().toStdString(), "180");
    EXPECT_EQ(a.outlets().sliderFramerate->value(), 5);
    EXPECT_EQ(a.outlets().frameCountField->value(), 40);
    EXPECT_EQ(a.outlets().frameDelayField->value(), 20);
    EXPECT_EQ(a.outlets().loopsPopUp->currentData().toInt(), 0);
    // Frame-count mode is registered: its fields are the enabled ones.
    EXPECT_TRUE(a.outlets().frameCountField->isEnabled());
    EXPECT_TRUE(a.outlets().frameDelayField->isEnabled());
    EXPECT_FALSE(a.outlets().sliderFramerate->isEnabled());
}

TEST_F(StartUp, WithSharingServicesTheShareControlsReplaceTheSaveButton) {
    // A provider that offers a single service is enough to swap the save button for the share
    // controls.
    platform::SetSharingServiceProvider(std::make_shared<platform::RecordingSharingProvider>(
        QStringList{"com.apple.share.Mail.compose"}));
    launch();
    EXPECT_TRUE(d().outlets().saveButton->isHidden());
    EXPECT_FALSE(d().outlets().shareView->isHidden());
}

// Each outlet must be non-null, carry its key as its objectName, and be found under that name in
// the window.
TEST_F(StartUp, EveryOutletIsConnectedUnderItsName) {
    launch();
    QVRAppDelegate& a = d();
    const std::vector<std::pair<const char*, QObject*>> outlets = {
        {"window", a.outlets().window.data()},
        {"openGLView", a.outlets().openGLView.data()},
        {"label", a.outlets().label.data()},
        {"slider", a.outlets().slider.data()},
        {"sliderVolume", a.outlets().sliderVolume.data()},
        {"playButton", a.outlets().playButton.data()},
        {"pauseButton", a.outlets().pauseButton.data()},
        {"stopButton", a.outlets().stopButton.data()},
        {"volumeOnButton", a.outlets().volumeOnButton.data()},
        {"volumeOffButton", a.outlets().volumeOffButton.data()},
        {"pre5Button", a.outlets().pre5Button.data()},
        {"next5Button", a.outlets().next5Button.data()},
        {"setBeginButton", a.outlets().setBeginButton.data()},
        {"setEndButton", a.outlets().setEndButton.data()},
        {"createButton", a.outlets().createButton.data()},
        {"playSelButton", a.outlets().playSelButton.data()},
        {"toolbar", a.outlets().toolbar.data()},
        {"playStatus", a.outlets().playStatusField.data()},
        {"sliderFramerate", a.outlets().sliderFramerate.data()},
        {"frameCountField", a.outlets().frameCountField.data()},
        {"frameDelayField", a.outlets().frameDelayField.data()},
        {"widthTextField", a.outlets().widthTextField.data()},
        {"heightTextField", a.outlets().heightTextField.data()},
        {"linkRelativeButton", a.outlets().linkRelativeButton.data()},
        {"loopsPopUp", a.outlets().loopsPopUp.data()},
        {"previewWindow", a.outlets().previewWindow.data()},
        {"GIFImageView", a.outlets().GIFImageView.data()},
        {"loadingView", a.outlets().loadingView.data()},
        {"loadingLabel", a.outlets().loadingLabel.data()},
        {"saveButton", a.outlets().saveButton.data()},
        {"shareView", a.outlets().shareView.data()},
        {"descWindow", a.outlets().descWindow.data()},
        {"descTextView", a.outlets().descTextView.data()},
        {"helpTextField", a.outlets().helpTextField.data()},
        {"aboutWindow", a.outlets().aboutWindow.data()},
        {"arrowImageView", a.outlets().arrowImageView.data()},
    };
    for (const auto& [name, object] : outlets) {
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->objectName().toStdString(), name);
        // The window is left out because findChild searches only children, never the object
        // itself.
        if (object != a.outlets().window.data()) {
            EXPECT_EQ(window().findChild<QObject*>(name), object) << name;
        }
    }
    // The composer window is the main window itself, not a separate one.
    EXPECT_EQ(a.outlets().composerWindow, a.outlets().window);
    EXPECT_EQ(view()->helpTextField(), a.outlets().helpTextField);
    EXPECT_EQ(view()->toolbarView(), window().findChild<QWidget*>("toolbarView"));
    EXPECT_EQ(view()->playToolView(), window().findChild<QWidget*>("playToolView"));
    // The playback controls sit in the area the layers cover.
    EXPECT_TRUE(view()->playToolView()->isAncestorOf(a.outlets().slider));
    // The play tools are a sibling of the video view rather than its child, so a layer placed over
    // the same parent can cover them.
    EXPECT_EQ(view()->playToolView()->parentWidget(), view()->parentWidget());
    // The share controls carry the tags of their services.
    for (int tag = 0; tag < 5; ++tag) {
        int found = 0;
        for (QAbstractButton* b : a.outlets().shareView->findChildren<QAbstractButton*>())
            if (b->property("tag").toInt() == tag) ++found;
        EXPECT_EQ(found, 1) << tag;
    }
    // The crop, text and watermark actions have to be on the toolbar and marked with
    // targetsVideoView. The layer test relies on this to disable them while editing.
    for (const char* item : {"cropItem", "textItem", "watermarkItem"}) {
        auto* action = window().findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        EXPECT_TRUE(a.outlets().toolbar->actions().contains(action)) << item;
        EXPECT_TRUE(action->property("targetsVideoView").toBool()) << item;
    }
    EXPECT_NE(window().findChild<QAction*>("openItem"), nullptr);
}

// The linked size fields, as typed.
class LinkedSize : public Application {
protected:
    // setText alone does not emit editingFinished. Emitting it by hand copies the user leaving the
    // field, and that signal is what stores the value and updates the linked field.
    void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->editingFinished();
    }
    int64_t stored(const char* key) { return Defaults().integerForKey(key); }
};

TEST_F(LinkedSize, KeepsTheRatioWhileLinked) {
    launch();
    // While linked, the stored 240 × 180 ratio gives a new height of 400 × 180 / 240 = 300.
    type(d().outlets().widthTextField, "400");
    EXPECT_EQ(stored("width"), 400);
    EXPECT_EQ(stored("height"), 300);
    EXPECT_EQ(d().outlets().heightTextField->text().toStdString(), "300");
    type(d().outlets().heightTextField, "100");
    EXPECT_EQ(stored("width"), 133);  // 100 * 400 / 300 = 133.3
    EXPECT_EQ(stored("height"), 100);
    EXPECT_EQ(d().outlets().widthTextField->text().toStdString(), "133");
}

TEST_F(LinkedSize, EachFieldAloneWhenUnlinkedOrWithoutAStoredHeight) {
    struct Case {
        const char* name;
        bool relative;
        int width, height;  // stored before
        bool editWidth;
        const char* text;
        int wantWidth, wantHeight;
    };
    // A stored 0 on either side leaves no ratio, so only the edited field changes. In the "abc"
    // case the width parses as 0, and the linked height becomes 0 × 180 / 240 = 0.
    const Case cases[] = {
        {"unlinked width", false, 240, 180, true, "400", 400, 180},
        {"unlinked height", false, 240, 180, false, "100", 240, 100},
        {"height 0, width", true, 240, 0, true, "400", 400, 0},
        {"height 0, height", true, 240, 0, false, "100", 240, 100},
        // Without a stored width there is no ratio: the other field stays.
        {"width 0, width", true, 0, 180, true, "400", 400, 180},
        {"width 0, height", true, 0, 180, false, "90", 0, 90},
        {"no number", true, 240, 180, true, "abc", 0, 0},
    };
    launch();
    // All cases share one launch. Each case writes its stored values first, so nothing carries
    // over from the case before it.
    for (const Case& c : cases) {
        Defaults().setBoolForKey(c.relative, "relative");
        Defaults().setIntegerForKey(c.width, "width");
        Defaults().setIntegerForKey(c.height, "height");
        type(c.editWidth ? d().outlets().widthTextField : d().outlets().heightTextField, c.text);
        EXPECT_EQ(stored("width"), c.wantWidth) << c.name;
        EXPECT_EQ(stored("height"), c.wantHeight) << c.name;
    }
}

TEST_F(LinkedSize, TheLinkButtonTogglesAndShowsTheLink) {
    launch();
    QAbstractButton* link = d().outlets().linkRelativeButton;
    // Compares the button's icon pixel for pixel with the named image, after converting both to
    // ARGB32 so that a difference in format alone does not count.
    const auto shows = [&](const char* name) {
        const QImage expected = platform::ImageNamed(name).convertToFormat(QImage::Format_ARGB32);
        const QImage icon =
            link->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32);
        return icon == expected;
    };
    EXPECT_TRUE(shows("link_break.png"));
    link->click();
    EXPECT_FALSE(Defaults().boolForKey("relative"));
    EXPECT_TRUE(shows("text_link.png"));
    type(d().outlets().widthTextField, "400");
    // Unlinked, a new width leaves the stored height of 180 untouched.
    EXPECT_EQ(stored("height"), 180);
    link->click();
    EXPECT_TRUE(Defaults().boolForKey("relative"));
    EXPECT_TRUE(shows("link_break.png"));
}

class Options : public Application {};

TEST_F(Options, TheModeSwitchEnablesTheFieldsOfItsMode) {
    launch();
    SelectBox* box = window().findChild<SelectBox*>("selectBox");
    ASSERT_NE(box, nullptr);
    // Both clicks hit x 12 inside the select box. Choosing index 0 stores custom 0 and enables
    // only the frame-rate slider.
    app_test::Click(box, {12, box->height() * 0.75});  // upper half: frame rate
    EXPECT_EQ(box->index(), 0);
    EXPECT_EQ(Defaults().integerForKey("custom"), 0);
    EXPECT_TRUE(d().outlets().sliderFramerate->isEnabled());
    EXPECT_FALSE(d().outlets().frameCountField->isEnabled());
    EXPECT_FALSE(d().outlets().frameDelayField->isEnabled());
    app_test::Click(box, {12, box->height() * 0.25});  // lower half: frame count
    EXPECT_EQ(box->index(), 1);
    EXPECT_EQ(Defaults().integerForKey("custom"), 1);
    EXPECT_FALSE(d().outlets().sliderFramerate->isEnabled());
    EXPECT_TRUE(d().outlets().frameCountField->isEnabled());
    EXPECT_TRUE(d().outlets().frameDelayField->isEnabled());
}

TEST_F(Options, TheStoredModeIsShownAtStartUp) {
    // The mode is stored before launch, so start-up must read it instead of the registered value
    // 1.
    Defaults().setIntegerForKey(0, "custom");
    launch();
    EXPECT_EQ(window().findChild<SelectBox*>("selectBox")->index(), 0);
    EXPECT_TRUE(d().outlets().sliderFramerate->isEnabled());
    EXPECT_FALSE(d().outlets().frameCountField->isEnabled());
}

TEST_F(Options, TheControlsStoreTheirOptions) {
    Defaults().setIntegerForKey(7, "loops");  // a count the list does not offer
    launch();
    // After launch the popup's current data is 7, so a stored count outside its list still shows.
    EXPECT_EQ(d().outlets().loopsPopUp->currentData().toInt(), 7);
    d().outlets().sliderFramerate->setValue(12);
    EXPECT_EQ(Defaults().integerForKey("framerate"), 12);
    EXPECT_EQ(window().findChild<QLabel*>("framerateLabel")->text().toStdString(), "12 fps");
    d().outlets().frameCountField->setValue(55);
    EXPECT_EQ(Defaults().integerForKey("framecount"), 55);
    d().outlets().frameDelayField->setValue(7);
    EXPECT_EQ(Defaults().integerForKey("delay"), 7);
    d().outlets().loopsPopUp->setCurrentIndex(d().outlets().loopsPopUp->findData(5));
    EXPECT_EQ(Defaults().integerForKey("loops"), 5);
    d().outlets().loopsPopUp->setCurrentIndex(d().outlets().loopsPopUp->findData(0));
    EXPECT_EQ(Defaults().integerForKey("loops"), 0);
    // A count or a delay of 0 cannot be chosen.
    d().outlets().frameCountField->setValue(0);
    d().outlets().frameDelayField->setValue(0);
    EXPECT_EQ(Defaults().integerForKey("framecount"), 1);
    EXPECT_EQ(Defaults().integerForKey("delay"), 1);
}

class Layers : public Application {};

// One pass through the real window: the crop item puts the layer view over
// the stage with the layer tools, the toolbar items aimed at the video view
// are disabled until done.
TEST_F(Layers, CropEditingThroughTheToolbar) {
    launch();
    auto* crop = window().findChild<QAction*>("cropItem");
    auto* text = window().findChild<QAction*>("textItem");
    auto* open = window().findChild<QAction*>("openItem");
    QWidget* tools = view()->toolbarView();
    QWidget* playTools = view()->playToolView();
    ASSERT_TRUE(crop && text && open && tools && playTools);
    crop->trigger();
    ASSERT_TRUE(view()->isCropping());
    LayerView* layer = view()->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentWidget(), view()->parentWidget());
    EXPECT_EQ(layer->geometry(), view()->parentWidget()->rect());
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(tools->parentWidget(), layer);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_FALSE(playTools->isVisible());
    EXPECT_FALSE(crop->isEnabled());
    EXPECT_FALSE(text->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    // The layer tools lie where the playback controls were.
    EXPECT_EQ(layer->mapTo(&window(), tools->geometry().topLeft()),
              playTools->parentWidget()->mapTo(&window(), playTools->geometry().topLeft()));

    // Done through the layer tools' button.
    auto* done = tools->findChild<QAbstractButton*>("doneButton");
    ASSERT_NE(done, nullptr);
    done->click();
    // Events are drained so that work the done button defers is finished before the checks.
    DrainEvents();
    EXPECT_FALSE(view()->isEditing());
    EXPECT_TRUE(playTools->isVisible());
    EXPECT_TRUE(crop->isEnabled());
    EXPECT_TRUE(text->isEnabled());
    ASSERT_EQ(view()->layers().size(), 1);
    EXPECT_EQ(view()->layers().first()->layerObj()->type(), LayerObject::Crop);
    // An untouched crop layer keeps a rectangle equal to the view's frame.
    EXPECT_EQ(app_test::S(view()->layers().first()->layerObj()->rectForKey("rect")),
              app_test::S(view()->frame()));

    // Remove through the same tools.
    crop->trigger();
    tools->findChild<QAbstractButton*>("removeButton")->click();
    DrainEvents();
    EXPECT_TRUE(view()->layers().isEmpty());
    EXPECT_TRUE(crop->isEnabled());
}

class Guards : public Application {};

// Without a media library the factories give nothing: every action copes.
TEST_F(Guards, NoPlayerAndNoDecoder) {
    // Start-up is done by hand, with the media library shut down between init and loading the
    // interface, so the player and decoder factories return nothing. InitMediaLibrary brings the
    // library back for later tests.
    QVRAppDelegate::initialize();
    auto delegate = std::make_unique<QVRAppDelegate>();
    delegate->init();
    UninitMediaLibrary();
    auto interface = LoadMainInterface(*delegate);
    delegate->awakeFromNib();
    interface->show();
    delegate->applicationDidFinishLaunching();
    InitMediaLibrary();
    QVRAppDelegate& a = *delegate;
    EXPECT_EQ(a.filePlayer(), nullptr);
    EXPECT_EQ(a.decoder(), nullptr);
    // Each action runs with no player and no decoder; the test passes as long as none of them
    // crashes and the checks below hold.
    a.play();
    a.pause();
    a.playSelection();
    a.stop();
    a.volumeOn();
    a.volumeOff();
    a.sliderVolumeChanged();
    a.sliderChanged();
    a.prev5Seconds();
    a.next5Seconds();
    a.setTrimLeft();
    a.setTrimRight();
    a.testPlay();
    a.selectBoxChanged(nullptr);
    EXPECT_FALSE(a.isPlayable());
    EXPECT_FALSE(a.isPausable());
    EXPECT_FALSE(a.isSlidable());
    EXPECT_FALSE(a.isCreatable());
    EXPECT_EQ(a.playStatus().toStdString(), "00:00:00/00:00:00");
    // The delegate is destroyed before the interface it was loaded into.
    delegate.reset();
    interface.reset();
}

TEST_F(Guards, TheHintArrowGoesOnlyOnce) {
    launch();
    QPointer<QWidget> arrow = d().outlets().arrowImageView.data();
    ASSERT_TRUE(arrow);
    // Both paths do not exist. The first call removes the hint arrow, and the second must cope
    // with the outlet already being null.
    d().playVideo("/nowhere/a.mp4");
    d().playVideo("/nowhere/b.mp4");
    DrainEvents();
    EXPECT_FALSE(arrow);
    EXPECT_FALSE(d().outlets().arrowImageView);
    EXPECT_EQ(window().findChild<QWidget*>("arrowImageView"), nullptr);
    EXPECT_EQ(d().outlets().label->text().toStdString(), "/nowhere/b.mp4");
}

TEST_F(Guards, ClosingAnotherWindowChangesNothing) {
    launch();
    // Closing the description window, the preview window or no window at all must leave the player
    // and the decoder in place.
    CFilePlayer* player = d().filePlayer();
    d().windowWillClose(d().outlets().descWindow);
    d().windowWillClose(d().outlets().previewWindow);
    d().windowWillClose(nullptr);
    EXPECT_EQ(d().filePlayer(), player);
    EXPECT_NE(d().decoder(), nullptr);
}

// The step is gop × scale / rate seconds, with a scale of 0 treated as 1. For example 12 × 1001 /
// 30000 = 0.4004, while a rate of 0 or a gop of 0 gives 0.
TEST(GOPStep, OneGroupOfPicturesAtTheFilesRate) {
    struct Case {
        int gop, rate, scale;
        double step;
    };
    const Case cases[] = {
        {12, 25, 1, 0.48},
        {12, 30000, 1001, 0.4004},  // 29.97 frames a second
        {15, 24000, 1001, 0.625625},
        {12, 25, 0, 0.48},  // no scale: whole frames a second
        {12, 0, 1, 0.0},
        {0, 25, 1, 0.0},
    };
    for (const Case& c : cases) {
        SMediaFileInfo info;
        info.iGop = c.gop;
        info.iStandardRate = c.rate;
        info.iStandardScale = c.scale;
        EXPECT_NEAR(QVRAppDelegate::GOPStep(info), c.step, 1e-9)
            << c.gop << " " << c.rate << "/" << c.scale;
    }
}

}  // namespace
