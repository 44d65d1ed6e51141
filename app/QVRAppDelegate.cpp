// The application delegate: start-up, the GIF options, opening and playback,
// the GIF preview, writing and sharing.
#include "app/QVRAppDelegate.h"

#include "FileDecoder.h"
#include "FilePlayer.h"
#include "MediaLibrary.h"
#include "app/FormatHMS.h"
#include "app/LayerView.h"
#include "app/MyOpenGLView.h"
#include "app/PreviewGIFView.h"
#include "app/SelectBox.h"
#include "app/ViewGeometry.h"
#include "app/ZRTexturedSlider.h"
#include "app/gif/GIFCompose.h"
#include "app/gif/GIFFramePlan.h"
#include "app/gif/GIFSnapshot.h"
#include "app/gif/GIFWriter.h"
#include "platform/Dates.h"
#include "platform/Images.h"
#include "platform/Json.h"
#include "platform/Panels.h"
#include "platform/Sharing.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <wand/MagickWand.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using platform::UserDefaults;

namespace {

const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kRelative = QStringLiteral("relative");
const QString kDefaultShareLinkBase = QStringLiteral("http://www.postvane.com");

constexpr double kPositionInterval = 0.04;
// How long the position must rest after the player has reported the end of
// the file and played out its audio before playback counts as finished:
// long enough for the frames still queued to be shown.
constexpr double kMinSettleSeconds = 0.2;
constexpr double kMaxSettleSeconds = 2.0;

UserDefaults& Defaults() { return UserDefaults::standardUserDefaults(); }

// The integer at the start of the sender's text, or of the fallback's when
// the sender is no text field; 0 when it holds no number.
int64_t FieldInteger(QObject* sender, const QLineEdit* fallback) {
  const QLineEdit* field = qobject_cast<QLineEdit*>(sender);
  if (field == nullptr) field = fallback;
  return field != nullptr ? platform::IntegerValue(QVariant(field->text())) : 0;
}

// Truncation towards zero of a value that may not fit.
int64_t TruncatedSize(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The chosen path of a save panel for a GIF file, or nothing when cancelled.
std::optional<QString> RunGIFSavePanel(const QString& title, QWidget* window) {
  platform::SavePanelRequest request;
  request.title = title;
  request.prompt = QStringLiteral("OK");
  request.allowedFileTypes = QStringList{QStringLiteral("gif")};
  request.window = window;
  return platform::PanelService::shared().runSavePanel(request);
}

// One frame's time in seconds: the rate is iStandardRate / iStandardScale
// frames a second; 0 without a rate.
double FrameSeconds(const SMediaFileInfo& fileInfo) {
  if (fileInfo.iStandardRate <= 0) return 0.0;
  const int scale = fileInfo.iStandardScale > 0 ? fileInfo.iStandardScale : 1;
  return static_cast<double>(scale) / fileInfo.iStandardRate;
}

bool IsPlayingOrPaused(CFilePlayer* player) {
  if (player == nullptr) return false;
  const int status = player->GetStatus();
  return status == 0 || status == 1;
}

}  // namespace

struct QVRAppDelegate::PlayerEvents {
  QPointer<QVRAppDelegate> delegate;
  uint64_t generation = 0;
};

// One GIF write on its thread. The control outlives the thread: the job is
// dropped only after the thread has been joined.
struct QVRAppDelegate::WriteJob {
  uint64_t generation = 0;
  int64_t tag = -1;  // postTag when the write started
  QString reserved;  // a share's temporary name, reserved empty
  GIFWriteControl control;
  std::thread thread;
};

QVRAppDelegate::QVRAppDelegate(QObject* parent) : QObject(parent) {}

QVRAppDelegate::~QVRAppDelegate() {
  m_positionTimer.invalidate();
  m_GIFTimer.invalidate();
  releaseMediaObjects();
}

// Start-up.

void QVRAppDelegate::initialize() {
  QVariantMap defaults;
  defaults.insert(QStringLiteral("framerate"), 5);
  defaults.insert(QStringLiteral("framecount"), 40);
  defaults.insert(QStringLiteral("delay"), 20);
  defaults.insert(kWidth, 240);
  defaults.insert(kHeight, 180);
  defaults.insert(QStringLiteral("hwscale"), 0.75f);
  defaults.insert(QStringLiteral("custom"), 1);
  defaults.insert(QStringLiteral("loops"), 0);
  defaults.insert(QStringLiteral("quality"), 1);
  defaults.insert(kRelative, true);
  defaults.insert(ShareLinkBaseKey(), kDefaultShareLinkBase);
  Defaults().registerDefaults(defaults);
}

QVRAppDelegate* QVRAppDelegate::init() {
  InitMediaLibrary();
  InitGIFWriter();
  QPointer<QVRAppDelegate> self(this);
  m_positionTimer.invalidate();
  m_positionTimer = platform::Timer::scheduledTimer(kPositionInterval, true, [self](const platform::Timer&) {
    if (self) self->testPlay();
  });
  m_sliderVolumeValue = 0.0;
  return this;
}

void QVRAppDelegate::awakeFromNib() {
  createMediaObjects();
  if (loadingView) loadingView->hide();
  const bool sharing = platform::SharingServicesAvailable();
  if (saveButton) saveButton->setVisible(!sharing);
  if (shareView) shareView->setVisible(sharing);
  checkButtonStatus();
  updateLinkToggle();
}

void QVRAppDelegate::applicationDidFinishLaunching() {
  if (openGLView) openGLView->clear();
  validateToolbarItems();
}

void QVRAppDelegate::validateToolbarItems() {
  if (!toolbar) return;
  for (QAction* item : toolbar->actions())
    if (item->property("targetsVideoView").toBool())
      item->setEnabled(openGLView != nullptr && openGLView->validateToolbarItem(item));
}

void QVRAppDelegate::windowWillClose(QWidget* closingWindow) {
  if (closingWindow == nullptr || closingWindow != window.data() || m_terminating) return;
  m_terminating = true;
  // The player's threads and audio end before the program does.
  m_GIFTimer.invalidate();
  if (openGLView) openGLView->stop();
  releaseMediaObjects();
  platform::PerformAfterDelay(0.0, [] { QCoreApplication::exit(0); });
}

// Media objects.

SFilePlayerParam QVRAppDelegate::playerParam() const {
  const platform::NSRect bounds = openGLView ? ViewBounds(openGLView.data()) : platform::NSZeroRect;
  const int width = static_cast<int>(std::max(0.0, bounds.size.width));
  const int height = static_cast<int>(std::max(0.0, bounds.size.height));
  SFilePlayerParam param{};
  param.bVideo = true;
  param.bAudio = true;
  param.sVideo = PackedRGB24Format(width, height);
  param.iAspectMode = AM_FIT;
  return param;
}

void QVRAppDelegate::createMediaObjects() {
  SFilePlayerParam param = playerParam();
  m_pFilePlayer = CreateFilePlayer(&param);
  ++m_playerGeneration;
  m_playerEvents = std::make_unique<PlayerEvents>();
  m_playerEvents->delegate = this;
  m_playerEvents->generation = m_playerGeneration;
  if (m_pFilePlayer != nullptr) m_pFilePlayer->SetEventCallback(&QVRAppDelegate::FilePlayerEvent, m_playerEvents.get());
  if (openGLView) openGLView->setPlayer(m_pFilePlayer);
  aDecoder = CreateFileDecoder();
  playbackMoved();
}

void QVRAppDelegate::releaseMediaObjects() {
  // A write uses the decoder to its end.
  stopWriting();
  if (openGLView) openGLView->setPlayer(nullptr);
  if (m_pFilePlayer != nullptr) m_pFilePlayer->Release();
  if (aDecoder != nullptr) aDecoder->Close();
  delete aDecoder;
  aDecoder = nullptr;
  delete m_pFilePlayer;
  m_pFilePlayer = nullptr;
  // The player's decode thread has ended: nothing calls back with it now.
  m_playerEvents.reset();
}

void QVRAppDelegate::FilePlayerEvent(int iCode, int, void* pUser) {
  const auto* events = static_cast<const PlayerEvents*>(pUser);
  if (events == nullptr) return;
  if (iCode != FILEPLAYER_EVENT_END_OF_STREAM && iCode != FILEPLAYER_EVENT_READ_ERROR) return;
  QPointer<QVRAppDelegate> delegate = events->delegate;
  const uint64_t generation = events->generation;
  platform::PerformOnMainThread(
      [delegate, generation] {
        if (delegate) delegate->playerDidEnd(generation);
      },
      false);
}

void QVRAppDelegate::playerDidEnd(uint64_t generation) {
  if (generation != m_playerGeneration) return;  // a player replaced meanwhile
  m_endOfStream = true;
}

void QVRAppDelegate::playbackMoved() {
  m_endOfStream = false;
  m_lastPosition = -1.0;
  m_positionSince = std::chrono::steady_clock::now();
}

bool QVRAppDelegate::playedToEnd(double position) {
  const auto now = std::chrono::steady_clock::now();
  if (position != m_lastPosition) {
    m_lastPosition = position;
    m_positionSince = now;
  }
  if (!m_endOfStream || m_pFilePlayer == nullptr || !m_pFilePlayer->IsBufferEmpty()) return false;
  const double settle = std::clamp(2.0 * FrameSeconds(info), kMinSettleSeconds, kMaxSettleSeconds);
  return std::chrono::duration<double>(now - m_positionSince).count() >= settle;
}

// The linked size.

void QVRAppDelegate::updateLinkToggle() {
  if (!linkRelativeButton) return;
  const bool relative = Defaults().boolForKey(kRelative);
  const QImage image = platform::ImageNamed(relative ? QStringLiteral("link_break.png") : QStringLiteral("text_link.png"));
  linkRelativeButton->setIcon(QIcon(QPixmap::fromImage(image)));
  linkRelativeButton->setChecked(relative);
}

void QVRAppDelegate::linkRelativeToggle(QObject*) {
  Defaults().setBoolForKey(!Defaults().boolForKey(kRelative), kRelative);
  updateLinkToggle();
}

void QVRAppDelegate::optionWidthChanged(QObject* sender) {
  const int64_t w = FieldInteger(sender, widthTextField.data());
  UserDefaults& defaults = Defaults();
  if (defaults.boolForKey(kRelative) && defaults.integerForKey(kHeight) > 0) {
    const float ratio = defaults.floatForKey(kWidth) / defaults.floatForKey(kHeight);
    // Without a stored width there is no ratio to keep.
    if (ratio > 0 && std::isfinite(ratio)) defaults.setIntegerForKey(TruncatedSize(w / ratio), kHeight);
  }
  defaults.setIntegerForKey(w, kWidth);
  updateWidthAndHeight();
}

void QVRAppDelegate::optionHeightChanged(QObject* sender) {
  const int64_t h = FieldInteger(sender, heightTextField.data());
  UserDefaults& defaults = Defaults();
  if (defaults.boolForKey(kRelative) && defaults.integerForKey(kHeight) > 0) {
    const float width = static_cast<float>(h) * (defaults.floatForKey(kWidth) / defaults.floatForKey(kHeight));
    defaults.setIntegerForKey(TruncatedSize(width), kWidth);
  }
  defaults.setIntegerForKey(h, kHeight);
  updateWidthAndHeight();
}

void QVRAppDelegate::updateWidthAndHeight() {
  const UserDefaults& defaults = Defaults();
  if (widthTextField)
    widthTextField->setText(QString::asprintf("%d", static_cast<int>(defaults.integerForKey(kWidth))));
  if (heightTextField)
    heightTextField->setText(QString::asprintf("%d", static_cast<int>(defaults.integerForKey(kHeight))));
}

// The timing mode.

void QVRAppDelegate::selectBoxChanged(SelectBox* sender) {
  const int64_t index = sender != nullptr ? sender->index() : Defaults().integerForKey(QStringLiteral("custom"));
  const bool frameCount = index != 0;
  if (frameCountField) frameCountField->setEnabled(frameCount);
  if (frameDelayField) frameDelayField->setEnabled(frameCount);
  if (sliderFramerate) sliderFramerate->setEnabled(!frameCount);
  if (IsPlayingOrPaused(m_pFilePlayer)) refreshGIFOptions(sender);
}

void QVRAppDelegate::refreshGIFOptions(QObject* sender) { previewGIF(sender); }

// Opening a video.

void QVRAppDelegate::test(QObject*) {
  platform::OpenPanelRequest request;
  request.canChooseFiles = true;
  request.canChooseDirectories = false;
  request.allowsMultipleSelection = false;
  request.passedOverExtensions = QStringList{QStringLiteral("vob")};
  request.window = window.data();
  const std::optional<QStringList> paths = platform::PanelService::shared().runOpenPanel(request);
  if (!paths) return;

  isLoaded = false;
  for (const QString& path : *paths) {
    if (QFileInfo(path).suffix().toLower() == QStringLiteral("vob")) continue;
    releaseMediaObjects();
    createMediaObjects();
    if (m_pFilePlayer == nullptr || aDecoder == nullptr) continue;
    const QByteArray name = QFile::encodeName(path);
    m_pFilePlayer->Open(name.constData(), nullptr);
    if (aDecoder->Open(name.constData(), nullptr) != 0) continue;
    SMediaFileInfo fileInfo;
    aDecoder->GetMediaFileInfo(&fileInfo);
    info = fileInfo;
    if (info.bIncludeVideo) {
      QPointer<QVRAppDelegate> self(this);
      const uint64_t generation = m_playerGeneration;
      platform::PerformAfterDelay(0.0, [self, path, generation] {
        // Only for the player it was meant for.
        if (self && self->m_playerGeneration == generation) self->playVideo(path);
      });
      isLoaded = true;
      if (openGLView) openGLView->setIsLoaded(true);
      return;
    }
  }
  if (slider) slider->setDoubleValue(0.0);
  m_sliderValue = 0.0;
  platform::AlertRequest alert;
  alert.text = QStringLiteral("Unknown video format, please add another video file.");
  alert.window = window.data();
  platform::PanelService::shared().runAlert(alert);
  if (openGLView) openGLView->setIsLoaded(isLoaded);
}

void QVRAppDelegate::playVideo(const QString& path) {
  setSliderValue(0.0);
  if (openGLView) openGLView->setIsLoaded(isLoaded);
  // The hint shows until the first video plays, and goes only once.
  if (QWidget* arrow = arrowImageView.data()) {
    arrow->hide();
    arrow->setParent(nullptr);
    arrow->deleteLater();
  }
  arrowImageView = nullptr;
  if (label) label->setText(path);
  const double duration = m_pFilePlayer != nullptr ? m_pFilePlayer->GetDuration() : 0.0;
  if (slider) {
    slider->setMaxValue(duration);
    slider->setTrimLeft(0.0);
    slider->setTrimRight(duration);
  }
  platform::PerformOnMainThread([this] { play(); }, true);
}

// Playback.

void QVRAppDelegate::playbackStarted() {
  playbackMoved();
  if (openGLView) openGLView->start();
  if (playButton) playButton->hide();
  if (pauseButton) pauseButton->show();
  checkButtonStatus();
}

void QVRAppDelegate::play(QObject*) {
  isPlaySelection = false;
  if (m_pFilePlayer != nullptr) m_pFilePlayer->Play();
  playbackStarted();
}

void QVRAppDelegate::playSelection(QObject*) {
  isPlaySelection = true;
  const double left = slider ? slider->leftValue() : 0.0;
  if (m_pFilePlayer != nullptr) {
    m_pFilePlayer->Pause();
    m_pFilePlayer->Seek(left);
    m_pFilePlayer->Play();
  }
  playbackStarted();
}

void QVRAppDelegate::pause(QObject*) {
  if (m_pFilePlayer != nullptr) m_pFilePlayer->Pause();
  if (playButton) playButton->show();
  if (pauseButton) pauseButton->hide();
  checkButtonStatus();
}

void QVRAppDelegate::stop(QObject*) {
  if (m_pFilePlayer != nullptr) m_pFilePlayer->Stop(false);
  if (openGLView) openGLView->stop();
  if (m_pFilePlayer != nullptr) m_pFilePlayer->Seek(0.0);
  playbackMoved();
  setSliderValue(0.0);
  // The display link no longer runs: show the frame the player rewound to.
  if (openGLView) openGLView->update();
  if (playButton) playButton->show();
  if (pauseButton) pauseButton->hide();
}

void QVRAppDelegate::volumeOn(QObject*) {
  if (m_pFilePlayer != nullptr) m_pFilePlayer->SetVolume(10.0);
  if (volumeOnButton) volumeOnButton->hide();
  if (volumeOffButton) volumeOffButton->show();
}

void QVRAppDelegate::volumeOff(QObject*) {
  if (m_pFilePlayer != nullptr) m_pFilePlayer->SetVolume(-20.0);
  if (volumeOnButton) volumeOnButton->show();
  if (volumeOffButton) volumeOffButton->hide();
}

void QVRAppDelegate::sliderVolumeChanged(QObject*) {
  if (!sliderVolume) return;
  m_sliderVolumeValue = sliderVolume->value();
  if (m_pFilePlayer != nullptr) m_pFilePlayer->SetVolume(m_sliderVolumeValue);
}

void QVRAppDelegate::sliderChanged(QObject*) {
  if (m_pFilePlayer == nullptr || !slider) return;
  m_pFilePlayer->Seek(slider->doubleValue());
  playbackMoved();
}

double QVRAppDelegate::GOPStep(const SMediaFileInfo& fileInfo) {
  if (fileInfo.iGop <= 0) return 0.0;
  return fileInfo.iGop * FrameSeconds(fileInfo);
}

void QVRAppDelegate::prev5Seconds(QObject*) {
  if (m_pFilePlayer == nullptr) return;
  const double step = GOPStep(info);
  const double p = m_pFilePlayer->GetPos();
  platform::SystemLog("%lf", p);
  m_pFilePlayer->Seek(p - step > 0 ? p - step : 0.0);
  playbackMoved();
  testPlay();
}

void QVRAppDelegate::next5Seconds(QObject*) {
  if (m_pFilePlayer == nullptr) return;
  const double step = GOPStep(info);
  const double p = m_pFilePlayer->GetPos();
  platform::SystemLog("%lf", p);
  const double t = p + step;
  const double duration = m_pFilePlayer->GetDuration();
  m_pFilePlayer->Seek(duration > t ? t : duration);
  playbackMoved();
  testPlay();
}

void QVRAppDelegate::setTrimLeft(QObject*) {
  if (m_pFilePlayer != nullptr && slider) slider->setTrimLeft(m_pFilePlayer->GetPos());
}

void QVRAppDelegate::setTrimRight(QObject*) {
  if (m_pFilePlayer != nullptr && slider) slider->setTrimRight(m_pFilePlayer->GetPos());
}

void QVRAppDelegate::setSliderValue(double value) {
  m_sliderValue = value;
  if (slider && !slider->cell()->isPressed()) slider->setDoubleValue(value);
}

void QVRAppDelegate::testPlay(QObject*) {
  if (IsPlayingOrPaused(m_pFilePlayer)) {
    setSliderValue(m_pFilePlayer->GetPos());
    if (isPlaySelection && slider && m_sliderValue >= slider->rightValue()) stop();
    // The duration is whole seconds: a file may end before its position
    // reaches it, and then its end-of-file report ends playback.
    const double duration = m_pFilePlayer->GetDuration();
    if (duration > 0 && m_sliderValue >= duration)
      stop();
    else if (m_pFilePlayer->GetStatus() == 0 && playedToEnd(m_sliderValue))
      stop();
  }
  setPlayStatus(playStatus());
  checkButtonStatus();
}

QString QVRAppDelegate::playStatus() const {
  double pos = 0.0, duration = 0.0;
  if (IsPlayingOrPaused(m_pFilePlayer)) {
    pos = m_pFilePlayer->GetPos();
    duration = m_pFilePlayer->GetDuration();
  }
  return QStringLiteral("%1/%2").arg(FormatHMS(pos), FormatHMS(duration));
}

void QVRAppDelegate::setPlayStatus(const QString& status) {
  if (playStatusField && playStatusField->text() != status) playStatusField->setText(status);
}

bool QVRAppDelegate::isSlidable() const { return IsPlayingOrPaused(m_pFilePlayer); }

bool QVRAppDelegate::isPlayable() const {
  if (m_pFilePlayer == nullptr || !isLoaded) return false;
  const int status = m_pFilePlayer->GetStatus();
  return status == 1 || status == 2;
}

bool QVRAppDelegate::isPausable() const { return m_pFilePlayer != nullptr && m_pFilePlayer->GetStatus() == 0; }

bool QVRAppDelegate::isCreatable() const {
  if (m_pFilePlayer == nullptr || !slider || !isLoaded) return false;
  const float left = static_cast<float>(slider->leftValue());
  const float right = static_cast<float>(slider->rightValue());
  return right > left && left >= 0;
}

void QVRAppDelegate::checkButtonStatus() {
  const bool slidable = isSlidable();
  for (QWidget* control : {static_cast<QWidget*>(slider.data()), static_cast<QWidget*>(pre5Button.data()),
                           static_cast<QWidget*>(next5Button.data()), static_cast<QWidget*>(setBeginButton.data()),
                           static_cast<QWidget*>(setEndButton.data()), static_cast<QWidget*>(stopButton.data())})
    if (control != nullptr) control->setEnabled(slidable);
  const bool playable = isPlayable();
  if (playButton) playButton->setEnabled(playable);
  if (playSelButton) playSelButton->setEnabled(playable);
  if (pauseButton) pauseButton->setEnabled(isPausable());
  if (createButton) createButton->setEnabled(isCreatable());
}

// The GIF preview, writing and sharing.

namespace {

const QString kSavingText = QStringLiteral("Saving ..");
const QString kSharingText = QStringLiteral("Sharing ..");
const QString kShareLinkPath = QStringLiteral("/index.php/upload/gif/");

// An upload's "id" as it may stand in a link: letters, digits, '-' and '_'
// (a whole number counts as its digits); empty for anything else.
QString ShareIdToken(const QVariant& id) {
  QString text;
  switch (id.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      text = id.toString();
      break;
    case QMetaType::Double: {
      const double v = id.toDouble();
      if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        text = QString::number(static_cast<qint64>(v));
      break;
    }
    default:
      break;
  }
  static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  return token.match(text).hasMatch() ? text : QString();
}

// Copies the file over the destination, which is replaced whole (or left as
// it was when anything fails). False with the reason.
bool CopyFileReplacing(const QString& source, const QString& destination, QString* error) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Could not read \"%1\": %2").arg(source, in.errorString());
    return false;
  }
  AtomicFile out(destination);
  if (!out.open(error)) return false;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const qint64 n = in.read(chunk.data(), static_cast<qint64>(chunk.size()));
    if (n < 0) {
      *error = QStringLiteral("Could not read \"%1\": %2").arg(source, in.errorString());
      return false;
    }
    if (n == 0) break;
    if (std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out.file()) != static_cast<size_t>(n)) {
      *error = QStringLiteral("Could not write \"%1\".").arg(destination);
      return false;
    }
  }
  return out.commit(error);
}

// Drops a reserved temporary name that never received a GIF.
void RemoveReservation(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo file(path);
  if (file.isFile() && !file.isSymLink() && file.size() == 0) QFile::remove(path);
}

}  // namespace

QWidget* QVRAppDelegate::alertWindow() const {
  if (previewWindow && previewWindow->isVisible()) return previewWindow.data();
  return window.data();
}

void QVRAppDelegate::showWarning(const QString& text) {
  platform::AlertRequest alert;
  alert.text = text;
  alert.window = alertWindow();
  platform::PanelService::shared().runAlert(alert);
}

void QVRAppDelegate::hideCover() {
  if (loadingView) loadingView->hide();
}

GIFSnapshot QVRAppDelegate::takeGIFSnapshot() const {
  GIFSnapshot snapshot;
  snapshot.options = GIFOptionsFromDefaults(Defaults());
  if (slider) {
    snapshot.leftValue = slider->leftValue();
    snapshot.rightValue = slider->rightValue();
  }
  MyOpenGLView* view = MyOpenGLView::sharedMyOpenGLView();
  if (view == nullptr) view = openGLView.data();
  if (view != nullptr) {
    snapshot.viewFrame = view->frame();
    snapshot.viewBounds = view->bounds();
    for (LayerView* layerView : view->layers()) {
      if (layerView == nullptr) continue;
      const std::shared_ptr<LayerObject>& model = layerView->layerObj();
      if (!model) continue;
      snapshot.layers.push_back(GIFLayerFromControlDict(model->type(), model->isEditing(), model->controlDict()));
    }
  }
  return snapshot;
}

// The preview.

void QVRAppDelegate::createGIF(QObject*) {
  if (m_pFilePlayer != nullptr && m_pFilePlayer->GetStatus() == 0) pause();
  platform::BeginSheet(previewWindow.data(), composerWindow.data());
  previewGIF();
}

void QVRAppDelegate::previewGIF(QObject*) {
  // The writer has the decoder to itself until it ends.
  if (m_write) return;
  const GIFSnapshot snapshot = takeGIFSnapshot();
  const GIFFramePlan plan = MakeGIFFramePlan(snapshot.options, snapshot.leftValue, snapshot.rightValue);
  if (snapshot.options.custom == 0)
    platform::SystemLog("previewGIF:%d,%f", static_cast<int>(std::clamp<int64_t>(plan.count, 0, INT32_MAX)),
                        plan.step);
  m_GIFTimer.invalidate();
  m_GIFTimer = platform::Timer();
  GIFCount = 0;
  if (!plan.isValid()) {
    platform::SystemLog("previewGIF: %s", plan.error.toUtf8().constData());
    return;
  }
  QVariantMap information;
  information.insert(QStringLiteral("leftValue"), plan.left);
  information.insert(QStringLiteral("rightValue"), snapshot.rightValue);
  information.insert(QStringLiteral("count"), static_cast<qlonglong>(plan.count));
  information.insert(QStringLiteral("delay"), plan.interval);
  information.insert(QStringLiteral("step"), plan.step);
  QPointer<QVRAppDelegate> self(this);
  m_GIFTimer = platform::Timer::scheduledTimer(
      plan.interval, true,
      [self](const platform::Timer& timer) {
        if (self) self->notiUpdateGIF(timer);
      },
      information);
}

void QVRAppDelegate::notiUpdateGIF(const platform::Timer& timer) {
  if (m_write || aDecoder == nullptr || !GIFImageView) return;
  const QVariantMap& information = timer.userInfo();
  const double left = information.value(QStringLiteral("leftValue")).toDouble();
  const int64_t count = information.value(QStringLiteral("count")).toLongLong();
  const double step = information.value(QStringLiteral("step")).toDouble();
  if (count < 1 || !std::isfinite(left) || !std::isfinite(step)) return;
  // Frames 0 .. count - 1, as the GIF holds them, then frame 0 again.
  if (GIFCount < 0 || GIFCount >= count) GIFCount = 0;
  const platform::NSRect bounds = ViewBounds(GIFImageView.data());
  const int width = static_cast<int>(TruncatedSize(bounds.size.width));
  const int height = static_cast<int>(TruncatedSize(bounds.size.height));
  if (width >= 1 && height >= 1) {
    std::vector<uint8_t> buffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Same time as the writer's frame; a frame that cannot be read leaves
    // the last picture shown.
    if (ReadVideoFrameAt(*aDecoder, left + static_cast<double>(GIFCount) * step, width, height, buffer.data())) {
      GIFImageView->setImage(platform::ImageCopiedFromRGB24Buffer(buffer.data(), width, height));
      GIFImageView->update();
    }
  }
  ++GIFCount;
}

void QVRAppDelegate::cancelGIF(QObject*) {
  m_GIFTimer.invalidate();
  m_GIFTimer = platform::Timer();
  platform::EndSheet(previewWindow.data());
}

void QVRAppDelegate::popUpButtonContextMenu(QObject* sender) {
  QMenu* menu = nullptr;
  if (auto* button = qobject_cast<QPushButton*>(sender))
    menu = button->menu();
  else if (auto* tool = qobject_cast<QToolButton*>(sender))
    menu = tool->menu();
  if (menu == nullptr) return;
  // At the pointer, kept inside the sheet.
  QPoint at = QCursor::pos();
  if (QWidget* sheet = previewWindow.data(); sheet != nullptr && sheet->isVisible()) {
    const QRect area(sheet->mapToGlobal(QPoint(0, 0)), sheet->size());
    if (!area.contains(at)) at = area.center();
  }
  menu->popup(at);
}

// Writing.

void QVRAppDelegate::saveGIF(QObject*) {
  const std::optional<QString> path = RunGIFSavePanel(QStringLiteral("Choose a name for GIF"), alertWindow());
  if (!path) return;
  m_GIFTimer.invalidate();
  m_GIFTimer = platform::Timer();
  if (loadingLabel) loadingLabel->setText(kSavingText);
  m_postTag = -1;
  doSaveGIF(*path);
}

void QVRAppDelegate::doSaveGIF(const QString& path) {
  if (path.isEmpty()) return;
  stopWriting();
  // The preview never reads frames while the writer runs.
  m_GIFTimer.invalidate();
  m_GIFTimer = platform::Timer();
  const QString reserved = path == m_sharePath && m_postTag >= 0 ? path : QString();
  if (aDecoder == nullptr || !isLoaded) {
    RemoveReservation(reserved);
    showWarning(QStringLiteral("There is no video to make a GIF of."));
    return;
  }
  GIFSnapshot snapshot = takeGIFSnapshot();
  if (loadingView) {
    loadingView->show();
    loadingView->raise();
  }
  GIFCount = 0;

  auto job = std::make_unique<WriteJob>();
  job->generation = ++m_writeGeneration;
  job->tag = m_postTag;
  job->reserved = reserved;
  const uint64_t generation = job->generation;
  QPointer<QVRAppDelegate> self(this);
  // Runs on the writer's encoding thread: the count moves on the main one.
  job->control.progress = [self, generation](int64_t done, int64_t) {
    platform::PerformOnMainThread(
        [self, generation, done] {
          if (self && self->m_write && self->m_write->generation == generation) self->GIFCount = done;
        },
        false);
  };
  CFileDecoder* decoder = aDecoder;
  GIFWriteControl* control = &job->control;
  job->thread = std::thread([decoder, snapshot = std::move(snapshot), path, control, self, generation] {
    const GIFWriteResult result = WriteGIF(*decoder, snapshot, path, control);
    platform::PerformOnMainThread(
        [self, generation, result] {
          if (self) self->writeDidFinish(generation, result);
        },
        false);
  });
  m_write = std::move(job);
}

void QVRAppDelegate::stopWriting() {
  if (!m_write) return;
  m_write->control.requestStop();
  if (m_write->thread.joinable()) m_write->thread.join();
  RemoveReservation(m_write->reserved);
  // Its report, still queued, no longer finds its write.
  m_write.reset();
  hideCover();
}

void QVRAppDelegate::writeDidFinish(uint64_t generation, const GIFWriteResult& result) {
  if (!m_write || m_write->generation != generation) return;
  if (m_write->thread.joinable()) m_write->thread.join();
  const int64_t tag = m_write->tag;
  const QString reserved = m_write->reserved;
  m_write.reset();
  finishWrite(result, tag, reserved);
}

void QVRAppDelegate::finishWrite(const GIFWriteResult& result, int64_t tag, const QString& reserved) {
  if (result.failedReads > 0)
    platform::SystemLog("%lld of %lld GIF frames could not be read and repeat the frame before them",
                        static_cast<long long>(result.failedReads), static_cast<long long>(result.plan.count));
  if (!result.ok()) {
    RemoveReservation(reserved);
    hideCover();
    showWarning(result.message.isEmpty() ? QStringLiteral("The GIF could not be written.") : result.message);
    return;
  }
  GIFCount = result.frames;
  if (tag < 0) {
    platform::EndSheet(previewWindow.data());
    hideCover();
    platform::Workspace::shared().selectFile(result.path);
    return;
  }
  shareWrittenGIF(result.path);
}

QImage QVRAppDelegate::imageWithEffects(const QImage& image, double width, double height) {
  return ImageWithEffects(image, width, height, takeGIFSnapshot());
}

void QVRAppDelegate::dump(QObject*) {
  if (aDecoder == nullptr || m_write) return;
  constexpr int kSide = 48;
  SVideoFormat format = PackedRGB24Format(kSide, kSide);
  aDecoder->SetOutputFormat(&format, nullptr, AM_STRETCH);
  aDecoder->Seek(10.0);

  GIFImageList list(kSide, kSide);
  MagickWand* wand = list.wand();
  if (wand == nullptr) return;
  if (MagickSetOption(wand, "delay", "10") == MagickFalse) platform::SystemLog("SetOption %.0f 0", 10.0);
  if (MagickSetImageDispose(wand, PreviousDispose) == MagickFalse) platform::SystemLog("SetDispose Previous 0");
  MagickClearException(wand);

  const QString folder = QDir::homePath() + QStringLiteral("/Pictures/1");
  // A read that fails leaves the picture before it (black at first).
  std::vector<uint8_t> buffer(static_cast<size_t>(kSide) * kSide * 3, 0);
  for (int i = 0; i < 10000; ++i) {
    SFrameInfo frameInfo{};
    frameInfo.sVideo.enumColorFormat = -1;
    frameInfo.sAudio.enumSampleFormat = -1;
    aDecoder->ReadFrame(buffer.data(), nullptr, &frameInfo);
    platform::SystemLog("%s", QFile::encodeName(folder + QStringLiteral("/%1.png").arg(i)).constData());
    if (i % 100 != 0) continue;
    const QImage image = platform::ImageFromRGB24Buffer(buffer.data(), kSide, kSide);
    QString error;
    if (list.addPNG(EncodeGIFFramePNG(image, GIFEncoding::Palette), 10, 2, &error))
      platform::SystemLog("+ d %d n %d %d,OK", 10, 2, i);
    else
      platform::SystemLog("%s", error.toUtf8().constData());
  }
  const QString path = folder + QStringLiteral("/test.gif");
  AtomicFile file(path);
  QString error;
  if (!file.open(&error) || !list.write(file.file(), &error) || !file.commit(&error)) {
    platform::SystemLog("%s", error.toUtf8().constData());
    return;
  }
  platform::SystemLog("w > %s", QFile::encodeName(path).constData());
}

// Sharing.

QString QVRAppDelegate::SharingServiceNameForTag(int64_t tag) {
  switch (tag) {
    case 0: return QStringLiteral("com.apple.share.Messages.compose");
    case 1: return QStringLiteral("com.apple.share.Facebook.post");
    case 2: return QStringLiteral("com.apple.share.Twitter.post");
    case 3: return QStringLiteral("com.apple.share.SinaWeibo.post");
    default: return QStringLiteral("com.apple.share.Mail.compose");
  }
}

QString QVRAppDelegate::TemporaryGIFPath(const QDateTime& now) {
  const QString base =
      platform::TemporaryDirectory() + platform::StringFromDate(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  for (int n = 1; n <= 9999; ++n) {
    const QString path = n == 1 ? base + QStringLiteral(".gif") : base + QStringLiteral(" %1.gif").arg(n);
    QFile file(path);
    // Created here and now, so no other share (of this program or another)
    // can have it; never through a link someone left there.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      file.close();
      return path;
    }
    const QFileInfo taken(path);
    if (!taken.exists() && !taken.isSymLink()) break;  // the folder takes no file
  }
  return QString();
}

void QVRAppDelegate::shareGIF(QObject* sender) {
  bool ok = false;
  const int64_t tag = sender != nullptr ? sender->property("tag").toLongLong(&ok) : 0;
  m_postTag = ok ? tag : 0;
  if (descTextView) descTextView->setPlainText(QStringLiteral("From Postvane"));
  platform::MakeKeyAndOrderFront(descWindow.data());
}

void QVRAppDelegate::cancelAddDesc(QObject*) {
  if (descWindow) descWindow->hide();
}

void QVRAppDelegate::addDescAndSend(QObject*) {
  if (descWindow) descWindow->hide();
  const QString description = descTextView ? descTextView->toPlainText() : QString();
  if (description.isEmpty()) return;
  m_GIFTimer.invalidate();
  m_GIFTimer = platform::Timer();
  if (loadingLabel) loadingLabel->setText(kSavingText);
  m_postGIFDesc = description;
  const QString path = TemporaryGIFPath(QDateTime::currentDateTime());
  if (path.isEmpty()) {
    showWarning(QStringLiteral("Could not create a temporary file for the GIF in \"%1\".")
                    .arg(platform::TemporaryDirectory()));
    return;
  }
  platform::SystemLog("%s", QFile::encodeName(path).constData());
  m_sharePath = path;
  doSaveGIF(path);
}

void QVRAppDelegate::shareWrittenGIF(const QString& path) {
  if (GIFIsTooLargeToShare(QFileInfo(path).size()))
    doSaveImageAs(path);
  else
    doShareImage(path);
}

void QVRAppDelegate::doSaveImageAs(const QString& path) {
  platform::AlertRequest alert;
  alert.text = QStringLiteral("Can not share file large than 5 MB. Save it at local disk?");
  alert.buttons = QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")};
  alert.window = alertWindow();
  if (platform::PanelService::shared().runAlert(alert) != 0) {
    hideCover();
    return;
  }
  const std::optional<QString> destination = RunGIFSavePanel(QStringLiteral("Save GIF"), alertWindow());
  if (!destination) {
    hideCover();
    return;
  }
  platform::SystemLog("%s,%s", QFile::encodeName(*destination).constData(), QFile::encodeName(path).constData());
  // The save panel has asked about replacing an existing file.
  QString error;
  const bool copied = CopyFileReplacing(path, *destination, &error);
  hideCover();
  if (!copied) {
    showWarning(error);
    return;
  }
  platform::Workspace::shared().selectFile(*destination);
}

void QVRAppDelegate::doShareImage(const QString& path) {
  const QString text = QStringLiteral("%1,%2,%3.")
                           .arg(m_postGIFDesc, platform::DateDescription(QDateTime::currentDateTime()),
                                QString::number(m_postTag));
  m_postGIFImage = QImage(path, "GIF");
  m_postGIFDesc = text;
  if (loadingLabel) loadingLabel->setText(kSharingText);
  // The post goes out with the reply of its upload; without an upload it
  // never can.
  if (!m_postUpload || !m_postUpload(path, text)) hideCover();
}

void QVRAppDelegate::connectionDidReceiveResponse(const QString& response) {
  platform::SystemLog("%s", response.toUtf8().constData());
}

void QVRAppDelegate::connectionDidReceiveData(const QByteArray& data) {
  hideCover();
  if (data.isEmpty()) return;
  const QVariant reply = platform::JSONObjectWithData(data);
  if (m_postGIFImage.isNull() || reply.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap object = reply.toMap();
  if (!object.contains(QStringLiteral("id"))) return;
  const QString id = ShareIdToken(object.value(QStringLiteral("id")));
  if (id.isEmpty()) {
    platform::SystemLog("The upload's reply names no GIF that can be linked to");
    return;
  }
  QString base = Defaults().objectForKey(ShareLinkBaseKey()).toString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QString message = m_postGIFDesc + QLatin1Char(' ') + base + kShareLinkPath + id;
  if (!platform::SharingServicesAvailable()) return;
  const std::shared_ptr<platform::SharingService> service =
      platform::SharingServiceNamed(SharingServiceNameForTag(m_postTag));
  if (!service) {
    platform::SystemLog("No sharing service %s", SharingServiceNameForTag(m_postTag).toUtf8().constData());
    return;
  }
  service->performWithItems(QVariantList{message, QVariant::fromValue(m_postGIFImage)});
}

void QVRAppDelegate::connectionDidFailWithError(const QString& error) {
  platform::SystemLog("%s", error.toUtf8().constData());
  // The post will not go out.
  hideCover();
}

void QVRAppDelegate::connectionDidFinishLoading() { platform::SystemLog("%s", "connectionDidFinishLoading"); }
