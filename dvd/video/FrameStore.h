// Picture output: copies each finished frame into planes of its own, applies
// the field handling and the luma gain and offset, lets an overlay draw on it
// and appends it to the frame queue.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "FrameBuffers.h"
#include "PictureDecoder.h"

namespace dvdvideo {

// One output picture's planes as an overlay (the subpictures) sees them.
struct PictureView {
    uint8_t* plane[3] = {nullptr, nullptr, nullptr};  // Y, Cb, Cr
    int stride[3] = {0, 0, 0};
    int width = 0;  // coded luma size
    int height = 0;
    int chromaWidth = 0;
    int chromaHeight = 0;
    int displayWidth = 0;  // the sequence's picture size (<= coded size)
    int displayHeight = 0;
    uint32_t frameIndex = 0;
};

// One frame queue entry; owns its planes.
struct OutputFrame {
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* plane[3] = {nullptr, nullptr, nullptr};
    uint32_t frameIndex = 0;
    double time = 0.0;  // seconds: frame index / stream frame rate
};

// The engine's side of the picture output; every call has a default that
// does nothing.
class FrameStoreHooks {
public:
    virtual ~FrameStoreHooks() = default;
    // A frame came in while the status is 50 or more: decoding has stopped.
    virtual void StopDecoding() {}
    // Called before a frame is stored while 49 or more are queued, to bring
    // the PCM queue in step (see AlignedPcmCount).
    virtual void AlignAudio(int /*queuedFrames*/) {}
    // Draws the active subpicture (if any) over the new picture.
    virtual void DrawOverlay(PictureView& /*view*/) {}
    virtual void Message(const char* /*text*/, int /*level*/) {}
};

struct FrameStoreSettings {
    int fieldMode = 0;  // 0 as decoded; 1 top field kept, 2 bottom kept, 3 odd lines interpolated
    bool lumaAdjust = false;  // apply lumaGain and lumaOffset
    int lumaGain = 128;       // 1/128 steps, 0 to 255
    int lumaOffset = 0;       // added after the gain, -255 to 255
    double frameRate = 25.0;  // stream frame rate (a value <= 0 counts as 25)
};

// The 16-bit PCM values (44.1 kHz stereo) that belong to queued + 1 frames.
int AlignedPcmCount(int queuedFrames, double frameRate);

class FrameStore : public PictureSink {
public:
    static constexpr size_t kQueueCapacity = 50;

    // status: the decode status (100 on a full queue; values below 50 are
    // cleared by each output).
    explicit FrameStore(int& status) : m_status(status) {}

    void SetGeometry(const FrameGeometry& g) { m_geometry = g; }
    void SetSettings(const FrameStoreSettings& s);
    void SetHooks(FrameStoreHooks* hooks) { m_hooks = hooks; }

    void output_picture(const FramePlanes& planes, uint32_t frameIndex) override;
    void store_frame(const FramePlanes& planes, uint32_t frameIndex);
    // Frees every queued frame and the previous-frame copy.
    void reset_output_queues();

    std::deque<OutputFrame>& Queue() { return m_queue; }
    size_t QueueLength() const { return m_queue.size(); }
    // Removes the front entry into out; false when the queue is empty.
    bool TakeFrame(OutputFrame& out);
    // The view of a queued frame.
    PictureView View(OutputFrame& f) const;

private:
    void CopyPlanes(const FramePlanes& planes, OutputFrame& f, uint32_t frameIndex);
    void ApplyLuma(uint8_t* y) const;

    int& m_status;
    FrameGeometry m_geometry;
    FrameStoreSettings m_settings;
    FrameStoreHooks* m_hooks = nullptr;
    std::deque<OutputFrame> m_queue;
    std::vector<uint8_t> m_previous;  // previous frame's planes, with field handling
    size_t m_lumaSize = 0;
};

// Replaces every odd line of a plane: line 2k+1 = (line 2k + line 2k+2) >> 1
// for k < pairs - 1; the last odd line copies the even line above it.
void interpolate_odd_lines(uint8_t* plane, int width, int pairs);

}  // namespace dvdvideo
