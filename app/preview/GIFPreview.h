// The GIF preview: the sheet over the main window, and a repeating timer
// whose every tick decodes the next frame of the GIF's plan with the GIF
// decoder at the pane's size and shows it there, one every frame delay.
// Main thread only.
#pragma once

#include "app/GIFSnapshotSource.h"
#include "platform/RunLoop.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

class PlaybackController;
class PreviewGIFView;
class QWidget;

// The windows and the pane the preview works on, and what a snapshot reads:
// the delegate's outlets, referred to.
struct PreviewWidgets {
    const QPointer<QWidget>& composerWindow;
    const QPointer<QWidget>& previewWindow;
    const QPointer<PreviewGIFView>& GIFImageView;
    SnapshotWidgets snapshot;
};

class GIFPreview : public QObject {
    Q_OBJECT

public:
    // The widgets' outlets and playback outlive the preview.
    GIFPreview(const PreviewWidgets& widgets, PlaybackController& playback,
               QObject* parent = nullptr);
    ~GIFPreview() override;

    // Answers true while something else has the GIF decoder to itself (a
    // write): no frame is read then and the timer is not started.
    void setDecoderBusy(std::function<bool()> busy) { m_decoderBusy = std::move(busy); }

    void createGIF();
    // (Re)starts the preview timer with the current options; nothing runs
    // while the decoder is busy, or when the options give no frame.
    void previewGIF();
    void notiUpdateGIF(const platform::Timer& timer);
    void cancelGIF();
    // Pops up the menu of the sender (a button with a menu).
    void popUpButtonContextMenu(QObject* sender);
    // Stops the timer and forgets it.
    void stopTimer();

    const platform::Timer& GIFTimer() const { return m_GIFTimer; }
    void setGIFTimer(const platform::Timer& timer) { m_GIFTimer = timer; }
    // The count of the next GIF frame, shared with the writer.
    int64_t GIFCount() const { return m_GIFCount; }
    void setGIFCount(int64_t count) { m_GIFCount = count; }

private:
    bool decoderBusy() const { return m_decoderBusy && m_decoderBusy(); }

    const PreviewWidgets m_o;
    PlaybackController& m_playback;
    std::function<bool()> m_decoderBusy;
    platform::Timer m_GIFTimer;
    int64_t m_GIFCount = 0;
};
