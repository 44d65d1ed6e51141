// Hand-made streams: field pictures and their references, output order, and
// the damaged cases the decoder must survive without touching memory it
// does not own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "SyntheticStream.h"
#include "video/ByteSource.h"
#include "video/DecodeStatus.h"
#include "video/FrameStore.h"
#include "video/Idct.h"
#include "video/ScanTables.h"
#include "video/VideoDecoder.h"

namespace {

using namespace dvdvideo;
using synth::BitWriter;
using synth::PictureSpec;
using synth::SequenceSpec;

// Decodes a whole stream and keeps every output frame.
struct Decoded {
    std::vector<OutputFrame> frames;
    std::vector<uint32_t> outputAfterPicture;  // frames queued after each picture
    FrameGeometry g;
    int status = 0;

    explicit Decoded(std::vector<uint8_t> es) {
        MemoryByteSource source(std::move(es), 7);  // odd refills: the reader must not care
        VideoDecoder decoder;
        FrameStore store(decoder.Status());
        decoder.SetSource(&source);
        decoder.video_bitreader_init();
        if (!decoder.OpenSequence()) return;
        g = decoder.Geometry();
        store.SetGeometry(g);
        decoder.SetSink(&store);
        source.Rewind();
        decoder.video_bitreader_init();
        while (decoder.Status() < kStatusStopLevel && decoder.find_picture_header()) {
            decoder.decode_picture();
            outputAfterPicture.push_back(uint32_t(store.QueueLength()));
        }
        status = decoder.Status();
        decoder.Status() = 0;
        decoder.FlushReference();
        OutputFrame f;
        while (store.TakeFrame(f)) frames.push_back(std::move(f));
    }
    int Y(size_t frame, int x, int y) const {
        return frames.at(frame).plane[0][y * g.codedWidth + x];
    }
    int Cb(size_t frame, int x, int y) const {
        return frames.at(frame).plane[1][y * g.chromaWidth + x];
    }
    bool Flat(size_t frame, int y, int cb, int cr) const {
        const OutputFrame& f = frames.at(frame);
        for (int i = 0; i < g.codedWidth * g.codedHeight; ++i)
            if (f.plane[0][i] != y) {
                ADD_FAILURE() << "luma " << i << " is " << int(f.plane[0][i]);
                return false;
            }
        for (int i = 0; i < g.chromaWidth * g.chromaHeight; ++i)
            if (f.plane[1][i] != cb || f.plane[2][i] != cr) {
                ADD_FAILURE() << "chroma " << i << " is " << int(f.plane[1][i]) << ","
                              << int(f.plane[2][i]);
                return false;
            }
        return true;
    }
};

void IntraPicture(BitWriter& w, const SequenceSpec& s, PictureSpec p, int y, int cb, int cr) {
    synth::WritePictureHeader(w, s, p);
    const int rows = p.structure == 3 ? s.height / 16 : s.height / 32;
    for (int r = 0; r < rows; ++r) synth::WriteIntraSlice(w, r, s.width / 16, y, cb, cr);
}

// The header of an interlaced sequence of the default size.
SequenceSpec InterlacedSequence(BitWriter& w) {
    SequenceSpec s;
    s.progressive = false;
    synth::WriteSequenceHeader(w, s);
    return s;
}

// The two field pictures of an interlaced frame, top first.
struct FieldPair {
    PictureSpec top, bottom;
    explicit FieldPair(int temporalReference = 0) {
        top.structure = 1;
        top.progressiveFrame = false;
        top.temporalReference = temporalReference;
        bottom = top;
        bottom.structure = 2;
    }
};

// A slice header for macroblock row `row` at quantiser scale code `scale`.
void StartSlice(BitWriter& w, int row, int scale = 8) {
    w.StartCode(uint8_t(row + 1));
    w.Put(uint32_t(scale), 5);
    w.Put(0, 1);
}

// The six blocks of an intra macroblock: luma DC differential `lumaDc` in the
// first block, none elsewhere, no AC coefficients.
void WriteIntraBlocks(BitWriter& w, int lumaDc) {
    for (int blk = 0; blk < 6; ++blk) {
        synth::WriteDcDifferential(w, blk == 0 ? lumaDc : 0, blk >= 4);
        w.PutCode("10");
    }
}

// A flat I picture (luma 100) of the default 64x64 sequence with `damage`
// written between its slices of rows 2 and 3: it decodes to one flat frame.
void ExpectFlatAroundDamage(const std::function<void(BitWriter&)>& damage) {
    BitWriter w;
    SequenceSpec s;
    synth::WriteSequenceHeader(w, s);
    PictureSpec i;
    synth::WritePictureHeader(w, s, i);
    for (int r = 0; r < 3; ++r) synth::WriteIntraSlice(w, r, 4, 100, 128, 128);
    damage(w);
    synth::WriteIntraSlice(w, 3, 4, 100, 128, 128);
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_TRUE(run.Flat(0, 100, 128, 128));
}

TEST(FieldPictures, AnIntraFieldPairInterleavesItsFields) {
    BitWriter w;
    const SequenceSpec s = InterlacedSequence(w);
    const FieldPair fields;
    IntraPicture(w, s, fields.top, 60, 100, 110);
    IntraPicture(w, s, fields.bottom, 200, 140, 150);
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_EQ(run.frames.size(), 1u);
    for (int y = 0; y < 64; ++y) EXPECT_EQ(run.Y(0, 5, y), y % 2 ? 200 : 60) << y;
    for (int y = 0; y < 32; ++y) EXPECT_EQ(run.Cb(0, 3, y), y % 2 ? 140 : 100) << y;
}

// A progressive sequence one macroblock row high, with field pictures in
// it (which such a sequence may not have): their macroblocks would reach
// below the frame, so they are passed over.
TEST(DamagedStreams, FieldPicturesInAFrameOfOddMacroblockRowsArePassedOver) {
    BitWriter w;
    SequenceSpec s;
    s.height = 16;
    synth::WriteSequenceHeader(w, s);
    PictureSpec frame;
    IntraPicture(w, s, frame, 60, 100, 110);
    const FieldPair fields(1);
    for (const PictureSpec& p : {fields.top, fields.bottom}) {
        synth::WritePictureHeader(w, s, p);
        synth::WriteIntraSlice(w, 0, s.width / 16, 200, 140, 150);
    }
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_GE(run.frames.size(), 1u);
    for (size_t i = 0; i < run.frames.size(); ++i)
        EXPECT_TRUE(run.Flat(i, 60, 100, 110)) << "frame " << i;
}

// A field-pair I frame, then a field-pair P frame whose top field copies the
// reference's bottom field and whose bottom field copies its own first field.
TEST(FieldPictures, SecondFieldOfAPFramePredictsFromItsFirstField) {
    BitWriter w;
    const SequenceSpec s = InterlacedSequence(w);
    const FieldPair fields;
    IntraPicture(w, s, fields.top, 60, 128, 128);
    IntraPicture(w, s, fields.bottom, 200, 128, 128);
    FieldPair predicted(1);
    PictureSpec &ptop = predicted.top, &pbottom = predicted.bottom;
    ptop.type = pbottom.type = 2;
    synth::WritePictureHeader(w, s, ptop);
    for (int r = 0; r < 2; ++r) synth::WritePredictedSlice(w, r, 4, 0, 0, ptop.fcode, true, 1);
    synth::WritePictureHeader(w, s, pbottom);
    for (int r = 0; r < 2; ++r) synth::WritePredictedSlice(w, r, 4, 0, 0, pbottom.fcode, true, 0);
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_EQ(run.frames.size(), 2u);
    // The I frame comes out once, when the P frame's second field is done.
    EXPECT_EQ(run.outputAfterPicture, std::vector<uint32_t>({0, 0, 0, 1}));
    EXPECT_EQ(run.Y(0, 0, 0), 60);
    EXPECT_EQ(run.Y(0, 0, 1), 200);
    // The skipped macroblocks between copy the same-parity field: 60 in the
    // top field, the bottom field's own first field (200) where predicted.
    for (int y = 0; y < 64; y += 2) {
        EXPECT_EQ(run.Y(1, 0, y), 200) << y;
        EXPECT_EQ(run.Y(1, 63, y), 200) << y;
        EXPECT_EQ(run.Y(1, 0, y + 1), 200) << y;
        EXPECT_EQ(run.Y(1, 20, y), 60) << "skipped, same parity " << y;
    }
}

// A field-pair I frame, then a second one that the stream's end cuts at
// every byte: the first frame comes out whole at index 0, wherever the cut.
TEST(FieldPictures, AFieldPairCutShortLeavesTheFrameBeforeItWhole) {
    BitWriter w;
    const SequenceSpec s = InterlacedSequence(w);
    const FieldPair first;
    IntraPicture(w, s, first.top, 60, 128, 128);
    IntraPicture(w, s, first.bottom, 200, 128, 128);
    const size_t secondStart = w.Bytes().size();
    const FieldPair second(1);
    IntraPicture(w, s, second.top, 90, 128, 128);
    IntraPicture(w, s, second.bottom, 30, 128, 128);
    const std::vector<uint8_t> whole = w.Bytes();
    int stopped = 0;
    for (size_t cut = secondStart + 1; cut < whole.size(); ++cut) {
        Decoded run(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        stopped += run.status > kStatusStopLevel;
        ASSERT_GE(run.frames.size(), 1u) << cut;
        ASSERT_LE(run.frames.size(), 2u) << cut;
        EXPECT_EQ(run.frames[0].frameIndex, 0u) << cut;
        for (int y = 0; y < 64; ++y) ASSERT_EQ(run.Y(0, 7, y), y % 2 ? 200 : 60) << cut;
    }
    // Some cuts stop the picture inside a slice (the rest end it at the
    // end code, which keeps it as far as it came).
    EXPECT_GT(stopped, 0);
}

TEST(OutputOrder, ReferencesComeOutOneLateAndTheLastOnFlush) {
    BitWriter w;
    SequenceSpec s;
    synth::WriteSequenceHeader(w, s);
    PictureSpec i;
    IntraPicture(w, s, i, 50, 128, 128);
    PictureSpec p;
    p.type = 2;
    p.temporalReference = 2;
    synth::WritePictureHeader(w, s, p);
    for (int r = 0; r < 4; ++r) synth::WritePredictedSlice(w, r, 4, 0, 0, p.fcode);
    PictureSpec b = i;
    b.temporalReference = 1;  // an intra-coded B picture
    b.type = 3;
    synth::WritePictureHeader(w, s, b);
    for (int r = 0; r < 4; ++r) {
        StartSlice(w, r);
        for (int mb = 0; mb < 4; ++mb) {
            w.PutCode("1");
            w.PutCode("0001 1");  // intra in a B picture
            WriteIntraBlocks(w, mb == 0 ? 90 - 128 : 0);
        }
    }
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.outputAfterPicture, std::vector<uint32_t>({0, 1, 2}));
    EXPECT_EQ(run.Y(0, 0, 0), 50);
    EXPECT_EQ(run.Y(1, 0, 0), 90);
    EXPECT_EQ(run.Y(2, 0, 0), 50);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(run.frames[k].frameIndex, k);
}

// A slice whose macroblocks run past the last one: without the check at each
// macroblock, row 4 of a 4-row luma plane lands in the chroma plane.
TEST(DamagedStreams, MacroblockAddressBeyondThePictureEndsTheSlice) {
    ExpectFlatAroundDamage([](BitWriter& w) {
        // Row 2 again: its macroblock 0, then an increment of 9 to address 17.
        StartSlice(w, 2);
        for (int mb = 0; mb < 2; ++mb) {
            synth::WriteAddressIncrement(w, mb ? 9 : 1);
            w.PutCode("1");
            WriteIntraBlocks(w, mb == 0 ? 100 - 128 : 0);
        }
    });
}

// A P picture whose vectors point thousands of samples outside the
// reference: the prediction reads the reference's edge.
TEST(DamagedStreams, VectorsOutsideTheReferenceReadItsEdge) {
    BitWriter w;
    SequenceSpec s;
    synth::WriteSequenceHeader(w, s);
    PictureSpec i;
    IntraPicture(w, s, i, 100, 90, 160);
    for (int k = 0; k < 2; ++k) {
        PictureSpec p;
        p.type = 2;
        p.fcode = 9;
        p.temporalReference = 1 + k;
        synth::WritePictureHeader(w, s, p);
        for (int r = 0; r < 4; ++r)
            synth::WritePredictedSlice(w, r, 4, k ? 4000 : -4000, k ? 3001 : -3001, p.fcode);
    }
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_EQ(run.frames.size(), 3u);
    for (size_t f = 0; f < 3; ++f) EXPECT_TRUE(run.Flat(f, 100, 90, 160)) << f;
}

// An intra block with one escaped coefficient far beyond the range: it is
// saturated to 2047 before the transform, not wrapped.
TEST(DamagedStreams, CoefficientsAreSaturatedBeforeTheTransform) {
    BitWriter w;
    SequenceSpec s;
    s.width = s.height = 16;
    synth::WriteSequenceHeader(w, s);
    PictureSpec i;
    synth::WritePictureHeader(w, s, i);
    StartSlice(w, 0, 31);  // quantiser scale 62
    w.PutCode("1");
    w.PutCode("1");
    for (int blk = 0; blk < 6; ++blk) {
        synth::WriteDcDifferential(w, 0, blk >= 4);
        if (blk == 0) {
            w.PutCode("0000 01");  // escape
            w.Put(0, 6);           // run 0: scan position 1
            w.Put(2047, 12);
        }
        w.PutCode("10");
    }
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_EQ(run.frames.size(), 1u);
    int16_t block[64] = {};
    block[kZigZagScan[1]] = 2047;  // odd sum: no mismatch change
    idct_8x8(block);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(run.Y(0, x, y), std::clamp(block[8 * y + x] + 128, 0, 255)) << x << "," << y;
}

// A picture cut short (its last rows missing) right before the next
// picture: the next picture's header must not be lost.
TEST(DamagedStreams, ANonSliceStartCodeAfterAnIncompletePictureIsKept) {
    BitWriter w;
    SequenceSpec s;
    synth::WriteSequenceHeader(w, s);
    PictureSpec i;
    synth::WritePictureHeader(w, s, i);
    for (int r = 0; r < 2; ++r) synth::WriteIntraSlice(w, r, 4, 70, 128, 128);
    PictureSpec i2 = i;
    i2.temporalReference = 1;
    IntraPicture(w, s, i2, 170, 128, 128);
    synth::WriteSequenceEnd(w);
    Decoded run(w.Bytes());
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_EQ(run.Y(0, 0, 0), 70);
    EXPECT_TRUE(run.Flat(1, 170, 128, 128));
}

// A slice whose start address lies beyond the picture is skipped whole.
TEST(DamagedStreams, ASliceStartingBeyondThePictureIsSkipped) {
    ExpectFlatAroundDamage([](BitWriter& w) { synth::WriteIntraSlice(w, 9, 4, 30, 128, 128); });
}

}  // namespace
