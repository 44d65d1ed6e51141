// Picture geometry and the decoder's frame buffers.
#include "FrameBuffers.h"

#include <cstring>

namespace dvdvideo {

bool FrameGeometry::FromSequence(const SequenceParams& seq) {
    if (seq.horizontal_size <= 0 || seq.vertical_size <= 0) return false;
    if (seq.horizontal_size > kMaxSize || seq.vertical_size > kMaxSize) return false;
    // MPEG-1 is always progressive 4:2:0; the sequence extension fields count only for MPEG-2.
    const bool progressive = !seq.mpeg2 || seq.progressive_sequence;
    const int format = seq.mpeg2 ? seq.chroma_format : kChroma420;
    mbWidth = (seq.horizontal_size + 15) / 16;
    // Interlaced frames round the height up to whole 32-line field pairs. Height 100 gives 8 rows
    // (128 lines), where a progressive sequence gives 7 (112).
    mbHeight = progressive ? (seq.vertical_size + 15) / 16 : 2 * ((seq.vertical_size + 31) / 32);
    codedWidth = 16 * mbWidth;
    codedHeight = 16 * mbHeight;
    chromaFormat = format;
    chromaWidth = format == kChroma444 ? codedWidth : codedWidth / 2;
    chromaHeight = format == kChroma420 ? codedHeight / 2 : codedHeight;
    // Four luma blocks plus two, four or eight chroma blocks.
    blockCount = format == kChroma420 ? 6 : format == kChroma422 ? 8 : 12;
    displayWidth = seq.horizontal_size;
    displayHeight = seq.vertical_size;
    return true;
}

void FrameBuffers::Allocate(const FrameGeometry& g) {
    const size_t luma = size_t(g.codedWidth) * g.codedHeight;
    const size_t chroma = size_t(g.chromaWidth) * g.chromaHeight;
    // One frame is the luma plane plus two chroma planes. For example, 720x576 4:2:0 gives 414720
    // + 2 * 103680 = 622080 bytes.
    const size_t frame = luma + 2 * chroma;
    // All three frames share one allocation, with each frame's planes back to back in Y, Cb, Cr
    // order.
    m_storage = std::make_unique<uint8_t[]>(3 * frame);
    FramePlanes* sets[3] = {&forward, &backward, &bPicture};
    for (int i = 0; i < 3; ++i) {
        uint8_t* base = m_storage.get() + i * frame;
        sets[i]->plane[0] = base;
        sets[i]->plane[1] = base + luma;
        sets[i]->plane[2] = base + luma + chroma;
    }
    // Start from mid-grey luma and chroma, as a decoder shows a missing reference.
    std::memset(m_storage.get(), 128, 3 * frame);
}

void FrameBuffers::Release() {
    m_storage.reset();
    // Clearing the plane pointers leaves none of them pointing into the freed storage.
    forward = backward = bPicture = FramePlanes{};
}

}  // namespace dvdvideo
