// The code tables: prefix-free, every row decodes back through its lookup,
// and the only bit patterns that start no code are those the standard
// leaves unused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "video/VlcTables.h"

namespace {

using namespace dvdvideo;

// Each case ties a table's rows to the two values VlcLookup is built with: primaryBits, and
// invalid, the value it holds for patterns that start no code.
struct TableCase {
    const char* name;
    std::function<std::span<const VlcRow>()> rows;
    int primaryBits;
    int invalid;
    // Bit-string prefixes the standard leaves without a code.
    std::vector<std::string> unused;
};

// Keeps only the '0' and '1' characters of a row's bit text, so spacing in the tables never counts
// toward a code's length; "0000 01" becomes "000001".
std::string Bits(const char* s) {
    std::string b;
    for (const char* p = s; *p; ++p)
        if (*p == '0' || *p == '1') b += *p;
    return b;
}

// Dmvector and the two DC-size tables list no unused prefixes, so every pattern of their longest
// code length must start a code.
const TableCase kTables[] = {
    {"AddressIncrement",
     MacroblockAddressIncrementRows,
     7,
     kNoCode,
     {"00000000", "00000010", "00000001001", "0000000101", "0000000110", "00000001110"}},
    {"TypeI", MacroblockTypeIRows, 2, kNoCode, {"00"}},
    {"TypeP", MacroblockTypePRows, 6, kNoCode, {"000000"}},
    {"TypeB", MacroblockTypeBRows, 6, kNoCode, {"000000"}},
    {"CodedBlockPattern", CodedBlockPatternRows, 9, kNoCode, {"000000000"}},
    {"MotionCode", MotionCodeRows, 7, kNoMotionCode, {"0000000", "00000010"}},
    {"Dmvector", DmvectorRows, 2, 0, {}},
    {"DcSizeLuminance", DcSizeLuminanceRows, 9, kNoCode, {}},
    {"DcSizeChrominance", DcSizeChrominanceRows, 10, kNoCode, {}},
    {"DctZero", DctCoefficientsZeroRows, 10, DctValue(kDctNoCode, 0), {"000000000000"}},
    {"DctOne",
     DctCoefficientsOneRows,
     10,
     DctValue(kDctNoCode, 0),
     {"000000000000", "000000011101", "000000011000", "000000010011", "000000010000",
      "000000011011", "000000010100", "0000000011010", "0000000011001", "0000000011000",
      "0000000010111"}},
};

class CodeTable : public ::testing::TestWithParam<TableCase> {};

// Compares every ordered pair of distinct rows, so n rows make n*(n-1) checks; two equal codes
// also fail, since each is a prefix of the other.
TEST_P(CodeTable, IsPrefixFree) {
    const auto rows = GetParam().rows();
    for (const auto& a : rows)
        for (const auto& b : rows) {
            if (&a == &b) continue;
            const std::string x = Bits(a.bits), y = Bits(b.bits);
            EXPECT_FALSE(y.compare(0, x.size(), x) == 0) << x << " is a prefix of " << y;
        }
}

TEST_P(CodeTable, EveryRowDecodesThroughItsLookup) {
    const TableCase& t = GetParam();
    const VlcLookup lookup(t.rows(), t.primaryBits, t.invalid);
    for (const auto& r : t.rows()) {
        const int len = VlcRowLength(r.bits);
        // The code is left-aligned and followed by a 0 bit and then all ones; for a 3-bit code
        // this is code<<29 | 0x0FFFFFFF. The lookup must decide on the code's own bits, whatever
        // follows.
        const uint32_t window = VlcRowCode(r.bits) << (32 - len) | ((1u << (32 - len)) - 1) >> 1;
        const auto& e = lookup.Decode(window);
        EXPECT_EQ(e.value, r.value) << r.bits;
        EXPECT_EQ(e.length, len) << r.bits;
    }
}

TEST_P(CodeTable, OnlyUnusedPatternsStartNoCode) {
    const TableCase& t = GetParam();
    const VlcLookup lookup(t.rows(), t.primaryBits, t.invalid);
    // Every pattern of the longest code length is tried, left-aligned in 32 bits, so there are 2^n
    // windows.
    const int n = lookup.MaxLength();
    for (uint32_t v = 0; v < (1u << n); ++v) {
        std::string bits;
        for (int i = n - 1; i >= 0; --i) bits += ((v >> i) & 1) ? '1' : '0';
        bool unused = false;
        for (const auto& u : t.unused) unused |= bits.compare(0, u.size(), u) == 0;
        const auto& e = lookup.Decode(v << (32 - n));
        // Length 0 means no code starts here; that must happen exactly when the pattern begins
        // with a listed unused prefix.
        EXPECT_EQ(e.length == 0, unused) << t.name << " " << bits;
        // Stops at the first pattern that unexpectedly starts no code, so a broken table reports
        // one failure and not thousands.
        if (e.length == 0 && !unused) return;
    }
}

// Each case's test is named after its table name.
INSTANTIATE_TEST_SUITE_P(Annex, CodeTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DctTables, ShareTheirLongCodesAndDifferInTheShortOnes) {
    const VlcLookup zero(DctCoefficientsZeroRows(), 10, DctValue(kDctNoCode, 0));
    const VlcLookup one(DctCoefficientsOneRows(), 10, DctValue(kDctNoCode, 0));
    // "0000 0000 0001 1011" is run 31 level 1 in both; "0110" is end of block only in B.15.
    EXPECT_EQ(zero.Decode(0x001B0000u).value, DctValue(31, 1));
    EXPECT_EQ(one.Decode(0x001B0000u).value, DctValue(31, 1));
    EXPECT_EQ(one.Decode(0x60000000u).value, DctValue(kDctEndOfBlock, 0));
    // The same window in the other table decodes as run 1, level 1, so the two tables really
    // differ on this short code.
    EXPECT_EQ(zero.Decode(0x60000000u).value, DctValue(1, 1));
}

}  // namespace
