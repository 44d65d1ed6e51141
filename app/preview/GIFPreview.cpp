// The GIF preview sheet and its timer.
#include "app/preview/GIFPreview.h"

#include "FileDecoder.h"
#include "app/GIFSnapshotSource.h"
#include "app/PreviewGIFView.h"
#include "app/ViewGeometry.h"
#include "app/gif/GIFFramePlan.h"
#include "app/gif/GIFWriter.h"
#include "app/playback/PlaybackController.h"
#include "platform/Images.h"
#include "platform/Panels.h"
#include "platform/SystemLog.h"

#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Truncation towards zero of a size that may not fit.
int TruncatedSize(double value) {
    // Not-a-number and infinite values give 0; anything else is clamped to the int range and then
    // truncated, so 12.9 gives 12, -0.5 gives 0 and 1e12 gives 2147483647.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

GIFPreview::GIFPreview(const PreviewWidgets& widgets, PlaybackController& playback, QObject* parent)
    : QObject(parent), m_o(widgets), m_playback(playback) {}

// Invalidated so that no tick reaches a destroyed preview.
GIFPreview::~GIFPreview() { m_GIFTimer.invalidate(); }

void GIFPreview::stopTimer() {
    m_GIFTimer.invalidate();
    // Replaced by a default timer, so GIFTimer() no longer answers the old one.
    m_GIFTimer = platform::Timer();
}

void GIFPreview::createGIF() {
    // Playback is paused first, then the sheet opens over the composer window and the preview
    // starts.
    if (m_playback.isPausable()) m_playback.pause();
    platform::BeginSheet(m_o.previewWindow.data(), m_o.composerWindow.data());
    previewGIF();
}

void GIFPreview::previewGIF() {
    // The writer has the decoder to itself until it ends.
    if (decoderBusy()) return;
    const GIFSnapshot snapshot = TakeGIFSnapshot(m_o.snapshot);
    const GIFFramePlan plan =
        MakeGIFFramePlan(snapshot.options, snapshot.leftValue, snapshot.rightValue);
    // The count is clamped into the int range only for the %d of the log.
    if (snapshot.options.custom == 0)
        platform::SystemLog("previewGIF:%d,%f",
                            static_cast<int>(std::clamp<int64_t>(plan.count, 0, INT32_MAX)),
                            plan.step);
    // The old timer is stopped and the count reset before the plan is checked, so an invalid plan
    // leaves the preview stopped.
    stopTimer();
    m_GIFCount = 0;
    if (!plan.isValid()) {
        platform::SystemLog("previewGIF: %s", plan.error.toUtf8().constData());
        return;
    }
    // Carried as the timer's userInfo; each tick reads leftValue, count and step back from it.
    QVariantMap information;
    information.insert(QStringLiteral("leftValue"), plan.left);
    information.insert(QStringLiteral("rightValue"), snapshot.rightValue);
    information.insert(QStringLiteral("count"), static_cast<qlonglong>(plan.count));
    information.insert(QStringLiteral("delay"), plan.interval);
    information.insert(QStringLiteral("step"), plan.step);
    // Guarded so that a tick after the preview is destroyed does nothing.
    QPointer<GIFPreview> self(this);
    m_GIFTimer = platform::Timer::scheduledTimer(
        plan.interval, true,
        [self](const platform::Timer& timer) {
            if (self) self->notiUpdateGIF(timer);
        },
        information);
}

void GIFPreview::notiUpdateGIF(const platform::Timer& timer) {
    CFileDecoder* decoder = m_playback.decoder();
    // While busy, without a decoder or without the pane, the tick returns before the count moves,
    // so the preview resumes at the same frame.
    if (decoderBusy() || decoder == nullptr || !m_o.GIFImageView) return;
    const QVariantMap& information = timer.userInfo();
    const double left = information.value(QStringLiteral("leftValue")).toDouble();
    const int64_t count = information.value(QStringLiteral("count")).toLongLong();
    const double step = information.value(QStringLiteral("step")).toDouble();
    if (count < 1 || !std::isfinite(left) || !std::isfinite(step)) return;
    // Frames 0 .. count - 1, as the GIF holds them, then frame 0 again.
    if (m_GIFCount < 0 || m_GIFCount >= count) m_GIFCount = 0;
    const platform::NSRect bounds = ViewBounds(m_o.GIFImageView.data());
    const int width = static_cast<int>(TruncatedSize(bounds.size.width));
    const int height = static_cast<int>(TruncatedSize(bounds.size.height));
    // A pane with no area reads no frame, but the count still advances below.
    if (width >= 1 && height >= 1) {
        // Three bytes per pixel (RGB24): a 100 x 50 pane needs 15,000 bytes.
        std::vector<uint8_t> buffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        // Same time as the writer's frame; a frame that cannot be read leaves
        // the last picture shown.
        if (ReadVideoFrameAt(*decoder, left + static_cast<double>(m_GIFCount) * step, width, height,
                             buffer.data())) {
            m_o.GIFImageView->setImage(
                platform::ImageCopiedFromRGB24Buffer(buffer.data(), width, height));
            m_o.GIFImageView->update();
        }
    }
    // Advances whether or not the read succeeded.
    ++m_GIFCount;
}

void GIFPreview::cancelGIF() {
    stopTimer();
    platform::EndSheet(m_o.previewWindow.data());
}

void GIFPreview::popUpButtonContextMenu(QObject* sender) {
    // Only a QPushButton or QToolButton sender can supply a menu; any other sender, or one without
    // a menu, shows nothing.
    QMenu* menu = nullptr;
    if (auto* button = qobject_cast<QPushButton*>(sender))
        menu = button->menu();
    else if (auto* tool = qobject_cast<QToolButton*>(sender))
        menu = tool->menu();
    if (menu == nullptr) return;
    // At the pointer, kept inside the sheet.
    QPoint at = QCursor::pos();
    if (QWidget* sheet = m_o.previewWindow.data(); sheet != nullptr && sheet->isVisible()) {
        const QRect area(sheet->mapToGlobal(QPoint(0, 0)), sheet->size());
        // The sheet's area in global coordinates; a pointer outside it opens the menu at the
        // sheet's centre.
        if (!area.contains(at)) at = area.center();
    }
    menu->popup(at);
}
