// The save action and the GIF write on its thread.
#include "app/save/GIFSaveJob.h"

#include "app/GIFSnapshotSource.h"
#include "app/gif/GIFDump.h"
#include "app/gif/GIFWriter.h"
#include "app/playback/PlaybackController.h"
#include "app/preview/GIFPreview.h"
#include "app/save/TemporaryGIF.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

#include <thread>

// One write on its thread. The control outlives the thread: the record is
// dropped only after the thread has been joined.
struct GIFSaveJob::Running {
    // Taken from m_generation; a queued progress update or result acts only while it matches the
    // current record's number.
    uint64_t generation = 0;
    int64_t tag = -1;  // postTag when the write started
    QString reserved;  // a share's temporary name, reserved empty
    // The writer holds this by address, so the record must stay alive until its thread is joined.
    GIFWriteControl control;
    std::thread thread;  // the writer; joined on the main thread
};

GIFSaveJob::GIFSaveJob(const SaveWidgets& widgets, PlaybackController& playback,
                       GIFPreview& preview, QObject* parent)
    : QObject(parent), m_o(widgets), m_playback(playback), m_preview(preview) {}

GIFSaveJob::~GIFSaveJob() { stop(); }

void GIFSaveJob::saveGIF() {
    const std::optional<QString> path =
        RunGIFSavePanel(QStringLiteral("Choose a name for GIF"), AlertWindow(m_o.alerts));
    // A cancelled panel changes nothing.
    if (!path) return;
    m_preview.stopTimer();
    SetCoverText(m_o.alerts, kSavingText);
    if (m_willSave) m_willSave();
    // Tag -1 and no reservation mark the write as a plain save.
    doSaveGIF(*path, -1, QString());
}

void GIFSaveJob::doSaveGIF(const QString& path, int64_t tag, const QString& reserved) {
    if (path.isEmpty()) return;
    // A write still running is stopped and joined before the new one starts.
    stop();
    // The preview never reads frames while the writer runs.
    m_preview.stopTimer();
    CFileDecoder* decoder = m_playback.decoder();
    // Without a decoder or a loaded video, a share's empty reserved file is removed and no cover
    // is shown.
    if (decoder == nullptr || !m_playback.loaded()) {
        RemoveReservation(reserved);
        ShowWarning(m_o.alerts, QStringLiteral("There is no video to make a GIF of."));
        return;
    }
    GIFSnapshot snapshot = TakeGIFSnapshot(m_o.snapshot);
    ShowCover(m_o.alerts);
    // Progress starts again at frame 0.
    m_preview.setGIFCount(0);

    auto job = std::make_unique<Running>();
    job->generation = ++m_generation;
    job->tag = tag;
    job->reserved = reserved;
    const uint64_t generation = job->generation;
    QPointer<GIFSaveJob> self(this);
    // Runs on the writer's encoding thread: the count moves on the main one.
    job->control.progress = [self, generation](int64_t done, int64_t) {
        platform::PerformOnMainThread(
            [self, generation, done] {
                if (self && self->m_running && self->m_running->generation == generation)
                    self->m_preview.setGIFCount(done);
            },
            false);
    };
    GIFWriteControl* control = &job->control;
    job->thread =
        std::thread([decoder, snapshot = std::move(snapshot), path, control, self, generation] {
            const GIFWriteResult result = WriteGIF(*decoder, snapshot, path, control);
            // The result is the thread's last act, so the join in writeDidFinish does not wait
            // long.
            platform::PerformOnMainThread(
                [self, generation, result] {
                    if (self) self->writeDidFinish(generation, result);
                },
                false);
        });
    m_running = std::move(job);
}

void GIFSaveJob::stop() {
    if (!m_running) return;
    // Asks the writer to stop, then blocks the main thread until it returns.
    m_running->control.requestStop();
    if (m_running->thread.joinable()) m_running->thread.join();
    // Removes the reserved name only while it is still an empty file, so a share's half-written
    // GIF stays.
    RemoveReservation(m_running->reserved);
    // Its report, still queued, no longer finds its write.
    m_running.reset();
    HideCover(m_o.alerts);
}

void GIFSaveJob::writeDidFinish(uint64_t generation, const GIFWriteResult& result) {
    // A report from a write that was stopped or replaced is ignored.
    if (!m_running || m_running->generation != generation) return;
    if (m_running->thread.joinable()) m_running->thread.join();
    // Tag and reservation are copied out because resetting the record destroys them.
    const int64_t tag = m_running->tag;
    const QString reserved = m_running->reserved;
    m_running.reset();
    finishWrite(result, tag, reserved);
}

void GIFSaveJob::finishWrite(const GIFWriteResult& result, int64_t tag, const QString& reserved) {
    // Logged even when the write succeeded.
    if (result.failedReads > 0)
        platform::SystemLog(
            "%lld of %lld GIF frames could not be read and repeat the frame before them",
            static_cast<long long>(result.failedReads), static_cast<long long>(result.plan.count));
    if (!result.ok()) {
        RemoveReservation(reserved);
        HideCover(m_o.alerts);
        ShowWarning(m_o.alerts, result.message.isEmpty()
                                    ? QStringLiteral("The GIF could not be written.")
                                    : result.message);
        return;
    }
    // The count reflects the frames actually written.
    m_preview.setGIFCount(result.frames);
    // A save (negative tag) closes the sheet, hides the cover and reveals the file; a share leaves
    // the cover shown and hands the path on.
    if (tag < 0) {
        platform::EndSheet(m_o.alerts.previewWindow.data());
        HideCover(m_o.alerts);
        platform::Workspace::shared().selectFile(result.path);
        return;
    }
    if (m_shareWritten) m_shareWritten(result.path);
}

void GIFSaveJob::dump() {
    CFileDecoder* decoder = m_playback.decoder();
    // Skipped while a write runs, so the decoder is never read from two threads.
    if (decoder == nullptr || isRunning()) return;
    WriteTestGIF(*decoder, QDir::homePath() + QStringLiteral("/Pictures/1"));
}
