// Decoding of one picture: target buffer, slices, macroblocks, block
// reconstruction, and the frame counting that hands finished frames on in
// display order.
#pragma once

#include <cstdint>

#include "BitReader.h"
#include "Blocks.h"
#include "FrameBuffers.h"
#include "Headers.h"
#include "MotionVectors.h"
#include "Prediction.h"
#include "VlcTables.h"

namespace dvdvideo {

// Receives each finished frame in display order. The planes stay valid until
// the next picture is decoded.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void output_picture(const FramePlanes& planes, uint32_t frameIndex) = 0;
};

// Switches the engine sets around the picture decoder.
struct PictureDecodeOptions {
    bool audioOnly = false;  // count pictures, decode nothing
    bool intraOnly = false;  // skip P and B pictures (unless opening)
    bool opening = false;
};

class PictureDecoder {
public:
    PictureDecoder(VideoBitReader& bits, VideoHeaders& headers, const VlcTables& tables,
                   int& status, const SequenceParams& seq, const PictureParams& pic);

    void SetFrames(const FrameGeometry* geometry, FrameBuffers* buffers) {
        m_geometry = geometry;
        m_buffers = buffers;
    }
    void SetSink(PictureSink* sink) { m_sink = sink; }
    PictureDecodeOptions& Options() { return m_options; }
    BlockDecoder& Blocks() { return m_blocks; }

    void decode_picture();
    // Hands on the last reference frame, which waits for the next reference
    // otherwise; for the end of the input. False when none was waiting.
    bool FlushReference();
    // Back to the state of a fresh stream: no frames counted.
    void Reset();

    uint32_t FrameCount() const { return m_frameCounter; }

private:
    void DecodeSlices();
    void DecodeSlice(uint32_t sliceCode);
    int DecodeAddressIncrement();
    void DecodeMacroblock(int address);
    void SkippedMacroblock(int address);
    void Reconstruct(int mbx, int mby, bool intra, uint32_t pattern);
    void ZeroVectorPrediction(int mbx, int mby);
    int MacroblockType();

    VideoBitReader& m_bits;
    VideoHeaders& m_headers;
    const VlcTables& m_tables;
    int& m_status;
    const SequenceParams& m_seq;
    const PictureParams& m_pic;
    BlockDecoder m_blocks;
    MotionVectorDecoder m_vectors;
    MacroblockPredictor m_predictor;

    const FrameGeometry* m_geometry = nullptr;
    FrameBuffers* m_buffers = nullptr;
    PictureSink* m_sink = nullptr;
    PictureDecodeOptions m_options;

    // Per picture.
    PredictionFrames m_frames;
    int m_macroblockCount = 0;
    bool m_lastMacroblockDone = false;
    // Per slice and macroblock.
    MotionState m_motion;
    int m_prevType = 0;
    int m_dctType = 0;
    int m_quantiserScale = 1;
    alignas(32) int16_t m_block[12][64];
    int m_blockWhere[12];  // where each block's coefficients lie (kBlock* bits)

    // Frame counting.
    uint32_t m_frameCounter = 0;
    bool m_secondField = false;
    // The last whole reference frame waits to be handed out; it lies in the
    // forward reference while a reference picture after it is being decoded
    // (or stopped short, or has only its first field).
    bool m_referencePending = false;
    bool m_pendingInForward = false;
};

}  // namespace dvdvideo
