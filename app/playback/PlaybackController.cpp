// Opening a video and playback control.
#include "app/playback/PlaybackController.h"

#include "FileDecoder.h"
#include "FilePlayer.h"
#include "app/FormatHMS.h"
#include "app/MyOpenGLView.h"
#include "app/ViewGeometry.h"
#include "app/ZRTexturedSlider.h"
#include "app/gif/GIFWriter.h"
#include "app/gif/Letterbox.h"
#include "platform/Panels.h"
#include "platform/SystemLog.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>

#include <algorithm>

namespace {

// The position is polled every 0.04 s, which is 25 times a second.
constexpr double kPositionInterval = 0.04;
// How long the position must rest after the player has reported the end of
// the file and played out its audio before playback counts as finished:
// long enough for the frames still queued to be shown.
constexpr double kMinSettleSeconds = 0.2;
// The settle time is clamped to this upper bound, so a very slow frame rate cannot delay the end
// indefinitely.
constexpr double kMaxSettleSeconds = 2.0;

// One frame's time in seconds: the rate is iStandardRate / iStandardScale
// frames a second; 0 without a rate.
double FrameSeconds(const SMediaFileInfo& fileInfo) {
    // Example: a rate of 30000 with a scale of 1001 gives about 0.0334 s. A missing scale counts
    // as 1.
    if (fileInfo.iStandardRate <= 0) return 0.0;
    const int scale = fileInfo.iStandardScale > 0 ? fileInfo.iStandardScale : 1;
    return static_cast<double>(scale) / fileInfo.iStandardRate;
}

bool IsPlayingOrPaused(CFilePlayer* player) {
    if (player == nullptr) return false;
    const int status = player->GetStatus();
    // Statuses 0 and 1 both count. Status 2 does not count here, even though isPlayable accepts
    // it.
    return status == 0 || status == 1;
}

}  // namespace

// PlayerEvents is the user pointer handed to the player's callback. The guarded pointer turns null
// when the controller is gone, and the generation lets events from a replaced player be dropped.
struct PlaybackController::PlayerEvents {
    QPointer<PlaybackController> controller;
    uint64_t generation = 0;
};

PlaybackController::PlaybackController(const PlaybackWidgets& widgets, QObject* parent)
    : QObject(parent), m_o(widgets) {}

PlaybackController::~PlaybackController() {
    // The timer is stopped before the media objects are released, so no poll can reach them
    // halfway through.
    m_positionTimer.invalidate();
    releaseMediaObjects();
}

void PlaybackController::startPositionTimer() {
    // The guarded pointer makes a tick that arrives after the controller is gone do nothing.
    QPointer<PlaybackController> self(this);
    // Any earlier timer is invalidated first, so repeated starts do not stack pollers.
    m_positionTimer.invalidate();
    m_positionTimer =
        platform::Timer::scheduledTimer(kPositionInterval, true, [self](const platform::Timer&) {
            if (self) self->testPlay();
        });
}

void PlaybackController::stopPositionTimer() { m_positionTimer.invalidate(); }

bool PlaybackController::isPlayingOrPaused() const {
    return IsPlayingOrPaused(m_pFilePlayer.get());
}

SFilePlayerParam PlaybackController::playerParam() const {
    const platform::NSRect bounds =
        m_o.openGLView ? ViewBounds(m_o.openGLView.data()) : platform::NSZeroRect;
    // Negative bounds are clamped to 0 before the int cast.
    const int width = static_cast<int>(std::max(0.0, bounds.size.width));
    const int height = static_cast<int>(std::max(0.0, bounds.size.height));
    SFilePlayerParam param{};
    param.bVideo = true;
    param.bAudio = true;
    param.sVideo = PackedRGB24Format(width, height);
    param.iAspectMode = AM_FIT;
    return param;
}

void PlaybackController::createMediaObjects() {
    SFilePlayerParam param = playerParam();
    m_pFilePlayer.reset(CreateFilePlayer(&param));
    // The generation rises with each player, so callbacks and deferred plays queued for an earlier
    // player can see that they are stale.
    ++m_playerGeneration;
    // Each player gets a fresh PlayerEvents; the previous one was freed in releaseMediaObjects.
    m_playerEvents = std::make_unique<PlayerEvents>();
    m_playerEvents->controller = this;
    m_playerEvents->generation = m_playerGeneration;
    if (m_pFilePlayer != nullptr)
        m_pFilePlayer->SetEventCallback(&PlaybackController::FilePlayerEvent, m_playerEvents.get());
    if (m_o.openGLView) m_o.openGLView->setPlayer(m_pFilePlayer.get());
    aDecoder.reset(CreateFileDecoder());
    // This clears the end-of-stream flag and the position tracking left from the previous player.
    playbackMoved();
}

void PlaybackController::releaseMediaObjects() {
    // A write uses the decoder to its end.
    if (m_willReleaseDecoder) m_willReleaseDecoder();
    if (m_o.openGLView) m_o.openGLView->setPlayer(nullptr);
    m_pFilePlayer.reset();
    aDecoder.reset();
    // The player's decode thread has ended: nothing calls back with it now.
    m_playerEvents.reset();
}

void PlaybackController::FilePlayerEvent(int iCode, int, void* pUser) {
    // This runs on the player's thread. The pointer and generation are copied out before posting,
    // so the queued work does not depend on PlayerEvents surviving.
    const auto* events = static_cast<const PlayerEvents*>(pUser);
    if (events == nullptr) return;
    // Only end of stream and read errors matter, and both are treated as the end of the file.
    if (iCode != FILEPLAYER_EVENT_END_OF_STREAM && iCode != FILEPLAYER_EVENT_READ_ERROR) return;
    QPointer<PlaybackController> controller = events->controller;
    const uint64_t generation = events->generation;
    platform::PerformOnMainThread(
        [controller, generation] {
            if (controller) controller->playerDidEnd(generation);
        },
        false);
}

void PlaybackController::playerDidEnd(uint64_t generation) {
    // Receiving the end only sets a flag; testPlay decides when playback actually stops.
    if (generation != m_playerGeneration) return;  // a player replaced meanwhile
    m_endOfStream = true;
}

void PlaybackController::playbackMoved() {
    m_endOfStream = false;
    // -1 is never a real position, so the first poll after a move records its own start time.
    m_lastPosition = -1.0;
    m_positionSince = std::chrono::steady_clock::now();
}

bool PlaybackController::playedToEnd(double position) {
    const auto now = std::chrono::steady_clock::now();
    // The comparison is exact, so any change in position restarts the wait.
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_positionSince = now;
    }
    if (!m_endOfStream || m_pFilePlayer == nullptr || !m_pFilePlayer->IsBufferEmpty()) return false;
    const double settle =
        std::clamp(2.0 * FrameSeconds(info), kMinSettleSeconds, kMaxSettleSeconds);
    return std::chrono::duration<double>(now - m_positionSince).count() >= settle;
}

void PlaybackController::test() {
    platform::OpenPanelRequest request;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.passedOverExtensions = QStringList{QStringLiteral("vob")};
    request.window = m_o.window.data();
    const std::optional<QStringList> paths = platform::PanelService::shared().runOpenPanel(request);
    if (!paths) return;

    // isLoaded is cleared first, so it stays false if no chosen file opens with video.
    isLoaded = false;
    for (const QString& path : *paths) {
        if (QFileInfo(path).suffix().toLower() == QStringLiteral("vob")) continue;
        // Each candidate file gets a new player and decoder.
        releaseMediaObjects();
        createMediaObjects();
        if (m_pFilePlayer == nullptr || aDecoder == nullptr) continue;
        const QByteArray name = QFile::encodeName(path);
        m_pFilePlayer->Open(name.constData(), nullptr);
        // Only the decoder's result decides whether the file is used; the player's Open result is
        // not checked.
        if (aDecoder->Open(name.constData(), nullptr) != 0) continue;
        SMediaFileInfo fileInfo;
        aDecoder->GetMediaFileInfo(&fileInfo);
        info = fileInfo;
        // A file without video moves the loop on to the next path, or on to the alert below.
        if (info.bIncludeVideo) {
            QPointer<PlaybackController> self(this);
            const uint64_t generation = m_playerGeneration;
            // Playing is deferred to a later turn of the loop. The generation check drops it if
            // another file was opened in the meantime.
            platform::PerformAfterDelay(0.0, [self, path, generation] {
                // Only for the player it was meant for.
                if (self && self->m_playerGeneration == generation) self->playVideo(path);
            });
            isLoaded = true;
            if (m_o.openGLView) {
                m_o.openGLView->setIsLoaded(true);
                m_o.openGLView->setVideoAspect(DisplayAspect(info));
            }
            return;
        }
    }
    // This point is reached only when no chosen path opened with video.
    if (m_o.slider) m_o.slider->setDoubleValue(0.0);
    m_sliderValue = 0.0;
    platform::AlertRequest alert;
    alert.text = QStringLiteral("Unknown video format, please add another video file.");
    alert.window = m_o.window.data();
    platform::PanelService::shared().runAlert(alert);
    if (m_o.openGLView) {
        m_o.openGLView->setIsLoaded(isLoaded);
        m_o.openGLView->setVideoAspect(0.0);
    }
}

void PlaybackController::playVideo(const QString& path) {
    setSliderValue(0.0);
    if (m_o.openGLView) m_o.openGLView->setIsLoaded(isLoaded);
    // The hint shows until the first video plays, and goes only once.
    if (QWidget* arrow = m_o.arrowImageView.data()) {
        arrow->hide();
        arrow->setParent(nullptr);
        arrow->deleteLater();
    }
    m_o.arrowImageView = nullptr;
    if (m_o.label) m_o.label->setText(path);
    const double duration = m_pFilePlayer != nullptr ? m_pFilePlayer->GetDuration() : 0.0;
    if (m_o.slider) {
        // The slider's range and trim span cover the whole file.
        m_o.slider->setMaxValue(duration);
        m_o.slider->setTrimLeft(0.0);
        m_o.slider->setTrimRight(duration);
    }
    platform::PerformOnMainThread([this] { play(); }, true);
}

void PlaybackController::playbackStarted() {
    playbackMoved();
    if (m_o.openGLView) m_o.openGLView->start();
    if (m_o.playButton) m_o.playButton->hide();
    if (m_o.pauseButton) m_o.pauseButton->show();
    checkButtonStatus();
}

void PlaybackController::play() {
    // Clearing the flag stops testPlay from ending playback at the right trim.
    isPlaySelection = false;
    if (m_pFilePlayer != nullptr) m_pFilePlayer->Play();
    playbackStarted();
}

void PlaybackController::playSelection() {
    isPlaySelection = true;
    const double left = m_o.slider ? m_o.slider->leftValue() : 0.0;
    if (m_pFilePlayer != nullptr) {
        m_pFilePlayer->Pause();
        // Playing a selection always starts from the left trim.
        m_pFilePlayer->Seek(left);
        m_pFilePlayer->Play();
    }
    playbackStarted();
}

void PlaybackController::pause() {
    if (m_pFilePlayer != nullptr) m_pFilePlayer->Pause();
    if (m_o.playButton) m_o.playButton->show();
    if (m_o.pauseButton) m_o.pauseButton->hide();
    checkButtonStatus();
}

void PlaybackController::stop() {
    if (m_pFilePlayer != nullptr) m_pFilePlayer->Stop(false);
    if (m_o.openGLView) m_o.openGLView->stop();
    // The rewind happens after the stop, so the next play starts from the beginning.
    if (m_pFilePlayer != nullptr) m_pFilePlayer->Seek(0.0);
    playbackMoved();
    setSliderValue(0.0);
    // The display link no longer runs: show the frame the player rewound to.
    if (m_o.openGLView) m_o.openGLView->update();
    if (m_o.playButton) m_o.playButton->show();
    if (m_o.pauseButton) m_o.pauseButton->hide();
}

void PlaybackController::volumeOn() {
    if (m_pFilePlayer != nullptr) m_pFilePlayer->SetVolume(10.0);
    if (m_o.volumeOnButton) m_o.volumeOnButton->hide();
    if (m_o.volumeOffButton) m_o.volumeOffButton->show();
}

void PlaybackController::volumeOff() {
    if (m_pFilePlayer != nullptr) m_pFilePlayer->SetVolume(-20.0);
    if (m_o.volumeOnButton) m_o.volumeOnButton->show();
    if (m_o.volumeOffButton) m_o.volumeOffButton->hide();
}

void PlaybackController::sliderVolumeChanged() {
    if (!m_o.sliderVolume) return;
    m_sliderVolumeValue = m_o.sliderVolume->value();
    // Volume set from the slider is kept in m_sliderVolumeValue as well as passed to the player.
    if (m_pFilePlayer != nullptr) m_pFilePlayer->SetVolume(m_sliderVolumeValue);
}

void PlaybackController::sliderChanged() {
    if (m_pFilePlayer == nullptr || !m_o.slider) return;
    m_pFilePlayer->Seek(m_o.slider->doubleValue());
    // A seek clears any earlier end report, so playback after seeking back is not cut short.
    playbackMoved();
}

double PlaybackController::GOPStep(const SMediaFileInfo& fileInfo) {
    // The step is one GOP rather than a fixed time. Example: a GOP of 12 at 25 fps gives 0.48 s.
    // The result is 0 without a GOP or a rate.
    if (fileInfo.iGop <= 0) return 0.0;
    return fileInfo.iGop * FrameSeconds(fileInfo);
}

void PlaybackController::prev5Seconds() {
    if (m_pFilePlayer == nullptr) return;
    const double step = GOPStep(info);
    const double p = m_pFilePlayer->GetPos();
    platform::SystemLog("%lf", p);
    // The seek is clamped at 0.
    m_pFilePlayer->Seek(p - step > 0 ? p - step : 0.0);
    playbackMoved();
    testPlay();
}

void PlaybackController::next5Seconds() {
    if (m_pFilePlayer == nullptr) return;
    const double step = GOPStep(info);
    const double p = m_pFilePlayer->GetPos();
    platform::SystemLog("%lf", p);
    const double t = p + step;
    const double duration = m_pFilePlayer->GetDuration();
    // The seek is clamped at the duration.
    m_pFilePlayer->Seek(duration > t ? t : duration);
    playbackMoved();
    testPlay();
}

void PlaybackController::setTrimLeft() {
    if (m_pFilePlayer != nullptr && m_o.slider) m_o.slider->setTrimLeft(m_pFilePlayer->GetPos());
}

void PlaybackController::setTrimRight() {
    if (m_pFilePlayer != nullptr && m_o.slider) m_o.slider->setTrimRight(m_pFilePlayer->GetPos());
}

void PlaybackController::setSliderValue(double value) {
    m_sliderValue = value;
    // While the user is dragging, the slider is left alone, but m_sliderValue still tracks the
    // player.
    if (m_o.slider && !m_o.slider->cell()->isPressed()) m_o.slider->setDoubleValue(value);
}

void PlaybackController::testPlay() {
    if (IsPlayingOrPaused(m_pFilePlayer.get())) {
        setSliderValue(m_pFilePlayer->GetPos());
        // In selection mode, reaching the right trim stops playback.
        if (isPlaySelection && m_o.slider && m_sliderValue >= m_o.slider->rightValue()) stop();
        // The duration is whole seconds: a file may end before its position
        // reaches it, and then its end-of-file report ends playback.
        const double duration = m_pFilePlayer->GetDuration();
        if (duration > 0 && m_sliderValue >= duration)
            stop();
        else if (m_pFilePlayer->GetStatus() == 0 && playedToEnd(m_sliderValue))
            stop();
    }
    // This runs even without a player, so the status and buttons still reflect the empty state.
    setPlayStatus(playStatus());
    checkButtonStatus();
}

QString PlaybackController::playStatus() const {
    double pos = 0.0, duration = 0.0;
    if (IsPlayingOrPaused(m_pFilePlayer.get())) {
        pos = m_pFilePlayer->GetPos();
        duration = m_pFilePlayer->GetDuration();
    }
    return QStringLiteral("%1/%2").arg(FormatHMS(pos), FormatHMS(duration));
}

void PlaybackController::setPlayStatus(const QString& status) {
    // The field is set only when the text changes, which avoids rewriting it on every 0.04 s tick.
    if (m_o.playStatusField && m_o.playStatusField->text() != status)
        m_o.playStatusField->setText(status);
}

bool PlaybackController::isSlidable() const { return IsPlayingOrPaused(m_pFilePlayer.get()); }

bool PlaybackController::isPlayable() const {
    if (m_pFilePlayer == nullptr || !isLoaded) return false;
    const int status = m_pFilePlayer->GetStatus();
    // Only statuses 1 and 2 allow playing, and only once a file has loaded.
    return status == 1 || status == 2;
}

bool PlaybackController::isPausable() const {
    return m_pFilePlayer != nullptr && m_pFilePlayer->GetStatus() == 0;
}

bool PlaybackController::isCreatable() const {
    if (m_pFilePlayer == nullptr || !m_o.slider || !isLoaded) return false;
    // The trims are compared as floats and must form a non-empty span starting at or after 0.
    const float left = static_cast<float>(m_o.slider->leftValue());
    const float right = static_cast<float>(m_o.slider->rightValue());
    return right > left && left >= 0;
}

void PlaybackController::checkButtonStatus() {
    const bool slidable = isSlidable();
    // These transport controls are enabled or disabled together, following isSlidable.
    for (QWidget* control :
         {static_cast<QWidget*>(m_o.slider.data()), static_cast<QWidget*>(m_o.pre5Button.data()),
          static_cast<QWidget*>(m_o.next5Button.data()),
          static_cast<QWidget*>(m_o.setBeginButton.data()),
          static_cast<QWidget*>(m_o.setEndButton.data()),
          static_cast<QWidget*>(m_o.stopButton.data())})
        if (control != nullptr) control->setEnabled(slidable);
    const bool playable = isPlayable();
    if (m_o.playButton) m_o.playButton->setEnabled(playable);
    if (m_o.playSelButton) m_o.playSelButton->setEnabled(playable);
    if (m_o.pauseButton) m_o.pauseButton->setEnabled(isPausable());
    if (m_o.createButton) m_o.createButton->setEnabled(isCreatable());
}
