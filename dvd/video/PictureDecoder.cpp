// Decoding of one picture: slices, macroblocks, reconstruction and output order.
#include "PictureDecoder.h"

#include <algorithm>
#include <cstring>

#include "DecodeStatus.h"
#include "Idct.h"

namespace dvdvideo {

namespace {
inline uint8_t ClampSample(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
// Keeps the shift 16 << r_size in range: an f_code of 0 gives 0, and 20 gives 14.
inline int RSize(int fcode) { return std::clamp(fcode - 1, 0, 14); }

// Sample writers of one 8x8 block of a single value.
void AddBlockValue(uint8_t* dst, int stride, int add) {
    // Adds one signed value to all 64 samples, clamping each to [0, 255]; used for DC-only
    // non-intra blocks.
    for (int r = 0; r < 8; ++r, dst += stride)
        for (int c = 0; c < 8; ++c) {
            const int v = dst[c] + add;
            dst[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
}

void FillBlock(uint8_t* dst, int stride, uint8_t v) {
    for (int r = 0; r < 8; ++r, dst += stride) std::memset(dst, v, 8);
}
}  // namespace

PictureDecoder::PictureDecoder(VideoBitReader& bits, VideoHeaders& headers, const VlcTables& tables,
                               int& status, const SequenceParams& seq, const PictureParams& pic)
    : m_bits(bits),
      m_headers(headers),
      m_tables(tables),
      m_status(status),
      m_seq(seq),
      m_pic(pic),
      m_blocks(bits, tables, status, seq, pic),
      m_vectors(bits, tables, status) {
    // Blocks start zeroed. The transform calls and the DC-only path clear them after use, so each
    // macroblock starts from zero coefficients.
    std::memset(m_block, 0, sizeof m_block);
}

// Clears only the frame counter and field and pending-reference state; buffers are left as they
// are.
void PictureDecoder::Reset() {
    m_frameCounter = 0;
    m_secondField = false;
    m_referencePending = false;
    m_pendingInForward = false;
}

void PictureDecoder::decode_picture() {
    const int type = m_pic.picture_coding_type;
    const bool frame = m_pic.picture_structure == kFramePicture;
    // A frame picture ends any field pairing, so a lone earlier field is not paired with the next
    // field.
    if (frame) m_secondField = false;
    if (type < kPictureI || type > kPictureB || !m_buffers || !m_buffers->Allocated() ||
        m_pic.picture_structure < kTopField)
        return;  // D pictures and damaged headers are passed over
    // A field's macroblock rows span two frame rows each: a frame of an odd
    // count of them (a progressive sequence's) has no room for field pictures.
    if (!frame && (m_geometry->mbHeight & 1)) return;
    // In intra-only mode, P and B pictures are skipped unless opening is set.
    if (m_options.intraOnly && !m_options.opening && type != kPictureI) return;

    if (!m_options.audioOnly) {
        FramePlanes target;
        if (type == kPictureB) {
            target = m_buffers->bPicture;
        } else {
            // References swap once per frame or field pair: the second field decodes into the same
            // backward buffer as the first, and the old backward becomes forward.
            if (frame || !m_secondField) {
                m_buffers->SwapReferences();
                // Until this picture is whole, the last whole one is the forward reference.
                if (m_referencePending) m_pendingInForward = true;
            }
            target = m_buffers->backward;
        }
        m_frames.geometry = m_geometry;
        m_frames.picture = &m_pic;
        m_frames.forward = m_buffers->forward;
        m_frames.backward = m_buffers->backward;
        m_frames.current = target;
        m_frames.secondField = m_secondField;
        // A field picture covers half the macroblocks; for example, 45x36 gives 1620 in a frame
        // picture and 810 in a field.
        m_macroblockCount = m_geometry->mbWidth * m_geometry->mbHeight / (frame ? 1 : 2);
        m_lastMacroblockDone = false;
        DecodeSlices();
    }

    // Pictures ending with a status above kStatusStopLevel are neither output nor counted.
    if (m_status > kStatusStopLevel) return;
    bool counted = true;
    if (m_frameCounter > 0) {
        if (!frame && !m_secondField) {
            m_secondField = true;
            counted = false;
        } else {
            const FramePlanes& out = type == kPictureB ? m_buffers->bPicture : m_buffers->forward;
            if (m_sink) m_sink->output_picture(out, m_frameCounter - 1);
            if (!frame) m_secondField = !m_secondField;
        }
    } else if (!frame) {
        // Before any frame is counted, a first field toggles m_secondField to true and so is not
        // counted; its second field toggles it back and is counted.
        m_secondField = !m_secondField;
    }
    if (counted && !m_secondField) {
        ++m_frameCounter;
        if (type != kPictureB) {
            // A new reference stays pending until the next reference or a flush outputs it; it
            // lies in backward until a later swap moves it.
            m_referencePending = true;
            m_pendingInForward = false;
        }
    }
    // A status below kStatusStopLevel is reset, so the next picture starts from kStatusRunning.
    if (m_status < kStatusStopLevel) m_status = kStatusRunning;
}

// Outputs the held-back last reference. After a swap the reference lies in forward, otherwise in
// backward. Returns false when nothing is pending, the buffers are missing, or no frame has been
// counted.
bool PictureDecoder::FlushReference() {
    if (!m_referencePending || !m_buffers || !m_buffers->Allocated() || m_frameCounter == 0)
        return false;
    m_referencePending = false;
    const FramePlanes& last = m_pendingInForward ? m_buffers->forward : m_buffers->backward;
    m_pendingInForward = false;
    if (m_sink) m_sink->output_picture(last, m_frameCounter - 1);
    ++m_frameCounter;
    return true;
}

void PictureDecoder::DecodeSlices() {
    // Decodes slices until an error reaches kStatusStopLevel or a slice finishes the picture's
    // last macroblock.
    while (m_status < kStatusStopLevel && !m_lastMacroblockDone) {
        const uint32_t code = m_bits.next_start_code();
        if (m_status >= kStatusStopLevel) break;
        // Only the low byte of the start code tells slices apart.
        const uint32_t sc = code & 0xFF;
        if (sc < kSliceStartCodeFirst || sc > kSliceStartCodeLast) {
            // Left in the window for the next header search.
            m_status = kStatusBadMotionCode;
            break;
        }
        // The start code is consumed only after it is known to be a slice code.
        m_bits.flush_bits(32);
        DecodeSlice(sc);
        if (m_status >= kStatusStopLevel) break;
        // A status below kStatusStopLevel is reset after each slice, so the next slice still
        // decodes.
        m_status = kStatusRunning;
    }
}

// Each escape adds 33 and stuffing codes are skipped; for example, two escapes and then code 5
// give 71. Reading stops as soon as the status is not running. An undecodable code sets an error
// unless one is already set, and the method returns 0.
int PictureDecoder::DecodeAddressIncrement() {
    int increment = 0;
    while (m_status == kStatusRunning) {
        const VlcLookup::Entry& e =
            m_tables.macroblockAddressIncrement.Decode(m_bits.show_bits(32));
        if (e.value == kNoCode) break;
        m_bits.flush_bits(e.length);
        if (e.value == kMbaEscape) {
            increment += 33;
            continue;
        }
        if (e.value == kMbaStuffing) continue;
        return increment + e.value;
    }
    if (m_status == kStatusRunning) m_status = kStatusBadAddressIncrement;
    return 0;
}

void PictureDecoder::DecodeSlice(uint32_t sliceCode) {
    const int extension = m_headers.parse_slice_header();
    m_quantiserScale = m_headers.quantiser_scale();
    const int increment = DecodeAddressIncrement();
    if (m_status) return;
    // The slice code gives the macroblock row and the increment the column. Example: mbWidth 45,
    // extension 0, code 3, increment 1 gives 2 * 45 + 0 = 90, the first macroblock of row 2.
    int64_t address =
        int64_t(extension * 128 + int(sliceCode) - 1) * m_geometry->mbWidth + increment - 1;
    // A slice that starts beyond the picture is dropped without an error.
    if (address >= m_macroblockCount) return;  // the slice lies outside the picture
    // Slice starts reset the DC predictors, the motion predictors and the previous macroblock
    // type.
    m_blocks.ResetDcPredictors();
    m_motion.ResetPredictors();
    m_prevType = 0;
    // remaining counts down to the next coded macroblock. An increment of n means n - 1 skipped
    // macroblocks, then one coded macroblock.
    int remaining = 1;
    // The picture's last macroblock counts as done once its slice ends cleanly.
    bool reachedLast = false;
    for (;;) {
        // Every macroblock, skipped ones included, must lie inside the picture.
        if (address >= m_macroblockCount) {
            m_status = kStatusBadAddressIncrement;
            return;
        }
        if (remaining == 1)
            DecodeMacroblock(int(address));
        else
            SkippedMacroblock(int(address));
        if (m_status) return;
        if (address == m_macroblockCount - 1) reachedLast = true;
        ++address;
        if (--remaining == 0) {
            // Twenty-three zero bits mark the end of the slice.
            if (m_bits.show_bits(23) == 0) break;
            remaining = DecodeAddressIncrement();
            if (m_status) return;
        }
    }
    // Setting this flag stops DecodeSlices after this slice.
    if (reachedLast) m_lastMacroblockDone = true;
}

int PictureDecoder::MacroblockType() {
    const VlcLookup& t = m_pic.picture_coding_type == kPictureI   ? m_tables.macroblockTypeI
                         : m_pic.picture_coding_type == kPictureP ? m_tables.macroblockTypeP
                                                                  : m_tables.macroblockTypeB;
    const VlcLookup::Entry& e = t.Decode(m_bits.show_bits(32));
    if (e.value == kNoCode) {
        m_status = kStatusBadMacroblockType;
        return -1;
    }
    m_bits.flush_bits(e.length);
    return e.value;
}

// Predicts from the forward reference with a zero vector. Field pictures read the field of their
// own parity.
void PictureDecoder::ZeroVectorPrediction(int mbx, int mby) {
    if (m_pic.picture_structure == kFramePicture) {
        m_predictor.form_component_prediction(m_frames, m_frames.forward, -1, -1, 16 * mbx,
                                              16 * mby, 16, 0, 0, false);
    } else {
        const int parity = m_pic.picture_structure == kBottomField ? 1 : 0;
        m_predictor.form_component_prediction(m_frames, m_frames.forward, parity, parity, 16 * mbx,
                                              16 * mby, 16, 0, 0, false);
    }
}

void PictureDecoder::DecodeMacroblock(int address) {
    const int mbw = m_geometry->mbWidth;
    const int mbx = address % mbw, mby = address / mbw;
    const int type = MacroblockType();
    if (type < 0) return;
    const bool mpeg2 = m_seq.mpeg2;
    const bool frame = m_pic.picture_structure == kFramePicture;
    const bool intra = type & kMbIntra;
    const bool concealment = intra && mpeg2 && m_pic.concealment_motion_vectors;

    int motionType = kMotionNone;
    // MPEG-1 and frame_pred_frame_dct frame pictures imply frame motion; otherwise two bits select
    // the motion type.
    if (type & (kMbForward | kMbBackward)) {
        if (!mpeg2 || (frame && m_pic.frame_pred_frame_dct))
            motionType = kMotionFrame;
        else
            motionType = int(m_bits.get_bits(2));
    } else if (concealment) {
        motionType = frame ? kMotionFrame : kMotionField;
    }
    m_dctType = 0;
    // The DCT type bit is present only for frame pictures without frame_pred_frame_dct, and only
    // in macroblocks that carry coefficients.
    if (mpeg2 && frame && !m_pic.frame_pred_frame_dct && (type & (kMbIntra | kMbPattern)))
        m_dctType = int(m_bits.get_bit());
    if (type & kMbQuant) m_quantiserScale = m_headers.QuantiserScale(int(m_bits.get_bits(5)));

    if (mpeg2) {
        int count = 1;
        bool fieldFormat = false, dmv = false;
        // Frame pictures: field motion gives two field vectors, and dual prime gives one field
        // vector plus a dmvector. Field pictures always use field format, and 16x8 motion gives
        // two vectors.
        if (frame) {
            if (motionType == kMotionField) {
                count = 2;
                fieldFormat = true;
            } else if (motionType == kMotionDualPrime) {
                fieldFormat = dmv = true;
            }
        } else {
            fieldFormat = true;
            if (motionType == kMotion16x8)
                count = 2;
            else if (motionType == kMotionDualPrime)
                dmv = true;
        }
        // Only field vectors in frame pictures scale the vertical predictor.
        const bool mvscale = fieldFormat && frame;
        if ((type & kMbForward) || concealment)
            m_vectors.motion_vectors(m_motion, 0, count, fieldFormat, RSize(m_pic.f_code[0][0]),
                                     RSize(m_pic.f_code[0][1]), dmv, mvscale);
        if (type & kMbBackward)
            m_vectors.motion_vectors(m_motion, 1, count, fieldFormat, RSize(m_pic.f_code[1][0]),
                                     RSize(m_pic.f_code[1][1]), dmv, mvscale);
    } else {
        // MPEG-1 has one vector per direction, uses the same r_size for both components and may be
        // full-pel.
        for (int s = 0; s < 2; ++s) {
            if (!(type & (s ? kMbBackward : kMbForward))) continue;
            const int r = RSize(s ? m_pic.backward_f_code : m_pic.forward_f_code);
            const bool fullPel = s ? m_pic.full_pel_backward_vector : m_pic.full_pel_forward_vector;
            m_vectors.motion_vector(m_motion.PMV[0][s], m_motion.dmvector, r, r, false, false,
                                    fullPel);
            m_motion.PMV[1][s][0] = m_motion.PMV[0][s][0];
            m_motion.PMV[1][s][1] = m_motion.PMV[0][s][1];
        }
    }
    if (m_status) return;
    // Skips the bit that follows concealment vectors.
    if (concealment) m_bits.flush_bits(1);

    const int blocks = m_geometry->blockCount;
    uint32_t pattern;
    if (type & kMbPattern) {
        const VlcLookup::Entry& e = m_tables.codedBlockPattern.Decode(m_bits.show_bits(32));
        if (e.value == kNoCode) {
            m_status = kStatusBadBlockPattern;
            return;
        }
        m_bits.flush_bits(e.length);
        pattern = uint32_t(e.value);
        // Bit (blocks - 1 - i) flags block i. The 4:2:2 format appends 2 bits and 4:4:4 appends 6;
        // in 4:2:0, bit 5 flags block 0.
        if (m_geometry->chromaFormat == kChroma422) pattern = pattern << 2 | m_bits.get_bits(2);
        if (m_geometry->chromaFormat == kChroma444) pattern = pattern << 6 | m_bits.get_bits(6);
    } else {
        // Without a pattern, intra macroblocks code every block; 6 blocks give 0x3F.
        pattern = intra ? (1u << blocks) - 1 : 0;
    }

    // Non-intra macroblocks break DC prediction, and intra macroblocks without concealment vectors
    // break motion prediction.
    if (!intra) m_blocks.ResetDcPredictors();
    if (intra && !concealment) m_motion.ResetPredictors();

    for (int i = 0; i < blocks; ++i) {
        if (!(pattern & (1u << (blocks - 1 - i)))) continue;
        // Blocks 0-3 are luma, and the following blocks alternate between chroma components 1 and
        // 2; for example, block 6 maps to 1.
        const int component = i < 4 ? 0 : 1 + ((i - 4) & 1);
        m_blockWhere[i] = intra ? m_blocks.DecodeIntra(m_block[i], component, m_quantiserScale)
                                : m_blocks.DecodeNonIntra(m_block[i], component, m_quantiserScale);
        if (m_status) {
            // Clearing all blocks keeps partly decoded coefficients out of later macroblocks.
            std::memset(m_block, 0, sizeof m_block);
            return;
        }
    }

    if (!intra) {
        // A P macroblock without a forward vector predicts at zero motion and resets the
        // predictors.
        if (m_pic.picture_coding_type == kPictureP && !(type & kMbForward)) {
            m_motion.ResetPredictors();
            ZeroVectorPrediction(mbx, mby);
        } else {
            m_predictor.form_predictions(m_frames, mbx, mby, type & kMbForward, type & kMbBackward,
                                         motionType, m_motion, m_status);
        }
    }
    // The prediction is written first, so the non-intra transform adds the residual onto it.
    Reconstruct(mbx, mby, intra, pattern);
    m_prevType = type;
}

void PictureDecoder::SkippedMacroblock(int address) {
    const int mbw = m_geometry->mbWidth;
    const int mbx = address % mbw, mby = address / mbw;
    m_blocks.ResetDcPredictors();
    // Only the intra bit is cleared, so the directions of the previous macroblock carry into
    // skipped B macroblocks.
    m_prevType &= ~kMbIntra;
    if (m_pic.picture_coding_type == kPictureP) {
        m_motion.ResetPredictors();
        ZeroVectorPrediction(mbx, mby);
    } else if (m_pic.picture_coding_type == kPictureB) {
        const bool frame = m_pic.picture_structure == kFramePicture;
        MotionState m = m_motion;
        if (!frame) {
            const int parity = m_pic.picture_structure == kBottomField ? 1 : 0;
            m.motion_vertical_field_select[0][0] = m.motion_vertical_field_select[0][1] = parity;
        }
        m_predictor.form_predictions(m_frames, mbx, mby, m_prevType & kMbForward,
                                     m_prevType & kMbBackward, frame ? kMotionFrame : kMotionField,
                                     m, m_status);
    }
}

void PictureDecoder::Reconstruct(int mbx, int mby, bool intra, uint32_t pattern) {
    const FrameGeometry& g = *m_geometry;
    const bool fieldPicture = m_pic.picture_structure != kFramePicture;
    const int bottom = m_pic.picture_structure == kBottomField ? 1 : 0;
    const bool fieldDct = !fieldPicture && m_dctType;
    for (int i = 0; i < g.blockCount; ++i) {
        if (!(pattern & (1u << (g.blockCount - 1 - i)))) continue;
        const int component = i < 4 ? 0 : 1 + ((i - 4) & 1);
        const int planeStride = component ? g.chromaWidth : g.codedWidth;
        uint8_t* base = m_frames.current.plane[component];
        int stride = planeStride;
        // A bottom field starts one row down, and fields step two frame rows per field row.
        if (fieldPicture) {
            base += bottom * planeStride;
            stride *= 2;
        }
        int x, y, step = stride;
        int blockColumn, blockRow;
        bool fieldBlock = fieldDct;
        if (component == 0) {
            // Luma block i sits at column i & 1 and row (i >> 1) & 1. With field DCT, block rows
            // interleave. Example: block 3 gives x = 16 * mbx + 8; y is 16 * mby + 8 with frame
            // DCT, or 16 * mby + 1 with step 2 * stride for field DCT.
            blockColumn = i & 1;
            blockRow = (i >> 1) & 1;
            x = 16 * mbx;
            y = 16 * mby;
        } else {
            const int j = (i - 4) >> 1;
            if (g.chromaFormat == kChroma420) {
                blockColumn = blockRow = 0;
                // 4:2:0 chroma blocks are never field-interleaved.
                fieldBlock = false;
                x = 8 * mbx;
                y = 8 * mby;
            } else if (g.chromaFormat == kChroma422) {
                blockColumn = 0;
                blockRow = j;
                x = 8 * mbx;
                y = 16 * mby;
            } else {
                blockColumn = j >> 1;
                blockRow = j & 1;
                x = 16 * mbx;
                y = 16 * mby;
            }
        }
        x += 8 * blockColumn;
        if (fieldBlock) {
            y += blockRow;
            step = 2 * stride;
        } else {
            y += 8 * blockRow;
        }
        uint8_t* dst = base + size_t(y) * stride + x;
        int16_t* b = m_block[i];
        const int where = m_blockWhere[i];
        if (where & kBlockDcOnly) {
            // DC only: the transform gives one value everywhere.
            const int v = std::clamp((b[0] + 4) >> 3, -256, 255);
            if (intra)
                FillBlock(dst, step, ClampSample(128 + v));
            else
                AddBlockValue(dst, step, v);
            // Clearing the DC leaves the block all zero for its next use.
            b[0] = 0;
            continue;
        }
        if (intra)
            idct_put(b, BlockRows(where), BlockColumns(where), dst, step);
        else
            idct_add(b, BlockRows(where), BlockColumns(where), dst, step);
    }
}

}  // namespace dvdvideo
