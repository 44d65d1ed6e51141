// Picture geometry of the open sequence and the decoder's three frame buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "VideoParams.h"

namespace dvdvideo {

struct FrameGeometry {
    // Largest width or height accepted: beyond every MPEG-2 level.
    static constexpr int kMaxSize = 4096;

    int mbWidth = 0;      // macroblock columns
    int mbHeight = 0;     // macroblock rows of a frame
    int codedWidth = 0;   // 16 * mbWidth: the luma stride
    int codedHeight = 0;  // 16 * mbHeight
    int chromaWidth = 0;  // chroma stride
    int chromaHeight = 0;
    int chromaFormat = kChroma420;
    int blockCount = 6;    // blocks per macroblock
    int displayWidth = 0;  // the sequence's horizontal and vertical size
    int displayHeight = 0;

    // From a parsed sequence header; false when its size is 0 or too large.
    bool FromSequence(const SequenceParams& seq);
    int ChromaShiftX() const { return chromaFormat == kChroma444 ? 0 : 1; }
    int ChromaShiftY() const { return chromaFormat == kChroma420 ? 1 : 0; }
};

// Three plane pointers of one frame; planes are stored rows back to back at
// the geometry's strides.
struct FramePlanes {
    uint8_t* plane[3] = {nullptr, nullptr, nullptr};
};

// The forward reference, the backward reference and the B-picture buffer.
class FrameBuffers {
public:
    void Allocate(const FrameGeometry& g);
    void Release();
    bool Allocated() const { return m_storage != nullptr; }

    FramePlanes forward;
    FramePlanes backward;
    FramePlanes bPicture;

    // Forward and backward references exchange places.
    void SwapReferences() { std::swap(forward, backward); }

private:
    std::unique_ptr<uint8_t[]> m_storage;
};

}  // namespace dvdvideo
