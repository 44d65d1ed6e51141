// Opening a video and driving its playback: the one file player and the GIF
// decoder (replaced on every open), play, pause, stop, selection play,
// seeking, group-of-pictures steps, trim marks, volume, and the 0.04 s
// position timer that moves the timeline, ends playback at the end of the
// file or of the selection, and enables the controls. Main thread only,
// except FilePlayerEvent.
#pragma once

#include "FilePlayer.h"
#include "MediaFormat.h"
#include "platform/RunLoop.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class MyOpenGLView;
class QAbstractButton;
class QLabel;
class QSlider;
class QWidget;
class ZRTexturedSlider;

// The controls playback works on: the delegate's outlets, referred to.
struct PlaybackWidgets {
    const QPointer<QWidget>& window;
    const QPointer<MyOpenGLView>& openGLView;
    const QPointer<QLabel>& label;
    QPointer<QWidget>& arrowImageView;  // the hint, dropped when the first video plays
    const QPointer<ZRTexturedSlider>& slider;
    const QPointer<QSlider>& sliderVolume;
    const QPointer<QAbstractButton>& playButton;
    const QPointer<QAbstractButton>& pauseButton;
    const QPointer<QAbstractButton>& stopButton;
    const QPointer<QAbstractButton>& volumeOnButton;
    const QPointer<QAbstractButton>& volumeOffButton;
    const QPointer<QAbstractButton>& pre5Button;
    const QPointer<QAbstractButton>& next5Button;
    const QPointer<QAbstractButton>& setBeginButton;
    const QPointer<QAbstractButton>& setEndButton;
    const QPointer<QAbstractButton>& createButton;
    const QPointer<QAbstractButton>& playSelButton;
    const QPointer<QLabel>& playStatusField;
};

class PlaybackController : public QObject {
    Q_OBJECT

public:
    // The widgets' outlets outlive the controller.
    explicit PlaybackController(const PlaybackWidgets& widgets, QObject* parent = nullptr);
    // Releases the player and the decoder.
    ~PlaybackController() override;

    // Runs before the decoder is closed or replaced, so that nothing else
    // still uses it (a GIF write).
    void setWillReleaseDecoder(std::function<void()> hook) {
        m_willReleaseDecoder = std::move(hook);
    }

    // Starts the repeating position timer; stopPositionTimer ends it.
    void startPositionTimer();
    void stopPositionTimer();
    const platform::Timer& positionTimer() const { return m_positionTimer; }

    // New player (given to the video view, reporting its events here) and
    // decoder; either may be null when the media library refuses.
    void createMediaObjects();
    // Release, close and delete the player and the decoder.
    void releaseMediaObjects();

    // The open action and what follows it.
    void test();
    void playVideo(const QString& path);
    void play();
    void pause();
    void stop();
    void playSelection();
    void volumeOn();
    void volumeOff();
    void sliderVolumeChanged();
    void sliderChanged();
    void prev5Seconds();
    void next5Seconds();
    void setTrimLeft();
    void setTrimRight();
    // The position timer's tick.
    void testPlay();
    QString playStatus() const;
    void setPlayStatus(const QString& status);
    // The enabling rules, and the controls enabled by them.
    bool isSlidable() const;
    bool isPlayable() const;
    bool isPausable() const;
    bool isCreatable() const;
    void checkButtonStatus();
    // Playing or paused.
    bool isPlayingOrPaused() const;

    double sliderValue() const { return m_sliderValue; }
    void setSliderValue(double value);
    double sliderVolumeValue() const { return m_sliderVolumeValue; }
    void setSliderVolumeValue(double value) { m_sliderVolumeValue = value; }

    CFilePlayer* filePlayer() const { return m_pFilePlayer.get(); }
    CFileDecoder* decoder() const { return aDecoder.get(); }
    const SMediaFileInfo& mediaInfo() const { return info; }
    bool loaded() const { return isLoaded; }
    bool playingSelection() const { return isPlaySelection; }

    static double GOPStep(const SMediaFileInfo& info);
    // The player's event callback; runs on the player's decode thread and
    // hands the event to the main thread, where an event of a player that has
    // been replaced meanwhile is ignored.
    static void FilePlayerEvent(int iCode, int iParam, void* pUser);
    void* playerEventUser() const { return m_playerEvents.get(); }
    bool endOfStreamReached() const { return m_endOfStream; }

private:
    struct PlayerEvents;

    SFilePlayerParam playerParam() const;
    void playerDidEnd(uint64_t generation);
    // Playback started or moved: the end of the file lies ahead again.
    void playbackMoved();
    // Playback started: playbackMoved, the video view runs and Pause takes
    // Play's place.
    void playbackStarted();
    // The file was played to its end: the player reported the end and has
    // nothing left to present.
    bool playedToEnd(double position);

    const PlaybackWidgets m_o;
    std::function<void()> m_willReleaseDecoder;

    FilePlayerPtr m_pFilePlayer;
    FileDecoderPtr aDecoder;
    SMediaFileInfo info;
    bool isLoaded = false;
    bool isPlaySelection = false;
    double m_sliderValue = 0.0;
    double m_sliderVolumeValue = 0.0;

    platform::Timer m_positionTimer;
    std::unique_ptr<PlayerEvents> m_playerEvents;
    uint64_t m_playerGeneration = 0;
    bool m_endOfStream = false;
    double m_lastPosition = -1.0;
    std::chrono::steady_clock::time_point m_positionSince;
};
