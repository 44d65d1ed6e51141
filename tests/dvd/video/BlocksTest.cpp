// Coefficient decoding of single non-intra blocks: the first-coefficient
// short code, sign bits, MPEG-1 and MPEG-2 escapes (forbidden levels
// included) and where the coefficients are reported to lie.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SyntheticStream.h"
#include "video/BitReader.h"
#include "video/Blocks.h"
#include "video/ByteSource.h"
#include "video/DecodeStatus.h"
#include "video/ScanTables.h"
#include "video/VlcTables.h"

namespace {

using namespace dvdvideo;

struct Coefficient {
    int scan;   // zig-zag index
    int value;  // after inverse quantisation
};

struct BlockCase {
    const char* name;
    bool mpeg2;
    std::vector<const char*> codes;  // the block's bits, end of block included
    std::vector<Coefficient> want;   // empty: a bad block
};

// Quantiser scale 2 and a flat matrix of 16: a non-intra level l gives
// (2|l| + 1) * 2 * 16 / 32 = 2|l| + 1 in MPEG-2; MPEG-1 makes it odd from
// (2|l| + 1) * 2 * 16 / 16 = 4|l| + 2, that is 4|l| + 1.
const BlockCase kCases[] = {
    {"FirstShortCode", true, {"1 0", "10"}, {{0, 3}}},
    {"FirstShortCodeNegative", true, {"1 1", "10"}, {{0, -3}}},
    {"RunAndSign", true, {"011 0", "0101 1", "10"}, {{1, 3}, {4, -3}}},
    {"Mpeg2EscapePositive", true, {"0000 01", "000010", "0000 0000 0101", "10"}, {{2, 11}}},
    {"Mpeg2EscapeNegative", true, {"0000 01", "000000", "1111 1111 1011", "10"}, {{0, -11}}},
    {"Mpeg2EscapeSaturates", true, {"0000 01", "111111", "0111 1111 1111", "10"}, {{63, 2047}}},
    {"Mpeg2EscapeLevelZeroIsForbidden", true, {"0000 01", "000001", "0000 0000 0000", "10"}, {}},
    {"Mpeg2EscapeLevelMinus2048IsForbidden",
     true,
     {"0000 01", "000001", "1000 0000 0000", "10"},
     {}},
    {"Mpeg1EscapeShort", false, {"0000 01", "000011", "0000 0101", "10"}, {{3, 21}}},
    {"Mpeg1EscapeShortNegative", false, {"0000 01", "000000", "1111 1011", "10"}, {{0, -21}}},
    {"Mpeg1EscapeLongPositive",
     false,
     {"0000 01", "000000", "0000 0000", "1000 0000", "10"},
     {{0, 513}}},
    {"Mpeg1EscapeLongNegative",
     false,
     {"0000 01", "000001", "1000 0000", "0111 1111", "10"},
     {{1, -517}}},
    {"Mpeg1EscapeLongZeroIsForbidden",
     false,
     {"0000 01", "000000", "0000 0000", "0000 0000", "10"},
     {}},
    {"RunPastTheBlockIsRefused",
     true,
     {"0000 01", "111111", "0000 0000 0001", "0000 01", "000000", "0000 0000 0001", "10"},
     {}},
};

class NonIntraBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(NonIntraBlock, DecodesTheCoefficients) {
    const BlockCase& c = GetParam();
    synth::BitWriter w;
    for (const char* code : c.codes) w.PutCode(code);
    w.Put(0xFFFFFFFF, 32);  // what follows the block
    MemoryByteSource source(w.Bytes(), 3);
    int status = kStatusRunning;
    VideoBitReader bits(status);
    bits.SetSource(&source);
    bits.video_bitreader_init();
    VlcTables tables;
    SequenceParams seq;
    seq.mpeg2 = c.mpeg2;
    std::memset(seq.non_intra_quantiser_matrix, 16, 64);
    PictureParams pic;
    BlockDecoder blocks(bits, tables, status, seq, pic);
    blocks.SetMismatchControl(false);
    int16_t block[64] = {};
    const int where = blocks.DecodeNonIntra(block, 0, 2);
    if (c.want.empty()) {
        EXPECT_EQ(where, -1);
        EXPECT_NE(status, kStatusRunning);
        return;
    }
    ASSERT_GE(where, 0);
    EXPECT_EQ(status, kStatusRunning);
    int16_t want[64] = {};
    unsigned rows = 0, columns = 0;
    for (const Coefficient& k : c.want) {
        const int pos = kZigZagScan[k.scan];
        want[pos] = int16_t(k.value);
        rows |= 1u << (pos >> 3);
        columns |= 1u << (pos & 7);
    }
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], want[i]) << "at " << i;
    EXPECT_EQ(BlockRows(where), rows);
    EXPECT_EQ(BlockColumns(where), columns);
    EXPECT_EQ((where & kBlockDcOnly) != 0, c.want.size() == 1 && c.want[0].scan == 0);
    // The block ended where its end-of-block code did.
    EXPECT_EQ(bits.show_bits(32), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Cases, NonIntraBlock, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
