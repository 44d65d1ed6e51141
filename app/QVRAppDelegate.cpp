// The application delegate: start-up, and every action handed to its part.
#include "app/QVRAppDelegate.h"

#include "MediaLibrary.h"
#include "app/GIFSnapshotSource.h"
#include "app/MyOpenGLView.h"
#include "app/gif/GIFCompose.h"
#include "app/gif/GIFSnapshot.h"
#include "app/gif/GIFWriter.h"
#include "app/options/GIFOptionControls.h"
#include "app/playback/PlaybackController.h"
#include "app/preview/GIFPreview.h"
#include "app/save/GIFSaveJob.h"
#include "app/save/TemporaryGIF.h"
#include "app/share/ShareFlow.h"
#include "platform/RunLoop.h"
#include "platform/Sharing.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QToolBar>
#include <QWidget>

namespace {

// Each part's few widgets, referred to in the outlets, which the interface
// fills in later.
PlaybackWidgets PlaybackWidgetsOf(QVRAppDelegateOutlets& o) {
    // The designators must follow the member order of PlaybackWidgets, or the code does not
    // compile. This is the only builder that takes the outlets by non-const reference.
    return {.window = o.window,
            .openGLView = o.openGLView,
            .label = o.label,
            .arrowImageView = o.arrowImageView,
            .slider = o.slider,
            .sliderVolume = o.sliderVolume,
            .playButton = o.playButton,
            .pauseButton = o.pauseButton,
            .stopButton = o.stopButton,
            .volumeOnButton = o.volumeOnButton,
            .volumeOffButton = o.volumeOffButton,
            .pre5Button = o.pre5Button,
            .next5Button = o.next5Button,
            .setBeginButton = o.setBeginButton,
            .setEndButton = o.setEndButton,
            .createButton = o.createButton,
            .playSelButton = o.playSelButton,
            .playStatusField = o.playStatusField};
}
// The preview and save sets each embed these, and takeGIFSnapshot builds them afresh, so all three
// read the same slider and video view.
SnapshotWidgets SnapshotWidgetsOf(const QVRAppDelegateOutlets& o) {
    return {.slider = o.slider, .openGLView = o.openGLView};
}
PreviewWidgets PreviewWidgetsOf(const QVRAppDelegateOutlets& o) {
    return {.composerWindow = o.composerWindow,
            .previewWindow = o.previewWindow,
            .GIFImageView = o.GIFImageView,
            .snapshot = SnapshotWidgetsOf(o)};
}
// SaveWidgets and ShareWidgets take the same alerts object from the outlets.
SaveWidgets SaveWidgetsOf(const QVRAppDelegateOutlets& o) {
    return {.alerts = o.alerts(), .snapshot = SnapshotWidgetsOf(o)};
}
ShareWidgets ShareWidgetsOf(const QVRAppDelegateOutlets& o) {
    return {.descWindow = o.descWindow, .descTextView = o.descTextView, .alerts = o.alerts()};
}
OptionWidgets OptionWidgetsOf(const QVRAppDelegateOutlets& o) {
    return {.sliderFramerate = o.sliderFramerate,
            .frameCountField = o.frameCountField,
            .frameDelayField = o.frameDelayField,
            .widthTextField = o.widthTextField,
            .heightTextField = o.heightTextField,
            .linkRelativeButton = o.linkRelativeButton};
}

}  // namespace

// Members are built in the order the header declares them: m_outlets (still empty) first, then
// each part from the ones before it. Preview uses playback, save uses playback and preview, and
// share uses save and preview. Moving a declaration above one it depends on would dereference an
// empty pointer.
QVRAppDelegate::QVRAppDelegate(QObject* parent)
    : QObject(parent),
      m_playback(std::make_unique<PlaybackController>(PlaybackWidgetsOf(m_outlets))),
      m_preview(std::make_unique<GIFPreview>(PreviewWidgetsOf(m_outlets), *m_playback)),
      m_save(std::make_unique<GIFSaveJob>(SaveWidgetsOf(m_outlets), *m_playback, *m_preview)),
      m_share(std::make_unique<ShareFlow>(ShareWidgetsOf(m_outlets), *m_save, *m_preview)) {
    // The callbacks below capture these raw pointers rather than the unique_ptrs.
    GIFSaveJob* save = m_save.get();
    ShareFlow* share = m_share.get();
    GIFPreview* preview = m_preview.get();
    PlaybackController* playback = m_playback.get();
    // A write uses the decoder to its end, and has it to itself meanwhile.
    m_playback->setWillReleaseDecoder([save] { save->stop(); });
    // The preview asks the save job whether a write is running and starts nothing while one is.
    m_preview->setDecoderBusy([save] { return save->isRunning(); });
    // When a save starts, the share's post tag becomes -1; doSaveGIF reads the current tag and
    // passes it to the write.
    m_save->setWillSave([share] { share->setPostTag(-1); });
    // A finished share write goes back to the share flow, which then either prepares a post or
    // offers to save elsewhere, depending on the file's size.
    m_save->setShareWritten([share](const QString& path) { share->shareWrittenGIF(path); });
    // Built in the body, after the other parts, because its callbacks use playback and preview:
    // one asks whether playback is playing or paused, the other restarts the preview.
    m_options = std::make_unique<GIFOptionControls>(
        OptionWidgetsOf(m_outlets), [playback] { return playback->isPlayingOrPaused(); },
        [preview] { preview->previewGIF(); });
}

QVRAppDelegate::~QVRAppDelegate() {
    // The timers stop first so no tick reaches a part that is being released.
    m_playback->stopPositionTimer();
    m_preview->stopTimer();
    // The write ends before the decoder it reads goes with the player; the
    // player's release still reaches the save job, so the job goes after it.
    m_save->stop();
    m_playback.reset();
    // Share goes before save because it was built on save, and preview goes last because save and
    // share were both built on it.
    m_share.reset();
    m_save.reset();
    m_preview.reset();
}

// Start-up.

void QVRAppDelegate::initialize() {
    // Each option key gets its default here. The 0.75 of "hwscale" matches 180 / 240 for the
    // default size. The method is static, so no delegate is needed.
    QVariantMap defaults;
    defaults.insert(QStringLiteral("framerate"), 5);
    defaults.insert(QStringLiteral("framecount"), 40);
    defaults.insert(QStringLiteral("delay"), 20);
    defaults.insert(QStringLiteral("width"), 240);
    defaults.insert(QStringLiteral("height"), 180);
    defaults.insert(QStringLiteral("hwscale"), 0.75f);
    defaults.insert(QStringLiteral("custom"), 1);
    defaults.insert(QStringLiteral("loops"), 0);
    defaults.insert(QStringLiteral("quality"), 1);
    defaults.insert(QStringLiteral("relative"), true);
    // The default address for share links comes from ShareFlow.
    defaults.insert(ShareFlow::ShareLinkBaseKey(), ShareFlow::DefaultShareLinkBase());
    platform::UserDefaults::standardUserDefaults().registerDefaults(defaults);
}

QVRAppDelegate* QVRAppDelegate::init() {
    InitMediaLibrary();
    InitGIFWriter();
    // The volume slider starts at 0.0. The method returns this so the call can be chained.
    m_playback->startPositionTimer();
    m_playback->setSliderVolumeValue(0.0);
    return this;
}

void QVRAppDelegate::awakeFromNib() {
    // The media objects are created before the button states are computed at the end. With sharing
    // services the share view shows and the save button hides, otherwise the reverse; an
    // unconnected outlet is skipped.
    m_playback->createMediaObjects();
    HideCover(m_outlets.alerts());
    const bool sharing = platform::SharingServicesAvailable();
    if (m_outlets.saveButton) m_outlets.saveButton->setVisible(!sharing);
    if (m_outlets.shareView) m_outlets.shareView->setVisible(sharing);
    checkButtonStatus();
    updateLinkToggle();
}

void QVRAppDelegate::applicationDidFinishLaunching() {
    // The video view is cleared before the toolbar items are checked against it.
    if (m_outlets.openGLView) m_outlets.openGLView->clear();
    validateToolbarItems();
}

void QVRAppDelegate::validateToolbarItems() {
    if (!m_outlets.toolbar) return;
    MyOpenGLView* view = m_outlets.openGLView.data();
    // Only actions whose "targetsVideoView" property is true are touched. Without a video view
    // each of them is disabled, and without a toolbar nothing happens.
    for (QAction* item : m_outlets.toolbar->actions())
        if (item->property("targetsVideoView").toBool())
            item->setEnabled(view != nullptr && view->validateToolbarItem(item));
}

void QVRAppDelegate::windowWillClose(QWidget* closingWindow) {
    // A null window, any window other than the main one, or a second call after m_terminating is
    // set returns at once, so the teardown runs only once.
    if (closingWindow == nullptr || closingWindow != m_outlets.window.data() || m_terminating)
        return;
    m_terminating = true;
    // The player's threads and audio end before the program does.
    m_preview->stopTimer();
    if (m_outlets.openGLView) m_outlets.openGLView->stop();
    m_playback->releaseMediaObjects();
    // The exit is deferred by a zero delay so the close in progress finishes before the main loop
    // ends with code 0.
    platform::PerformAfterDelay(0.0, [] { QCoreApplication::exit(0); });
}

// The GIF options.

void QVRAppDelegate::linkRelativeToggle(QObject*) { m_options->linkRelativeToggle(); }
void QVRAppDelegate::updateLinkToggle() { m_options->updateLinkToggle(); }
void QVRAppDelegate::optionWidthChanged(QObject* sender) { m_options->optionWidthChanged(sender); }
void QVRAppDelegate::optionHeightChanged(QObject* sender) {
    m_options->optionHeightChanged(sender);
}
void QVRAppDelegate::updateWidthAndHeight() { m_options->updateWidthAndHeight(); }
void QVRAppDelegate::selectBoxChanged(SelectBox* sender) { m_options->selectBoxChanged(sender); }
// Same as previewGIF with no sender: the preview restarts with the current options.
void QVRAppDelegate::refreshGIFOptions(QObject*) { previewGIF(); }

// Opening a video and playback.

void QVRAppDelegate::test(QObject*) { m_playback->test(); }
void QVRAppDelegate::playVideo(const QString& path) { m_playback->playVideo(path); }
void QVRAppDelegate::play(QObject*) { m_playback->play(); }
void QVRAppDelegate::pause(QObject*) { m_playback->pause(); }
void QVRAppDelegate::stop(QObject*) { m_playback->stop(); }
void QVRAppDelegate::playSelection(QObject*) { m_playback->playSelection(); }
void QVRAppDelegate::volumeOn(QObject*) { m_playback->volumeOn(); }
void QVRAppDelegate::volumeOff(QObject*) { m_playback->volumeOff(); }
void QVRAppDelegate::sliderVolumeChanged(QObject*) { m_playback->sliderVolumeChanged(); }
void QVRAppDelegate::sliderChanged(QObject*) { m_playback->sliderChanged(); }
void QVRAppDelegate::prev5Seconds(QObject*) { m_playback->prev5Seconds(); }
void QVRAppDelegate::next5Seconds(QObject*) { m_playback->next5Seconds(); }
void QVRAppDelegate::setTrimLeft(QObject*) { m_playback->setTrimLeft(); }
void QVRAppDelegate::setTrimRight(QObject*) { m_playback->setTrimRight(); }
void QVRAppDelegate::testPlay(QObject*) { m_playback->testPlay(); }
QString QVRAppDelegate::playStatus() const { return m_playback->playStatus(); }
void QVRAppDelegate::setPlayStatus(const QString& status) { m_playback->setPlayStatus(status); }
void QVRAppDelegate::checkButtonStatus() { m_playback->checkButtonStatus(); }
bool QVRAppDelegate::isPlayable() const { return m_playback->isPlayable(); }
bool QVRAppDelegate::isPausable() const { return m_playback->isPausable(); }
bool QVRAppDelegate::isSlidable() const { return m_playback->isSlidable(); }
bool QVRAppDelegate::isCreatable() const { return m_playback->isCreatable(); }
// These static forwarders call PlaybackController's statics and need no delegate.
double QVRAppDelegate::GOPStep(const SMediaFileInfo& info) {
    return PlaybackController::GOPStep(info);
}
void QVRAppDelegate::FilePlayerEvent(int iCode, int iParam, void* pUser) {
    PlaybackController::FilePlayerEvent(iCode, iParam, pUser);
}
void* QVRAppDelegate::playerEventUser() const { return m_playback->playerEventUser(); }
bool QVRAppDelegate::endOfStreamReached() const { return m_playback->endOfStreamReached(); }
double QVRAppDelegate::sliderValue() const { return m_playback->sliderValue(); }
void QVRAppDelegate::setSliderValue(double value) { m_playback->setSliderValue(value); }
double QVRAppDelegate::sliderVolumeValue() const { return m_playback->sliderVolumeValue(); }
void QVRAppDelegate::setSliderVolumeValue(double value) { m_playback->setSliderVolumeValue(value); }
CFilePlayer* QVRAppDelegate::filePlayer() const { return m_playback->filePlayer(); }
CFileDecoder* QVRAppDelegate::decoder() const { return m_playback->decoder(); }
const SMediaFileInfo& QVRAppDelegate::mediaInfo() const { return m_playback->mediaInfo(); }
bool QVRAppDelegate::loaded() const { return m_playback->loaded(); }
bool QVRAppDelegate::playingSelection() const { return m_playback->playingSelection(); }
const platform::Timer& QVRAppDelegate::positionTimer() const { return m_playback->positionTimer(); }

// The preview.

void QVRAppDelegate::createGIF(QObject*) { m_preview->createGIF(); }
void QVRAppDelegate::previewGIF(QObject*) { m_preview->previewGIF(); }
void QVRAppDelegate::notiUpdateGIF(const platform::Timer& timer) {
    m_preview->notiUpdateGIF(timer);
}
void QVRAppDelegate::cancelGIF(QObject*) { m_preview->cancelGIF(); }
void QVRAppDelegate::popUpButtonContextMenu(QObject* sender) {
    m_preview->popUpButtonContextMenu(sender);
}
const platform::Timer& QVRAppDelegate::GIFTimer() const { return m_preview->GIFTimer(); }
void QVRAppDelegate::setGIFTimer(const platform::Timer& timer) { m_preview->setGIFTimer(timer); }
int64_t QVRAppDelegate::GIFCount() const { return m_preview->GIFCount(); }

// Writing.

void QVRAppDelegate::saveGIF(QObject*) { m_save->saveGIF(); }
// The share flow's current post tag and its reservation for this path are read now and handed to
// the write along with the path.
void QVRAppDelegate::doSaveGIF(const QString& path) {
    m_save->doSaveGIF(path, m_share->postTag(), m_share->reservationFor(path));
}
// A new snapshot is taken on each call, so each frame uses the layers and view geometry of that
// moment.
QImage QVRAppDelegate::imageWithEffects(const QImage& image, double width, double height) {
    return ImageWithEffects(image, width, height, takeGIFSnapshot());
}
void QVRAppDelegate::dump(QObject*) { m_save->dump(); }
// The widget set is rebuilt from the outlets on each call, so a snapshot always reads the outlets
// connected at that time.
GIFSnapshot QVRAppDelegate::takeGIFSnapshot() const {
    return TakeGIFSnapshot(SnapshotWidgetsOf(m_outlets));
}
// True while the save job's write runs; the preview checks the same condition before starting.
bool QVRAppDelegate::isWritingGIF() const { return m_save->isRunning(); }

// Sharing.

void QVRAppDelegate::shareGIF(QObject* sender) { m_share->shareGIF(sender); }
void QVRAppDelegate::addDescAndSend(QObject*) { m_share->addDescAndSend(); }
void QVRAppDelegate::cancelAddDesc(QObject*) { m_share->cancelAddDesc(); }
void QVRAppDelegate::shareWrittenGIF(const QString& path) { m_share->shareWrittenGIF(path); }
void QVRAppDelegate::doShareImage(const QString& path) { m_share->doShareImage(path); }
void QVRAppDelegate::doSaveImageAs(const QString& path) { m_share->doSaveImageAs(path); }
void QVRAppDelegate::connectionDidReceiveResponse(const QString& response) {
    m_share->connectionDidReceiveResponse(response);
}
void QVRAppDelegate::connectionDidReceiveData(const QByteArray& data) {
    m_share->connectionDidReceiveData(data);
}
void QVRAppDelegate::connectionDidFailWithError(const QString& error) {
    m_share->connectionDidFailWithError(error);
}
void QVRAppDelegate::connectionDidFinishLoading() { m_share->connectionDidFinishLoading(); }
// The upload function is moved into the share flow, which keeps it.
void QVRAppDelegate::setPostUpload(PostUpload upload) { m_share->setPostUpload(std::move(upload)); }
QString QVRAppDelegate::SharingServiceNameForTag(int64_t tag) {
    return ShareFlow::SharingServiceNameForTag(tag);
}
// The :: prefix calls the free TemporaryGIFPath; without it the name would resolve to this static
// member, which would then call itself.
QString QVRAppDelegate::TemporaryGIFPath(const QDateTime& now) { return ::TemporaryGIFPath(now); }
QString QVRAppDelegate::ShareLinkBaseKey() { return ShareFlow::ShareLinkBaseKey(); }
const QString& QVRAppDelegate::sharePath() const { return m_share->sharePath(); }
int64_t QVRAppDelegate::postTag() const { return m_share->postTag(); }
void QVRAppDelegate::setPostTag(int64_t tag) { m_share->setPostTag(tag); }
const QString& QVRAppDelegate::postGIFDesc() const { return m_share->postGIFDesc(); }
void QVRAppDelegate::setPostGIFDesc(const QString& desc) { m_share->setPostGIFDesc(desc); }
const QImage& QVRAppDelegate::postGIFImage() const { return m_share->postGIFImage(); }
void QVRAppDelegate::setPostGIFImage(const QImage& image) { m_share->setPostGIFImage(image); }
