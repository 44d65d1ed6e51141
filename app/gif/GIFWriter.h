// The GIF writer: turns the stretch of an opened video between the trim
// marks into an animated GIF file. For every frame of the plan it seeks the
// decoder, reads the picture at 400 x 300 RGB24 (stretched), composes the
// layers and the crop at the GIF size, encodes the frame as PNG and adds it
// to a MagickWand image list with its delay and loop count; the list is then
// written as a GIF into a temporary file beside the destination, which
// replaces the destination only once it is complete.
//
// The writer runs on its caller's thread (the application starts it on a
// thread of its own) with a snapshot taken on the main thread; it has the
// decoder to itself for the whole run and uses it on that thread only. The
// frames are composed and encoded on a second thread of the writer's own
// while the next one is decoded. It touches no window: progress goes to a
// callback, and the caller finishes the save or the share from the result.
#pragma once

#include "MediaFormat.h"
#include "app/gif/GIFFramePlan.h"
#include "app/gif/GIFSnapshot.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CFileDecoder;
struct _MagickWand;

// Starts ImageMagick's wand library; once per process, later calls do
// nothing. The application calls it at start-up; the writer calls it too.
void InitGIFWriter();

// The fixed size every frame is decoded at.
inline constexpr int kGIFSourceWidth = 400;
inline constexpr int kGIFSourceHeight = 300;
inline constexpr int kGIFSourceBufferSize = kGIFSourceWidth * kGIFSourceHeight * 3;  // 360,000

// Packed RGB24 of width x height (line size width * 3), with the aspect
// taken from the size: the pictures the views and the writer take.
SVideoFormat PackedRGB24Format(int width, int height);

// Sets the decoder's output to PackedRGB24Format(width, height), stretched,
// without audio; seeks to the time and reads one picture into the buffer
// (width * height * 3 bytes). False, with the buffer as it was, when the
// format cannot be set or no picture comes (end of the file, read error).
bool ReadVideoFrameAt(CFileDecoder& decoder, double seconds, int width, int height,
                      uint8_t* buffer);

// How the composed frames reach ImageMagick.
enum class GIFEncoding {
    // Each frame is reduced to a palette of its own (GIFPalette.h) and handed
    // over as a palette PNG, which the GIF coder takes as it is.
    Palette,
    // Each frame as a full-colour PNG, which the GIF coder quantises itself
    // (about 80 ms per frame, most of it clearing a 128 MiB table).
    FullColourPNG,
};

// The frame as PNG for the encoding; empty when it cannot be encoded.
QByteArray EncodeGIFFramePNG(const QImage& composed, GIFEncoding encoding);

// The image list of one GIF.
class GIFImageList {
public:
    // A list of the given canvas size (MagickSetSize; a failure is logged).
    GIFImageList(int width, int height);
    ~GIFImageList();
    GIFImageList(const GIFImageList&) = delete;
    GIFImageList& operator=(const GIFImageList&) = delete;

    // Adds the PNG as the last frame, with its delay (hundredths of a second)
    // and the loop count. False with the reason in error when ImageMagick
    // refuses any step.
    bool addPNG(const QByteArray& png, int64_t delay, int64_t iterations, QString* error);
    int64_t count() const { return m_count; }
    // The list's wand, for callers that set more of ImageMagick's options.
    _MagickWand* wand() const { return m_wand; }
    // Writes all frames as one GIF into the open file. False with the reason.
    bool write(FILE* file, QString* error);

private:
    _MagickWand* m_wand = nullptr;
    int64_t m_count = 0;
    QString m_error;  // why the list cannot take frames
};

// Asks a running write to stop (from any thread), and follows its progress.
// The callback runs on the writer's encoding thread after every frame added
// to the list, with the frames added so far and the frames planned.
class GIFWriteControl {
public:
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }
    std::function<void(int64_t done, int64_t total)> progress;

private:
    std::atomic<bool> m_stop{false};
};

enum class GIFWriteStatus {
    Written,  // the GIF is complete at the destination
    Refused,  // the plan has no frame (or no size): nothing was written
    Stopped,  // a stop was asked for: no file at the destination (or the old one as it was)
    Failed,   // something failed: no file at the destination (or the old one as it was)
};

// Seconds spent in each phase of a write. Decoding runs on the writer's
// thread while the encoding thread composes, encodes and adds, so the phases
// add up to more than the whole.
struct GIFPhaseTimes {
    double decode = 0;   // output format, seek and read
    double compose = 0;  // layers and crop
    double png = 0;      // palette (Palette encoding) and PNG
    double magick = 0;   // reading the PNG into the list, delay, loop count
    double write = 0;    // the GIF coder writing the file, and its rename
};

struct GIFWriteResult {
    GIFWriteStatus status = GIFWriteStatus::Failed;
    // For the alert when the write did not succeed.
    QString message;
    QString path;          // the destination
    int64_t fileSize = 0;  // bytes written, when Written
    int64_t frames = 0;    // frames in the GIF, when Written
    // Frames whose read failed; each repeats the frame before it (black for the first).
    int64_t failedReads = 0;
    GIFFramePlan plan;
    GIFPhaseTimes times;

    bool ok() const { return status == GIFWriteStatus::Written; }
};

// A GIF of this size or more is not handed to a sharing service (the user is
// offered to save it elsewhere instead).
inline constexpr int64_t kGIFShareSizeLimit = 5242880;
inline bool GIFIsTooLargeToShare(int64_t bytes) { return bytes >= kGIFShareSizeLimit; }

// Writes the GIF of the snapshot to the destination (a UTF-8 path, used as
// it is: no part of it is read as a pattern). decoder holds the opened video.
GIFWriteResult WriteGIF(CFileDecoder& decoder, const GIFSnapshot& snapshot,
                        const QString& destination, GIFWriteControl* control = nullptr,
                        GIFEncoding encoding = GIFEncoding::Palette);
