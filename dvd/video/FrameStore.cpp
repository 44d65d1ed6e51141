// Picture output: frame copies, field handling, luma gain and the frame queue.
#include "FrameStore.h"

#include <algorithm>
#include <cstring>

#include "DecodeStatus.h"

namespace dvdvideo {

int AlignedPcmCount(int queuedFrames, double frameRate) {
    // A non-positive or NaN rate counts as 25 frames per second.
    if (!(frameRate > 0.0)) frameRate = 25.0;
    const float perFrame = float(44100.0 / frameRate);
    // There are two values per stereo sample. For example, 49 queued frames at 25 fps give 50 *
    // 1764 * 2 = 176400.
    return int(double(queuedFrames + 1) * double(perFrame) * 2.0);
}

void interpolate_odd_lines(uint8_t* plane, int width, int pairs) {
    if (pairs <= 0 || width <= 0) return;
    // Each odd line is the average, rounded down, of the even lines above and below. Only even
    // lines are read, so writing odd lines in place does not disturb later averages.
    for (int k = 0; k + 1 < pairs; ++k) {
        const uint8_t* a = plane + size_t(2 * k) * width;
        const uint8_t* b = a + 2 * size_t(width);
        uint8_t* d = plane + size_t(2 * k + 1) * width;
        for (int x = 0; x < width; ++x) d[x] = uint8_t((a[x] + b[x]) >> 1);
    }
    std::memcpy(plane + size_t(2 * pairs - 1) * width, plane + size_t(2 * pairs - 2) * width,
                size_t(width));
}

void FrameStore::SetSettings(const FrameStoreSettings& s) {
    m_settings = s;
    // Gain is kept to 0..255, where 128 is unity, and the offset to -255..255.
    m_settings.lumaGain = std::clamp(s.lumaGain, 0, 255);
    m_settings.lumaOffset = std::clamp(s.lumaOffset, -255, 255);
    if (!(m_settings.frameRate > 0.0)) m_settings.frameRate = 25.0;
}

void FrameStore::output_picture(const FramePlanes& planes, uint32_t frameIndex) {
    // Once the status has reached the stop level, the frame is dropped and the engine is told to
    // stop decoding.
    if (m_status >= kStatusStopLevel) {
        if (m_hooks) m_hooks->StopDecoding();
        return;
    }
    // Each output picture clears a slice-level error below 50.
    m_status = kStatusRunning;
    if (frameIndex == 0) m_lumaSize = size_t(m_geometry.codedWidth) * m_geometry.codedHeight;
    store_frame(planes, frameIndex);
}

PictureView FrameStore::View(OutputFrame& f) const {
    PictureView v;
    for (int c = 0; c < 3; ++c) v.plane[c] = f.plane[c];
    v.stride[0] = m_geometry.codedWidth;
    v.stride[1] = v.stride[2] = m_geometry.chromaWidth;
    v.width = m_geometry.codedWidth;
    v.height = m_geometry.codedHeight;
    v.chromaWidth = m_geometry.chromaWidth;
    v.chromaHeight = m_geometry.chromaHeight;
    v.displayWidth = m_geometry.displayWidth;
    v.displayHeight = m_geometry.displayHeight;
    v.frameIndex = f.frameIndex;
    return v;
}

void FrameStore::CopyPlanes(const FramePlanes& planes, OutputFrame& f, uint32_t frameIndex) {
    const FrameGeometry& g = m_geometry;
    const int mode = m_settings.fieldMode;
    for (int c = 0; c < 3; ++c) {
        const int width = c ? g.chromaWidth : g.codedWidth;
        const int height = c ? g.chromaHeight : g.codedHeight;
        const size_t size = size_t(width) * height;
        uint8_t* dst = f.plane[c];
        const uint8_t* src = planes.plane[c];
        if (mode == 0) {
            std::memcpy(dst, src, size);
            continue;
        }
        // m_previous holds the last source frame's planes in Y, Cb, Cr order, at the same sizes as
        // the output planes.
        uint8_t* prev =
            m_previous.data() + (c == 0   ? 0
                                 : c == 1 ? size_t(g.codedWidth) * g.codedHeight
                                          : size_t(g.codedWidth) * g.codedHeight + size);
        // Field modes 1 and 2 keep one field from the current frame and take the other from the
        // previous frame. Mode 1 keeps the even lines (i % 2 == 0) and mode 2 keeps the odd lines.
        if (frameIndex > 0 && mode != 3) {
            for (int i = 0; i < height; ++i) {
                const uint8_t* from = (i % 2) == mode - 1 ? src : prev;
                std::memcpy(dst + size_t(i) * width, from + size_t(i) * width, size_t(width));
            }
        } else {
            for (int i = 0; i < height; i += 2)
                std::memcpy(dst + size_t(i) * width, src + size_t(i) * width, size_t(width));
            interpolate_odd_lines(dst, width, height / 2);
        }
        // The unmodified source plane is saved so the next frame can take its other field from it.
        std::memcpy(prev, src, size);
    }
}

void FrameStore::ApplyLuma(uint8_t* y) const {
    const int gain = m_settings.lumaGain, offset = m_settings.lumaOffset;
    const size_t n = size_t(m_geometry.codedWidth) * m_geometry.codedHeight;
    for (size_t i = 0; i < n; ++i) {
        // Gain is applied in 1/128 steps with rounding, then the offset is added and the result
        // clipped. For example, y 200 with gain 160 and offset -10 gives (32000 + 64) >> 7 = 250,
        // then 240.
        const int v = ((y[i] * gain + 64) >> 7) + offset;
        y[i] = uint8_t(std::clamp(v, 0, 255));
    }
}

void FrameStore::store_frame(const FramePlanes& planes, uint32_t frameIndex) {
    const FrameGeometry& g = m_geometry;
    const size_t luma = size_t(g.codedWidth) * g.codedHeight;
    const size_t chroma = size_t(g.chromaWidth) * g.chromaHeight;
    // Frame index 0 starts a new stream. The previous-frame copy is zeroed when a field mode is
    // active and freed otherwise.
    if (frameIndex == 0) {
        if (m_settings.fieldMode != 0)
            m_previous.assign(luma + 2 * chroma, 0);
        else
            m_previous.clear();
    }
    // Rebuilds the copy when its size no longer matches the geometry, or when a field mode was
    // turned on after frame 0.
    if (m_settings.fieldMode != 0 && m_previous.size() != luma + 2 * chroma)
        m_previous.assign(luma + 2 * chroma, 0);

    // With 49 or more frames queued, the engine gets to align its audio before the queue is full.
    if (m_queue.size() + 1 >= kQueueCapacity && m_hooks) m_hooks->AlignAudio(int(m_queue.size()));
    // At 50 queued frames the new frame is dropped and the status becomes 100, which stops every
    // loop.
    if (m_queue.size() >= kQueueCapacity) {
        if (m_hooks) m_hooks->Message("too much frames.", kMessageError);
        m_status = kStatusNoPicture;
        return;
    }

    OutputFrame f;
    f.storage = std::make_unique_for_overwrite<uint8_t[]>(
        luma + 2 * chroma);  // every sample is written below
    f.plane[0] = f.storage.get();
    f.plane[1] = f.plane[0] + luma;
    f.plane[2] = f.plane[1] + chroma;
    f.frameIndex = frameIndex;
    // For example, frame 50 at 25 fps has time 2.0 seconds.
    f.time = frameIndex / m_settings.frameRate;
    CopyPlanes(planes, f, frameIndex);
    // The luma adjustment runs after the field handling, so the saved previous frame stays
    // unadjusted.
    if (m_settings.lumaAdjust) ApplyLuma(f.plane[0]);
    if (m_hooks) {
        PictureView view = View(f);
        // The overlay draws on the queued copy, never on the decoder's reference planes.
        m_hooks->DrawOverlay(view);
    }
    m_queue.push_back(std::move(f));
}

bool FrameStore::TakeFrame(OutputFrame& out) {
    if (m_queue.empty()) return false;
    out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void FrameStore::reset_output_queues() {
    m_queue.clear();
    // shrink_to_fit releases the previous-frame memory. The next frame index 0, or the size check
    // in store_frame, rebuilds it.
    m_previous.clear();
    m_previous.shrink_to_fit();
}

}  // namespace dvdvideo
