// The GIF writer: frames from the decoder, composed, through MagickWand into
// a file that appears whole or not at all.
#include "app/gif/GIFWriter.h"

#include "FileDecoder.h"
#include "MediaFormat.h"
#include "app/gif/GIFCompose.h"
#include "app/gif/GIFPalette.h"
#include "platform/AtomicFile.h"
#include "platform/Images.h"
#include "platform/SystemLog.h"

#include <wand/MagickWand.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the seconds since t and moves t to now, so back-to-back calls each measure only the
// phase since the last one.
double Since(Clock::time_point& t) {
    const Clock::time_point now = Clock::now();
    const double s = std::chrono::duration<double>(now - t).count();
    t = now;
    return s;
}

// ImageMagick's reason for the last failure of the wand (and clears it).
QString WandFailure(MagickWand* wand, const char* what) {
    // The wand's exception text is appended to the caller's phrase, as in "Could not read a GIF
    // frame: reason"; with a null wand or no text the phrase stands alone. Clearing the exception
    // keeps an old reason out of the next failure's message.
    QString reason;
    if (wand != nullptr) {
        ExceptionType severity = UndefinedException;
        char* text = MagickGetException(wand, &severity);
        if (text != nullptr) {
            reason = QString::fromUtf8(text).trimmed();
            MagickRelinquishMemory(text);
        }
        MagickClearException(wand);
    }
    QString message = QString::fromUtf8(what);
    if (!reason.isEmpty()) message += QStringLiteral(": ") + reason;
    return message;
}

}  // namespace

void InitGIFWriter() {
    // std::call_once runs the genesis exactly once even when the application and a writer call
    // this from different threads; every later call returns at once.
    static std::once_flag once;
    std::call_once(once, [] { MagickWandGenesis(); });
}

SVideoFormat PackedRGB24Format(int width, int height) {
    // Value-initialised, so every field not set here is zero; RGB24 is packed, so the line size is
    // width * 3, e.g. 400 wide gives 1200 bytes.
    SVideoFormat format{};
    format.iWidth = width;
    format.iHeight = height;
    format.iLineSize[0] = width * 3;
    format.enumColorFormat = CF_RGB24;
    format.dbAspect = 0;
    return format;
}

bool ReadVideoFrameAt(CFileDecoder& decoder, double seconds, int width, int height,
                      uint8_t* buffer) {
    // A null buffer, a size below 1 or a NaN or infinite time is refused before the decoder is
    // touched.
    if (buffer == nullptr || width < 1 || height < 1 || !std::isfinite(seconds)) return false;
    SVideoFormat format = PackedRGB24Format(width, height);
    // The format is set again on every call, so each read delivers width x height whatever the
    // decoder was set to before.
    if (decoder.SetOutputFormat(&format, nullptr, AM_STRETCH) != 0) return false;
    // The read tells whether a picture came; the decoder delivers the one
    // shown at the time (past the end, the last one).
    decoder.Seek(seconds);
    // The read counts only when ReadFrame returns 0 and reports type 1; on any other outcome the
    // caller keeps its last frame.
    SFrameInfo info{};
    info.sVideo.enumColorFormat = -1;
    info.sAudio.enumSampleFormat = -1;
    return decoder.ReadFrame(buffer, nullptr, &info) == 0 && info.iType == 1;
}

namespace {

// A palette that starts black, grey 1, grey 2 ... makes Qt write a greyscale
// PNG, which ImageMagick reads in grey colours and the GIF coder then
// quantises again from scratch. Reversed (or, for black alone, with an unused
// white entry) it stays a palette PNG.
void KeepPaletteType(QImage& indexed) {
    // A palette that is not grey already stays a palette PNG, so it is left as it is.
    if (!indexed.isGrayscale()) return;
    QList<QRgb> table = indexed.colorTable();
    const int n = static_cast<int>(table.size());
    // With zero or one entry, reversing would change nothing, so an unused white entry is appended
    // instead; the pixels keep index 0.
    if (n <= 1) {
        table.append(qRgb(255, 255, 255));
        indexed.setColorTable(table);
        return;
    }
    // Reversing the table and mapping each index i to n - 1 - i keeps every pixel's colour: with n
    // = 3, index 0 becomes 2, where its old entry now sits.
    std::reverse(table.begin(), table.end());
    indexed.setColorTable(table);
    for (int y = 0; y < indexed.height(); ++y) {
        uchar* line = indexed.scanLine(y);
        for (int x = 0; x < indexed.width(); ++x) line[x] = static_cast<uchar>(n - 1 - line[x]);
    }
}

}  // namespace

QByteArray EncodeGIFFramePNG(const QImage& composed, GIFEncoding encoding) {
    // A null image gives empty bytes, which the pipeline reports as an encoding failure for that
    // frame.
    if (composed.isNull()) return QByteArray();
    if (encoding == GIFEncoding::FullColourPNG) return platform::PNGRepresentation(composed);
    QImage indexed = QuantizeToIndexed8(composed, 256);
    if (indexed.isNull()) return QByteArray();
    KeepPaletteType(indexed);
    // ImageMagick unpacks it right away: no compression.
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "png");
    writer.setQuality(100);
    // A failed write gives empty bytes, never part of a PNG.
    if (!writer.write(indexed)) return QByteArray();
    return bytes;
}

// ---------------------------------------------------------------------------
// Image list
// ---------------------------------------------------------------------------

GIFImageList::GIFImageList(int width, int height) {
    // The library is started here as well, so a list made before the application's own call still
    // works.
    InitGIFWriter();
    m_wand = NewMagickWand();
    // A null wand is kept; addPNG and write report it later.
    if (m_wand == nullptr) return;
    // A format failure is kept in m_error, and every later addPNG refuses with it, while a size
    // failure is only logged.
    if (MagickSetFormat(m_wand, "GIF") == MagickFalse)
        m_error = WandFailure(m_wand, "Could not make a GIF image list");
    // Negative sizes become 0 before the size_t conversion, which would otherwise wrap them to
    // huge values.
    if (MagickSetSize(m_wand, static_cast<size_t>(std::max(width, 0)),
                      static_cast<size_t>(std::max(height, 0))) == MagickFalse)
        platform::SystemLog("SetSize %dx%d fail", width, height);
}

GIFImageList::~GIFImageList() {
    if (m_wand != nullptr) DestroyMagickWand(m_wand);
}

bool GIFImageList::addPNG(const QByteArray& png, int64_t delay, int64_t iterations,
                          QString* error) {
    // fail writes the reason only when the caller gave somewhere to put it and always returns
    // false, so each check ends in one return.
    auto fail = [&](MagickWand* wand, const char* what) {
        if (error != nullptr) *error = WandFailure(wand, what);
        return false;
    };
    if (m_wand == nullptr) return fail(nullptr, "Could not create the GIF image list");
    if (!m_error.isEmpty()) {
        if (error != nullptr) *error = m_error;
        return false;
    }
    if (png.isEmpty()) return fail(nullptr, "Could not encode a GIF frame");
    // Each PNG is read into a wand of its own and then added to the list; that temporary wand is
    // destroyed on every path after its creation.
    MagickWand* frame = NewMagickWand();
    if (frame == nullptr) return fail(nullptr, "Could not create a GIF frame");
    if (MagickReadImageBlob(frame, png.constData(), static_cast<size_t>(png.size())) ==
        MagickFalse) {
        // The reason is taken from the frame's wand before it is destroyed.
        fail(frame, "Could not read a GIF frame");
        DestroyMagickWand(frame);
        return false;
    }
    const bool added = MagickAddImage(m_wand, frame) != MagickFalse;
    if (!added) fail(m_wand, "Could not add a frame to the GIF");
    DestroyMagickWand(frame);
    if (!added) return false;
    // m_count counts only frames added to the list; WriteGIF compares it with the planned count to
    // tell a complete list from one cut short.
    ++m_count;
    // The added frame is the list's current image.
    if (MagickSetImageFormat(m_wand, "GIF") == MagickFalse)
        return fail(m_wand, "Could not set a frame's format");
    // The delay and the loop count are set on the current image, so every frame carries its own
    // delay and the same loop count.
    if (MagickSetImageDelay(m_wand, static_cast<size_t>(delay)) == MagickFalse)
        return fail(m_wand, "Could not set a frame's delay");
    if (MagickSetImageIterations(m_wand, static_cast<size_t>(iterations)) == MagickFalse)
        return fail(m_wand, "Could not set the GIF's loop count");
    return true;
}

bool GIFImageList::write(FILE* file, QString* error) {
    // One message covers a missing wand, a null file and an empty list, so the coder never writes
    // a GIF with no frame.
    if (m_wand == nullptr || file == nullptr || m_count == 0) {
        if (error != nullptr) *error = QStringLiteral("There is no GIF frame to write");
        return false;
    }
    // The coder is chosen by the list's format, never by a file name.
    if (MagickSetFormat(m_wand, "GIF") == MagickFalse) {
        if (error != nullptr) *error = WandFailure(m_wand, "Could not write the GIF");
        return false;
    }
    // The whole list goes into the already open stream; the file itself is left to the caller.
    if (MagickWriteImagesFile(m_wand, file) == MagickFalse) {
        if (error != nullptr) *error = WandFailure(m_wand, "Could not write the GIF");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The writer
// ---------------------------------------------------------------------------

namespace {

// Decoded frames go from the writer's thread to an encoding thread, which
// composes, encodes and adds them to the list in order, so that decoding the
// next frame and encoding the last one overlap. A few buffers circulate
// between the two.
class FramePipeline {
public:
    // Four buffers bound how far decoding runs ahead: the writer blocks in take() while four
    // frames wait for encoding.
    static constexpr int kBuffers = 4;

    struct Job {
        // index is the frame's place in the plan, used for its delay, in error messages and in the
        // progress count.
        int64_t index = 0;
        std::vector<uint8_t> pixels;
    };

    FramePipeline(const GIFSnapshot& snapshot, const GIFFramePlan& plan, GIFImageList& list,
                  GIFEncoding encoding, GIFWriteControl* control)
        : m_snapshot(snapshot),
          m_plan(plan),
          m_list(list),
          m_encoding(encoding),
          m_control(control) {
        // The buffers are made at full source size here, so the decode loop never allocates; the
        // thread starts last, after every member it uses is set.
        for (int i = 0; i < kBuffers; ++i) m_free.emplace_back(kGIFSourceBufferSize, 0);
        m_thread = std::thread([this] { run(); });
    }
    // Destruction first joins the thread, so it never outlives the references it holds.
    ~FramePipeline() { finish(); }

    // A buffer to decode into; empty once the encoding has failed.
    std::vector<uint8_t> take() {
        std::unique_lock<std::mutex> lock(m_lock);
        // Waits for a buffer to come back; a failure wakes it too, and the empty vector tells the
        // writer to stop decoding.
        m_changed.wait(lock, [&] { return !m_free.empty() || m_failed; });
        if (m_failed) return {};
        std::vector<uint8_t> b = std::move(m_free.back());
        m_free.pop_back();
        return b;
    }
    // Jobs arrive from one thread in index order and run takes them from the front, so frames
    // reach the list in plan order.
    void push(int64_t index, std::vector<uint8_t> pixels) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.push_back(Job{index, std::move(pixels)});
        m_changed.notify_all();
    }
    // No more frames: waits until every frame pushed has been handled.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // run returns only once the queue is both closed and empty, so every job pushed before
            // this is still handled; a second call finds the thread already joined.
            m_closed = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
    }
    bool failed() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_failed;
    }
    // After finish().
    const QString& error() const { return m_error; }
    // Written by the encoding thread without the lock, so only meaningful after finish() has
    // joined it.
    const GIFPhaseTimes& times() const { return m_times; }

private:
    bool stopped() const { return m_control != nullptr && m_control->stopRequested(); }

    void run() {
        for (;;) {
            Job job;
            bool skip = false;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [&] { return !m_jobs.empty() || m_closed; });
                // The queue is drained before the thread returns; m_failed is read under the lock,
                // so every job after a failure is skipped.
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                skip = m_failed;
            }
            // After a failure or a stop the frames left are only handed back.
            QString error;
            // Skipped and stopped frames count as ok, so they record no error, and their buffers
            // still go back to m_free, waking a waiting take().
            const bool ok = skip || stopped() || encode(job, &error);
            std::lock_guard<std::mutex> lock(m_lock);
            m_free.push_back(std::move(job.pixels));
            // Only the first failure's message is kept.
            if (!ok && !m_failed) {
                m_failed = true;
                m_error = error;
            }
            m_changed.notify_all();
        }
    }

    bool encode(const Job& job, QString* error) {
        // Since resets t each time, so compose, png and magick each gain only their own phase,
        // e.g. 0.012 s to compose, then 0.005 s for the PNG.
        Clock::time_point t = Clock::now();
        const QImage frame =
            platform::ImageFromRGB24Buffer(job.pixels.data(), kGIFSourceWidth, kGIFSourceHeight);
        const QImage composed = ImageWithEffects(frame, m_plan.width, m_plan.height, m_snapshot);
        m_times.compose += Since(t);
        if (composed.isNull()) {
            *error = QStringLiteral("Could not compose GIF frame %1.").arg(job.index + 1);
            return false;
        }
        const QByteArray png = EncodeGIFFramePNG(composed, m_encoding);
        m_times.png += Since(t);
        if (png.isEmpty()) {
            *error = QStringLiteral("Could not encode GIF frame %1.").arg(job.index + 1);
            return false;
        }
        const bool added =
            m_list.addPNG(png, m_plan.frameDelay(job.index), m_plan.iterations, error);
        m_times.magick += Since(t);
        if (!added) return false;
        // Called after each added frame with a count from 1, e.g. 3 of 40 after the third.
        if (m_control != nullptr && m_control->progress)
            m_control->progress(job.index + 1, m_plan.count);
        return true;
    }

    // References into WriteGIF's locals; the pipeline lives in an inner scope there, so all of
    // them outlast it.
    const GIFSnapshot& m_snapshot;
    const GIFFramePlan& m_plan;
    GIFImageList& m_list;
    const GIFEncoding m_encoding;
    GIFWriteControl* const m_control;

    std::mutex m_lock;
    std::condition_variable m_changed;
    // The queue, the free buffers, both flags and m_error are touched only under m_lock.
    std::deque<Job> m_jobs;
    std::vector<std::vector<uint8_t>> m_free;
    bool m_closed = false;
    bool m_failed = false;
    QString m_error;
    GIFPhaseTimes m_times;  // the encoding thread's
    std::thread m_thread;
};

}  // namespace

GIFWriteResult WriteGIF(CFileDecoder& decoder, const GIFSnapshot& snapshot,
                        const QString& destination, GIFWriteControl* control,
                        GIFEncoding encoding) {
    GIFWriteResult result;
    result.path = destination;
    // The plan derives count, size, frame times and delays from the options and the marks; an
    // invalid one is refused before the destination is touched.
    result.plan = MakeGIFFramePlan(snapshot.options, snapshot.leftValue, snapshot.rightValue);
    const GIFFramePlan& plan = result.plan;
    if (!plan.isValid()) {
        result.status = GIFWriteStatus::Refused;
        result.message = plan.error;
        return result;
    }
    auto stopped = [&] { return control != nullptr && control->stopRequested(); };
    // finish sets the status and message and returns result, so each exit takes one line.
    auto finish = [&](GIFWriteStatus status, const QString& message) {
        result.status = status;
        result.message = message;
        return result;
    };
    const QString notFinished = QStringLiteral("The GIF was not finished.");

    InitGIFWriter();
    // The destination's folder is tried before any frame is decoded.
    platform::AtomicFile file(destination, QStringLiteral("GIF"));
    QString error;
    // A folder that cannot take the temporary file fails here, with no frame decoded.
    if (!file.open(&error)) return finish(GIFWriteStatus::Failed, error);

    // The list sits outside the pipeline's scope, so it survives the pipeline and is still there
    // to write.
    GIFImageList list(plan.width, plan.height);
    {
        FramePipeline pipeline(snapshot, plan, list, encoding, control);
        std::vector<uint8_t> lastRead(kGIFSourceBufferSize,
                                      0);  // black until a frame has been read
        Clock::time_point t = Clock::now();
        for (int64_t i = 0; i < plan.count && !stopped(); ++i) {
            std::vector<uint8_t> buffer = pipeline.take();
            // t restarts after take(), so time spent waiting for a free buffer is not counted as
            // decoding.
            t = Clock::now();
            if (buffer.empty()) break;  // the encoding failed
            if (ReadVideoFrameAt(decoder, plan.frameTime(i), kGIFSourceWidth, kGIFSourceHeight,
                                 buffer.data())) {
                std::memcpy(lastRead.data(), buffer.data(), lastRead.size());
            } else {
                // Nothing new came: the frame before it shows on.
                std::memcpy(buffer.data(), lastRead.data(), lastRead.size());
                // A failed first read leaves the black start of lastRead in the frame.
                ++result.failedReads;
            }
            result.times.decode += Since(t);
            pipeline.push(i, std::move(buffer));
        }
        // Once every pushed frame is handled, the times and the failure flag are final.
        pipeline.finish();
        result.times.compose = pipeline.times().compose;
        result.times.png = pipeline.times().png;
        result.times.magick = pipeline.times().magick;
        if (pipeline.failed()) return finish(GIFWriteStatus::Failed, pipeline.error());
    }
    // A stop, or a list shorter than the plan after take() gave up, ends as Stopped before
    // anything is written.
    if (stopped() || list.count() != plan.count)
        return finish(GIFWriteStatus::Stopped, notFinished);

    // The write time covers both the GIF coder and the commit.
    Clock::time_point t = Clock::now();
    if (!list.write(file.file(), &error)) return finish(GIFWriteStatus::Failed, error);
    // A stop during the write still ends before the commit, which is the step that replaces the
    // destination.
    if (stopped()) return finish(GIFWriteStatus::Stopped, notFinished);
    if (!file.commit(&error)) return finish(GIFWriteStatus::Failed, error);
    result.times.write = Since(t);
    platform::SystemLog("w > %s", QFile::encodeName(destination).constData());
    // The size and frame count are reported only for a GIF that was committed.
    result.fileSize = file.size();
    result.frames = list.count();
    return finish(GIFWriteStatus::Written, QString());
}
