// The application delegate of the GIF maker: the start-up (user defaults,
// media library, the parts below) and one method per action of the
// interface, each handed to the part that does it:
// - PlaybackController: the player and the GIF decoder, opening a video,
//   playback, the trim marks and the position timer;
// - GIFPreview: the preview sheet and its timer;
// - GIFSaveJob: the save panel and the GIF write on its own thread;
// - ShareFlow: the description, the temporary GIF and the post;
// - GIFOptionControls: the linked size and the timing-mode switch;
// and the text style panels and the remaining small actions
// (QVRAppDelegateActions.cpp). The interface (MainWindow.h) connects the
// outlets and wires the controls to the actions. Main thread only.
#pragma once

#include "MediaFormat.h"
#include "app/QVRAppDelegateOutlets.h"
#include "platform/RunLoop.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CFileDecoder;
class CFilePlayer;
class GIFOptionControls;
class GIFPreview;
class GIFSaveJob;
class PlaybackController;
class SelectBox;
class ShareFlow;
struct GIFSnapshot;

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

    // Whoever uploads a prepared post (see ShareFlow).
    using PostUpload = std::function<bool(const QString& gifPath, const QString& postText)>;
    void setPostUpload(PostUpload upload);

    // The service of a share control's tag.
    static QString SharingServiceNameForTag(int64_t tag);
    // A new temporary GIF name for a share started at the time: the temporary
    // folder, "yyyy-MM-dd HH:mm:ss" and ".gif", with " 2", " 3" ... before
    // ".gif" when that name is taken. The name is reserved by creating an
    // empty file under it; empty when no file can be created there.
    static QString TemporaryGIFPath(const QDateTime& now);
    // The user default holding the address the share links start with.
    static QString ShareLinkBaseKey();

    // The text layer's style: the font panel (which also prepares the colour
    // panel for the text colour), the colour panel for the background colour,
    // and the choices they send back, applied to helpTextField.
    void orderFrontFontPanel(QObject* sender = nullptr);
    void orderBackgroundColorPanel(QObject* sender = nullptr);
    void changeFont(const QFont& font);
    void changeColor(const QColor& color);
    void changeBackgroundColor(const QColor& color);
    // The about window, the web site and the help page (where no browser can
    // open a page, an alert gives its address).
    void showAbout(QObject* sender = nullptr);
    void showWebsite(QObject* sender = nullptr);
    void showLoopsmithHelp(QObject* sender = nullptr);
    static QString WebsiteAddress();
    static QString HelpAddress();
    // The simple player: choose a file (its path goes into label), then run
    // the player on the path in label. Once it runs, qbplay does not return:
    // the player takes over the main thread and ends the program when it
    // quits. While label names no file (nothing chosen yet, or a file that
    // is gone) the "Warning" alert says so and nothing else happens.
    void qbplaybrowse(QObject* sender = nullptr);
    void qbplay(QObject* sender = nullptr);

    // What the writer would be given now.
    GIFSnapshot takeGIFSnapshot() const;
    bool isWritingGIF() const;
    // The temporary GIF of the last share.
    const QString& sharePath() const;

    // Properties.
    double sliderValue() const;
    // Keeps the position and shows it on the timeline (unless the user is
    // dragging its knob).
    void setSliderValue(double value);
    double sliderVolumeValue() const;
    void setSliderVolumeValue(double value);
    int64_t postTag() const;
    void setPostTag(int64_t tag);
    const platform::Timer& GIFTimer() const;
    void setGIFTimer(const platform::Timer& timer);
    const QString& postGIFDesc() const;
    void setPostGIFDesc(const QString& desc);
    const QImage& postGIFImage() const;
    void setPostGIFImage(const QImage& image);
    // The count of the next GIF frame, shared by the preview and the writer.
    int64_t GIFCount() const;

    // The media objects and what is known of the opened file.
    CFilePlayer* filePlayer() const;
    CFileDecoder* decoder() const;
    const SMediaFileInfo& mediaInfo() const;
    bool loaded() const;
    bool playingSelection() const;
    const platform::Timer& positionTimer() const;

    // The step of the group-of-pictures buttons for a file, in seconds: one
    // group of iGop frames at the file's frame rate; 0 without a rate.
    static double GOPStep(const SMediaFileInfo& info);

    // The player's event callback. Runs on the player's decode thread and
    // hands the event to the main thread, where an event of a player that has
    // been replaced meanwhile is ignored.
    static void FilePlayerEvent(int iCode, int iParam, void* pUser);
    // The user value the current player calls back with; null without a
    // player.
    void* playerEventUser() const;
    // The current player has reported the end of its file (or a read error)
    // since playback last started or moved.
    bool endOfStreamReached() const;

    // The interface's controls and windows: connected once, before
    // awakeFromNib, and read back (by the interface and tests) here.
    void connectOutlets(const QVRAppDelegateOutlets& outlets) { m_outlets = outlets; }
    const QVRAppDelegateOutlets& outlets() const { return m_outlets; }

private:
    QVRAppDelegateOutlets m_outlets;
    std::unique_ptr<PlaybackController> m_playback;
    std::unique_ptr<GIFPreview> m_preview;
    std::unique_ptr<GIFSaveJob> m_save;
    std::unique_ptr<ShareFlow> m_share;
    std::unique_ptr<GIFOptionControls> m_options;
    bool m_terminating = false;
};
