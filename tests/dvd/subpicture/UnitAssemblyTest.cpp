// Collecting subpicture units from payload chunks.
#include <gtest/gtest.h>

#include "DecoderSupport.h"

namespace spufix {
namespace {

// A 20-wide bitmap of value 1 with value 2 in columns 5 to 12 of rows 2 and 3. With the default
// colour and contrast, its top-left pixel samples as {15, 1}.
UnitSpec SmallUnit(int x, int stopDelay, int height = 6) {
    UnitSpec spec;
    spec.bitmap = IndexedBitmap(20, height, 1);
    spec.bitmap.fill(5, 2, 8, 2, 2);
    spec.x = x;
    spec.y = 40;
    spec.stopDelay = stopDelay;
    return spec;
}

struct SplitCase {
    const char* name;
    // Lengths of all pieces but the last, which takes the rest; 0 stands for
    // all but the unit's last byte.
    std::vector<size_t> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class UnitSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(UnitSplit, DecodesWhenTheLastPieceArrives) {
    // A stop delay of 88 is one second in 1/88 s.
    const std::vector<uint8_t> unit = BuildUnit(SmallUnit(30, 88));
    SubpictureDecoder decoder = TestDecoder(160, 120);
    size_t at = 0;
    for (size_t length : GetParam().pieces) {
        // Zero stands for all but the unit's last byte, counted from the current offset.
        if (length == 0) length = unit.size() - at - 1;
        const SubpictureChunkResult r =
            decoder.decode_subpicture_chunk(unit.data() + at, length, 5.0);
        // No unit may decode before the last piece, wherever the split falls, including between
        // the two bytes of the size field.
        EXPECT_EQ(r.decoded, 0) << "after " << at + length << " bytes";
        at += length;
    }
    const SubpictureChunkResult r =
        decoder.decode_subpicture_chunk(unit.data() + at, unit.size() - at, 5.0);
    EXPECT_EQ(r.decoded, 1);
    EXPECT_EQ(r.rejected, 0);
    // With a start delay of 0, the start time is the call's time stamp.
    EXPECT_DOUBLE_EQ(decoder.start_time(), 5.0);
    EXPECT_EQ(SampleAt(decoder.canvas(), 30, 40), (CanvasSample{15, 1}));
}

INSTANTIATE_TEST_SUITE_P(Pieces, UnitSplit,
                         ::testing::Values(SplitCase{"ThreeChunks", {10, 12}},
                                           SplitCase{"OneByteThenAll", {1}},
                                           SplitCase{"HeaderByteByByte", {1, 1, 1, 1}},
                                           SplitCase{"SplitInsideTheSizeField", {1, 30}},
                                           SplitCase{"AllButTheLastByte", {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SubpictureUnitAssembly, ChunkWithTheNextUnitsStartKeepsItForThatUnit) {
    const std::vector<uint8_t> first = BuildUnit(SmallUnit(10, 88));
    // Sizes differ, so that a size kept from the first unit shows.
    const std::vector<uint8_t> second = BuildUnit(SmallUnit(70, 176, 11));
    ASSERT_NE(first.size(), second.size());
    // One kept byte splits the size field, 3 splits the control offset, 4 is the whole header, and
    // 9 reaches into the field data.
    for (size_t kept : {1u, 3u, 4u, 9u}) {
        SCOPED_TRACE(kept);
        SubpictureDecoder decoder = TestDecoder(160, 120);
        std::vector<uint8_t> chunk = first;
        chunk.insert(chunk.end(), second.begin(), second.begin() + kept);
        EXPECT_EQ(Feed(decoder, chunk, 1.0).decoded, 1);
        // 88/88 s of stop delay plus the 0.3 s hold, counted from 1.0.
        EXPECT_DOUBLE_EQ(decoder.end_time(), 1.0 + 1.0 + 0.3);
        const std::vector<uint8_t> rest(second.begin() + kept, second.end());
        EXPECT_EQ(Feed(decoder, rest, 2.0).decoded, 1);
        // The second unit is timed from 2.0, the call that completes it, not from 1.0, when its
        // first bytes arrived: 2.0 + 176/88 + 0.3.
        EXPECT_DOUBLE_EQ(decoder.end_time(), 2.0 + 2.0 + 0.3);
        EXPECT_EQ(SampleAt(decoder.canvas(), 70, 40), (CanvasSample{15, 1}));
        // The first unit's pixels are gone once the second has decoded.
        EXPECT_EQ(SampleAt(decoder.canvas(), 10, 40), (CanvasSample{0, -1}));
    }
}

TEST(SubpictureUnitAssembly, EveryUnitOfAChunkIsDecodedAndTheLastStays) {
    std::vector<uint8_t> chunk = BuildUnit(SmallUnit(10, 88));
    const std::vector<uint8_t> second = BuildUnit(SmallUnit(70, 176));
    chunk.insert(chunk.end(), second.begin(), second.end());
    SubpictureDecoder decoder = TestDecoder(160, 120);
    // Both units in one chunk decode, and the canvas holds only the last one.
    EXPECT_EQ(Feed(decoder, chunk).decoded, 2);
    EXPECT_EQ(SampleAt(decoder.canvas(), 70, 40), (CanvasSample{15, 1}));
    EXPECT_EQ(SampleAt(decoder.canvas(), 10, 40), (CanvasSample{0, -1}));
}

TEST(SubpictureUnitAssembly, ChunksLargerThanTheUnitBufferStayInBounds) {
    // The largest unit a size field allows, then a whole unit and the start of
    // a third, all in one chunk of more than 64 KiB.
    std::vector<uint8_t> largest = BuildUnit(SmallUnit(10, 88));
    // 65535 is the largest value the 16-bit size field can hold. The zero padding comes after the
    // control sequence, whose offset is unchanged, so the unit still decodes.
    largest.resize(65535, 0);
    largest[0] = 0xFF;
    largest[1] = 0xFF;
    std::vector<uint8_t> chunk = largest;
    const std::vector<uint8_t> second = BuildUnit(SmallUnit(70, 176));
    chunk.insert(chunk.end(), second.begin(), second.end());
    chunk.insert(chunk.end(), second.begin(), second.begin() + 10);
    ASSERT_GT(chunk.size(), SubpictureUnitAssembler::kCapacity);

    SubpictureDecoder decoder = TestDecoder(160, 120);
    const SubpictureChunkResult r = Feed(decoder, chunk);
    // The oversized unit and the second unit decode from this chunk. The trailing 10 bytes are
    // held and completed by the next call.
    EXPECT_EQ(r.decoded, 2);
    EXPECT_EQ(r.rejected, 0);
    const std::vector<uint8_t> rest(second.begin() + 10, second.end());
    EXPECT_EQ(Feed(decoder, rest).decoded, 1);
}

TEST(SubpictureUnitAssembly, ASizeBelowTheHeaderDropsTheChunkWithAReason) {
    SubpictureDecoder decoder = TestDecoder(160, 120);
    // A size of 2 is below the 4 bytes of size and control offset.
    const std::vector<uint8_t> damaged = {0x00, 0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
    const SubpictureChunkResult r = Feed(decoder, damaged);
    EXPECT_EQ(r.decoded, 0);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_NE(r.error.find("smaller than its header"), std::string::npos) << r.error;
    // A fresh unit decodes right after the rejection, so no bytes of the damaged chunk are left
    // held.
    EXPECT_EQ(Feed(decoder, BuildUnit(SmallUnit(10, 88))).decoded, 1);
}

TEST(SubpictureUnitAssembly, ADamagedUnitIsRejectedAndThePreviousOneStays) {
    SubpictureDecoder decoder = TestDecoder(160, 120);
    ASSERT_EQ(Feed(decoder, BuildUnit(SmallUnit(10, 88)), 3.0).decoded, 1);
    std::vector<uint8_t> damaged = BuildUnit(SmallUnit(70, 176));
    // The control offset's high byte becomes 0xFF, an offset of at least 0xFF00, far beyond this
    // small unit.
    damaged[2] = 0xFF;  // control offset past the unit
    const SubpictureChunkResult r = Feed(decoder, damaged, 9.0);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_NE(r.error.find("control sequence offset"), std::string::npos) << r.error;
    // The rejected unit leaves the earlier unit's time and canvas as they were.
    EXPECT_DOUBLE_EQ(decoder.start_time(), 3.0);
    EXPECT_EQ(SampleAt(decoder.canvas(), 10, 40), (CanvasSample{15, 1}));
}

TEST(SubpictureUnitAssembly, ResetForgetsHeldBytesAndTheUnit) {
    SubpictureDecoder decoder = TestDecoder(160, 120);
    ASSERT_EQ(Feed(decoder, BuildUnit(SmallUnit(10, 88)), 3.0).decoded, 1);
    const std::vector<uint8_t> unit = BuildUnit(SmallUnit(70, 176));
    // Leaves 7 bytes of an unfinished unit held.
    decoder.decode_subpicture_chunk(unit.data(), 7, 0.0);
    // Reset takes the canvas size again.
    decoder.reset_subpicture(160, 120);
    EXPECT_FALSE(decoder.shows_at(3.0));
    EXPECT_EQ(SampleAt(decoder.canvas(), 10, 40), (CanvasSample{0, -1}));
    // The held bytes are gone: a whole unit fed now decodes by itself.
    EXPECT_EQ(Feed(decoder, unit, 4.0).decoded, 1);
    EXPECT_DOUBLE_EQ(decoder.start_time(), 4.0);
}

}  // namespace
}  // namespace spufix
