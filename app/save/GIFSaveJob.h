// Saving a GIF: the save panel, then one write at a time on a thread of the
// job's own, from a snapshot of the options, marks, layers and view geometry
// taken when it starts. The job reports its result on the main thread: a
// save closes the preview sheet, hides the cover and reveals the file; a
// share hands the written file on; a failure shows the "Warning" alert with
// the reason. Main thread only, except where said.
#pragma once

#include "app/GIFSnapshotSource.h"
#include "app/QVRAppDelegateOutlets.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class GIFPreview;
class PlaybackController;
struct GIFWriteResult;

// What a save shows its alerts and cover over, and what its snapshot reads:
// the delegate's outlets, referred to.
struct SaveWidgets {
    AlertWidgets alerts;
    SnapshotWidgets snapshot;
};

class GIFSaveJob : public QObject {
    Q_OBJECT

public:
    // The widgets' outlets, playback and preview outlive the job.
    GIFSaveJob(const SaveWidgets& widgets, PlaybackController& playback, GIFPreview& preview,
               QObject* parent = nullptr);
    // Stops a running write and waits for its thread.
    ~GIFSaveJob() override;

    // Runs when a plain save starts (the share road is left).
    void setWillSave(std::function<void()> hook) { m_willSave = std::move(hook); }
    // Runs with the path when a share's GIF has been written.
    void setShareWritten(std::function<void(const QString&)> hook) {
        m_shareWritten = std::move(hook);
    }

    // The save panel; on confirmation the write starts as a save.
    void saveGIF();
    // Starts writing to the path; tag is -1 for a save, else the share
    // control's tag; reserved is a share's temporary name created empty
    // (removed when the write fails or is stopped). A write still running is
    // stopped first and waited for.
    void doSaveGIF(const QString& path, int64_t tag, const QString& reserved);
    // Stops a running write and waits for it; its report is then ignored.
    void stop();
    bool isRunning() const { return static_cast<bool>(m_running); }

    // Diagnostic: a 48 x 48 test GIF from 10,000 frames read from 10 s on,
    // written to ~/Pictures/1/test.gif on the main thread.
    void dump();

private:
    struct Running;

    void writeDidFinish(uint64_t generation, const GIFWriteResult& result);
    void finishWrite(const GIFWriteResult& result, int64_t tag, const QString& reserved);

    const SaveWidgets m_o;
    PlaybackController& m_playback;
    GIFPreview& m_preview;
    std::function<void()> m_willSave;
    std::function<void(const QString&)> m_shareWritten;
    std::unique_ptr<Running> m_running;
    uint64_t m_generation = 0;
};
