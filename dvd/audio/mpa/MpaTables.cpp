// Tables of MPEG audio layers I and II, typed once from the standards.
#include "MpaTables.h"

#include <array>
#include <cmath>

namespace mpa {

// There is no entry for index 15 because IsValidHeader refuses it. The middle index is layer - 1,
// as ParseHeader looks it up.
const int kBitrates[2][3][15] = {
    {
        // MPEG-1
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    },
    {
        // MPEG-2 low sampling frequencies
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    },
};

// Sampling index 3 is refused by IsValidHeader. ParseHeader halves these rates for LSF streams.
const int kSampleRates[3] = {44100, 48000, 32000};

// Indexed by the class numbers that the allocation tables store. Grouped classes pack three
// samples into one word: 27 codes in 5 bits, 125 in 7 and 729 in 10. The other classes have 2^bits
// - 1 levels and one sample per word.
const QuantClass kQuantClasses[kQuantClassCount] = {
    {3, 1.33333333333, 0.50000000000, true, 5},
    {5, 1.60000000000, 0.50000000000, true, 7},
    {7, 1.14285714286, 0.25000000000, false, 3},
    {9, 1.77777777777, 0.50000000000, true, 10},
    {15, 1.06666666666, 0.12500000000, false, 4},
    {31, 1.03225806452, 0.06250000000, false, 5},
    {63, 1.01587301587, 0.03125000000, false, 6},
    {127, 1.00787401575, 0.01562500000, false, 7},
    {255, 1.00392156863, 0.00781250000, false, 8},
    {511, 1.00195694716, 0.00390625000, false, 9},
    {1023, 1.00097751711, 0.00195312500, false, 10},
    {2047, 1.00048851979, 0.00097656250, false, 11},
    {4095, 1.00024420024, 0.00048828125, false, 12},
    {8191, 1.00012208522, 0.00024414063, false, 13},
    {16383, 1.00006103888, 0.00012207031, false, 14},
    {32767, 1.00003051851, 0.00006103516, false, 15},
    {65535, 1.00001525902, 0.00003051758, false, 16},
};

namespace {

// Rows of the allocation tables as the standard prints them: the number of
// steps for allocation values 1, 2, ...
using Row = std::array<int, 15>;
// Entry a - 1 is the step count of allocation value a. A span needs 2^nbal - 1 entries: 15 for 4
// bits, 7 for 3 bits and 3 for 2 bits. Each shorter row has exactly the count its spans use.
constexpr Row kRowA4a{3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr Row kRowA4b{3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr Row kRowA3{3, 5, 7, 9, 15, 31, 65535};
constexpr Row kRowA2{3, 5, 65535};
constexpr Row kRowC4{3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr Row kRowC3{3, 5, 9, 15, 31, 63, 127};
constexpr Row kRowL4{3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr Row kRowL3{3, 5, 9, 15, 31, 63, 127};
constexpr Row kRowL2{3, 5, 9};

// A run of subbands, first..last inclusive, that share one allocation width and one row.
struct Span {
    int first, last, nbal;
    const Row* row;
};

// A linear search from a level count to its class number. It returns -1 when no class has that
// count, which Build then stores like allocation 0.
int ClassOf(int levels) {
    for (int i = 0; i < kQuantClassCount; ++i)
        if (kQuantClasses[i].levels == levels) return i;
    return -1;
}

// Starts with every entry at -1, so allocation 0 and subbands at or above sblimit give no class.
// The zero initialisation leaves nbal at 0 above sblimit. Each table's spans cover 0..sblimit - 1
// without gaps.
AllocTable Build(int sblimit, std::initializer_list<Span> spans) {
    AllocTable t{};
    t.sblimit = sblimit;
    for (auto& q : t.quant)
        for (auto& v : q) v = -1;
    for (const Span& s : spans) {
        for (int sb = s.first; sb <= s.last; ++sb) {
            t.nbal[sb] = s.nbal;
            // a starts at 1, which leaves quant[sb][0] at -1. With nbal = 4, entries a = 1..15 are
            // filled.
            for (int a = 1; a < (1 << s.nbal); ++a)
                t.quant[sb][a] = static_cast<int8_t>(ClassOf((*s.row)[a - 1]));
        }
    }
    return t;
}

const AllocTable* Tables() {
    // Built once, on the first call, in AllocTableId order: A has sblimit 27, B 30, C 8, D 12 and
    // the LSF table 30. AllocationTable indexes this array by the enum, so the two orders must
    // match.
    static const AllocTable tables[kAllocTableCount] = {
        Build(27, {{0, 2, 4, &kRowA4a},
                   {3, 10, 4, &kRowA4b},
                   {11, 22, 3, &kRowA3},
                   {23, 26, 2, &kRowA2}}),
        Build(30, {{0, 2, 4, &kRowA4a},
                   {3, 10, 4, &kRowA4b},
                   {11, 22, 3, &kRowA3},
                   {23, 29, 2, &kRowA2}}),
        Build(8, {{0, 1, 4, &kRowC4}, {2, 7, 3, &kRowC3}}),
        Build(12, {{0, 1, 4, &kRowC4}, {2, 11, 3, &kRowC3}}),
        Build(30, {{0, 3, 4, &kRowL4}, {4, 10, 3, &kRowL3}, {11, 29, 2, &kRowL2}}),
    };
    return tables;
}

std::array<float, 64> MakeScaleFactors() {
    std::array<float, 64> s{};
    // Multiplier i is 2^(1 - i/3): i = 0 gives 2, i = 3 gives 1 and i = 6 gives 0.5. Every three
    // steps halve it.
    for (int i = 0; i < 64; ++i) s[i] = static_cast<float>(std::exp2(1.0 - i / 3.0));
    return s;
}

std::array<float, 512> MakeWindow() {
    std::array<float, 512> w{};
    for (int i = 0; i <= 256; ++i) w[i] = static_cast<float>(kSynthesisWindowHalf[i] / 65536.0);
    // The upper half mirrors the stored half as w[i] = -w[512 - i]. The sign is kept where 512 - i
    // is 64, 128 or 192, that is at i = 448, 384 and 320. Example: w[300] = -w[212].
    for (int i = 257; i < 512; ++i) {
        int m = 512 - i;
        w[i] = (m % 64 == 0) ? w[m] : -w[m];
    }
    return w;
}

}  // namespace

// id indexes the static array directly, so it must be below kAllocTableCount.
const AllocTable& AllocationTable(AllocTableId id) { return Tables()[id]; }

const int32_t kSynthesisWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

// Built on the first call. The 64 entries cover every 6-bit index, and the pointer stays valid for
// the rest of the program.
const float* ScaleFactors() {
    static const std::array<float, 64> s = MakeScaleFactors();
    return s.data();
}

// Built on the first call from the 257 stored values. The pointer covers 512 entries and stays
// valid for the rest of the program.
const float* SynthesisWindow() {
    static const std::array<float, 512> w = MakeWindow();
    return w.data();
}

}  // namespace mpa
