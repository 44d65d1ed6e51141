// The application delegate of the GIF maker: start-up and the GIF options
// kept in the user defaults, the linked width and height, the timing-mode
// switch, opening a video and driving its playback (play, pause, stop,
// selection play, seeking, group-of-pictures steps, trim marks, volume), the
// 0.04 s position timer that moves the timeline and enables the controls,
// the GIF preview, the GIF writer (on a thread of its own) and the sharing
// road. The interface (MainWindow.h) fills in the outlets below and wires
// the controls to the actions. Main thread only, unless said otherwise.
#pragma once

#include "MediaFormat.h"
#include "platform/RunLoop.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class CFileDecoder;
class CFilePlayer;
struct GIFSnapshot;
struct GIFWriteResult;
class MyOpenGLView;
class PreviewGIFView;
class SelectBox;
class ZRTexturedSlider;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QSpinBox;
class QToolBar;
class QWidget;

class QVRAppDelegate : public QObject {
  Q_OBJECT

 public:
  explicit QVRAppDelegate(QObject* parent = nullptr);
  // Releases the player and the decoder and stops the position timer.
  ~QVRAppDelegate() override;

  // Start-up, in the order the interface runs it: initialize (once per
  // process, before any delegate), init, the interface connects the
  // outlets, awakeFromNib, the main window is shown,
  // applicationDidFinishLaunching.
  static void initialize();
  // Starts the media library and the position timer; answers the delegate.
  QVRAppDelegate* init();
  void awakeFromNib();
  void applicationDidFinishLaunching();
  // Enables the toolbar items aimed at the video view unless a layer is
  // being edited.
  void validateToolbarItems();
  // Closing the main window releases the media objects and ends the
  // program on the next pass of the main loop; other windows change nothing.
  void windowWillClose(QWidget* closingWindow);

  // The linked GIF size.
  void linkRelativeToggle(QObject* sender = nullptr);
  void updateLinkToggle();
  void optionWidthChanged(QObject* sender = nullptr);
  void optionHeightChanged(QObject* sender = nullptr);
  void updateWidthAndHeight();

  // The timing mode: frame count and delay (index not 0) or frame rate.
  void selectBoxChanged(SelectBox* sender);
  void refreshGIFOptions(QObject* sender = nullptr);

  // Opening a video and playback.
  void test(QObject* sender = nullptr);
  void playVideo(const QString& path);
  void play(QObject* sender = nullptr);
  void pause(QObject* sender = nullptr);
  void stop(QObject* sender = nullptr);
  void playSelection(QObject* sender = nullptr);
  void volumeOn(QObject* sender = nullptr);
  void volumeOff(QObject* sender = nullptr);
  void sliderVolumeChanged(QObject* sender = nullptr);
  void sliderChanged(QObject* sender = nullptr);
  void prev5Seconds(QObject* sender = nullptr);
  void next5Seconds(QObject* sender = nullptr);
  void setTrimLeft(QObject* sender = nullptr);
  void setTrimRight(QObject* sender = nullptr);
  // The position timer's handler.
  void testPlay(QObject* sender = nullptr);
  // "position/duration" as hours:minutes:seconds; zeros unless playing or
  // paused.
  QString playStatus() const;
  // Shows the text in the position field.
  void setPlayStatus(const QString& status);
  void checkButtonStatus();
  bool isPlayable() const;
  bool isPausable() const;
  bool isSlidable() const;
  bool isCreatable() const;

  // The GIF preview: the sheet over the main window, and a repeating timer
  // whose every tick shows the next frame of the GIF's plan in the pane, at
  // the pane's size, one every frame delay.
  void createGIF(QObject* sender = nullptr);
  // (Re)starts the preview timer with the current options; nothing runs
  // while a GIF is being written, or when the options give no frame.
  void previewGIF(QObject* sender = nullptr);
  void notiUpdateGIF(const platform::Timer& timer);
  void cancelGIF(QObject* sender = nullptr);
  // Pops up the menu of the sender (a button with a menu).
  void popUpButtonContextMenu(QObject* sender = nullptr);

  // Saving: the save panel, then the writer.
  void saveGIF(QObject* sender = nullptr);
  // Starts writing the GIF to the path on a thread of its own, from a
  // snapshot of the options, marks, layers and view geometry taken now. A
  // write still running is stopped first and waited for. When it ends (on
  // the main thread): a save closes the sheet, hides the cover and reveals
  // the file; a share goes on with shareWrittenGIF; a failure shows the
  // "Warning" alert with the reason and reveals nothing.
  void doSaveGIF(const QString& path);
  // One GIF frame from a decoded frame, with the current layers and the
  // video view's geometry.
  QImage imageWithEffects(const QImage& image, double width, double height);
  // Diagnostic: a 48 x 48 test GIF from 10,000 frames read from 10 s on,
  // written to ~/Pictures/1/test.gif. Runs on the main thread.
  void dump(QObject* sender = nullptr);

  // Sharing.
  void shareGIF(QObject* sender = nullptr);
  void addDescAndSend(QObject* sender = nullptr);
  void cancelAddDesc(QObject* sender = nullptr);
  // A temporary GIF of 5,242,880 bytes or more is offered for saving
  // elsewhere (doSaveImageAs); a smaller one is prepared as the post
  // (doShareImage).
  void shareWrittenGIF(const QString& path);
  void doShareImage(const QString& path);
  void doSaveImageAs(const QString& path);
  // The reply of the upload of a prepared post: a JSON object whose "id"
  // (a URL-safe token) names the uploaded GIF.
  void connectionDidReceiveResponse(const QString& response);
  void connectionDidReceiveData(const QByteArray& data);
  void connectionDidFailWithError(const QString& error);
  void connectionDidFinishLoading();

  // Whoever uploads a prepared post (the temporary GIF and the post text)
  // and later hands its reply to the connection handlers. Answers whether an
  // upload was started. Without one (this desktop has none), a prepared post
  // can never be sent and the cover is hidden at once.
  using PostUpload = std::function<bool(const QString& gifPath, const QString& postText)>;
  void setPostUpload(PostUpload upload) { m_postUpload = std::move(upload); }

  // The service of a share control's tag.
  static QString SharingServiceNameForTag(int64_t tag);
  // A new temporary GIF name for a share started at the time: the temporary
  // folder, "yyyy-MM-dd HH:mm:ss" and ".gif", with " 2", " 3" ... before
  // ".gif" when that name is taken. The name is reserved by creating an
  // empty file under it; empty when no file can be created there.
  static QString TemporaryGIFPath(const QDateTime& now);
  // The user default holding the address the share links start with.
  static QString ShareLinkBaseKey() { return QStringLiteral("postvaneShareLinkBase"); }

  // The text layer's style: the font panel (which also prepares the colour
  // panel for the text colour), the colour panel for the background colour,
  // and the choices they send back, applied to helpTextField.
  void orderFrontFontPanel(QObject* sender = nullptr);
  void orderBackgroundColorPanel(QObject* sender = nullptr);
  void changeFont(const QFont& font);
  void changeColor(const QColor& color);
  void changeBackgroundColor(const QColor& color);
  // The about window, the web site and the help page.
  void showAbout(QObject* sender = nullptr);
  void showWebsite(QObject* sender = nullptr);
  void showLoopsmithHelp(QObject* sender = nullptr);
  static QString WebsiteAddress();
  static QString HelpAddress();
  // The simple player: choose a file (its path goes into label), then run
  // the player on the path in label. qbplay does not return: the player
  // takes over the main thread and ends the program when it quits.
  void qbplaybrowse(QObject* sender = nullptr);
  [[noreturn]] void qbplay(QObject* sender = nullptr);

  // What the writer would be given now.
  GIFSnapshot takeGIFSnapshot() const;
  bool isWritingGIF() const { return static_cast<bool>(m_write); }
  // The temporary GIF of the last share.
  const QString& sharePath() const { return m_sharePath; }

  // Properties.
  double sliderValue() const { return m_sliderValue; }
  // Keeps the position and shows it on the timeline (unless the user is
  // dragging its knob).
  void setSliderValue(double value);
  double sliderVolumeValue() const { return m_sliderVolumeValue; }
  void setSliderVolumeValue(double value) { m_sliderVolumeValue = value; }
  int64_t postTag() const { return m_postTag; }
  void setPostTag(int64_t tag) { m_postTag = tag; }
  const platform::Timer& GIFTimer() const { return m_GIFTimer; }
  void setGIFTimer(const platform::Timer& timer) { m_GIFTimer = timer; }
  const QString& postGIFDesc() const { return m_postGIFDesc; }
  void setPostGIFDesc(const QString& desc) { m_postGIFDesc = desc; }
  const QImage& postGIFImage() const { return m_postGIFImage; }
  void setPostGIFImage(const QImage& image) { m_postGIFImage = image; }

  // The media objects and what is known of the opened file.
  CFilePlayer* filePlayer() const { return m_pFilePlayer; }
  CFileDecoder* decoder() const { return aDecoder; }
  const SMediaFileInfo& mediaInfo() const { return info; }
  bool loaded() const { return isLoaded; }
  bool playingSelection() const { return isPlaySelection; }
  const platform::Timer& positionTimer() const { return m_positionTimer; }

  // The step of the group-of-pictures buttons for a file, in seconds: one
  // group of iGop frames at the file's frame rate; 0 without a rate.
  static double GOPStep(const SMediaFileInfo& info);

  // The player's event callback. Runs on the player's decode thread and
  // hands the event to the main thread, where an event of a player that has
  // been replaced meanwhile is ignored.
  static void FilePlayerEvent(int iCode, int iParam, void* pUser);
  // The user value the current player calls back with; null without a
  // player.
  void* playerEventUser() const { return m_playerEvents.get(); }
  // The current player has reported the end of its file (or a read error)
  // since playback last started or moved.
  bool endOfStreamReached() const { return m_endOfStream; }

  // Outlets, connected by the interface.
  QPointer<QWidget> window;
  QPointer<QWidget> composerWindow;
  QPointer<MyOpenGLView> openGLView;
  QPointer<QLabel> label;
  QPointer<ZRTexturedSlider> slider;
  QPointer<QSlider> sliderVolume;
  QPointer<QAbstractButton> playButton;
  QPointer<QAbstractButton> pauseButton;
  QPointer<QAbstractButton> stopButton;
  QPointer<QAbstractButton> volumeOnButton;
  QPointer<QAbstractButton> volumeOffButton;
  QPointer<QAbstractButton> pre5Button;
  QPointer<QAbstractButton> next5Button;
  QPointer<QAbstractButton> setBeginButton;
  QPointer<QAbstractButton> setEndButton;
  QPointer<QAbstractButton> createButton;
  QPointer<QAbstractButton> playSelButton;
  QPointer<QToolBar> toolbar;
  QPointer<QLabel> playStatusField;
  QPointer<QSlider> sliderFramerate;
  QPointer<QSpinBox> frameCountField;
  QPointer<QSpinBox> frameDelayField;
  QPointer<QLineEdit> widthTextField;
  QPointer<QLineEdit> heightTextField;
  QPointer<QAbstractButton> linkRelativeButton;
  QPointer<QComboBox> loopsPopUp;
  QPointer<QWidget> previewWindow;
  QPointer<PreviewGIFView> GIFImageView;
  QPointer<QWidget> loadingView;
  QPointer<QLabel> loadingLabel;
  QPointer<QAbstractButton> saveButton;
  QPointer<QWidget> shareView;
  QPointer<QWidget> descWindow;
  QPointer<QPlainTextEdit> descTextView;
  QPointer<QLineEdit> helpTextField;
  QPointer<QWidget> aboutWindow;
  QPointer<QWidget> arrowImageView;

  // The count of the next GIF frame, shared by the preview and the writer.
  int64_t GIFCount = 0;

 private:
  struct PlayerEvents;
  struct WriteJob;

  // The creation record of a player for the video view's current bounds.
  SFilePlayerParam playerParam() const;
  // New player (given to the video view, reporting its events here) and
  // decoder; either may be null when the media library refuses.
  void createMediaObjects();
  // Release, close and delete the player and the decoder.
  void releaseMediaObjects();
  void playerDidEnd(uint64_t generation);
  // Playback started or moved: the end of the file lies ahead again.
  void playbackMoved();
  // Playback started: playbackMoved, the video view runs and Pause takes
  // Play's place.
  void playbackStarted();
  // The file was played to its end: the player reported the end and has
  // nothing left to present.
  bool playedToEnd(double position);
  // Stops a running write and waits for it; its report is then ignored.
  void stopWriting();
  void writeDidFinish(uint64_t generation, const GIFWriteResult& result);
  void finishWrite(const GIFWriteResult& result, int64_t tag, const QString& reserved);
  QWidget* alertWindow() const;
  void showWarning(const QString& text);
  void hideCover();

  CFilePlayer* m_pFilePlayer = nullptr;
  CFileDecoder* aDecoder = nullptr;
  SMediaFileInfo info;
  bool isLoaded = false;
  bool isPlaySelection = false;

  double m_sliderValue = 0.0;
  double m_sliderVolumeValue = 0.0;
  int64_t m_postTag = -1;
  platform::Timer m_GIFTimer;
  QString m_postGIFDesc;
  QImage m_postGIFImage;

  platform::Timer m_positionTimer;
  std::unique_ptr<PlayerEvents> m_playerEvents;
  uint64_t m_playerGeneration = 0;
  bool m_endOfStream = false;
  double m_lastPosition = -1.0;
  std::chrono::steady_clock::time_point m_positionSince;
  bool m_terminating = false;

  std::unique_ptr<WriteJob> m_write;
  uint64_t m_writeGeneration = 0;
  QString m_sharePath;
  PostUpload m_postUpload;
};
