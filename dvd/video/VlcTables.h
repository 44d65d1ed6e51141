// The variable-length code tables of ISO/IEC 13818-2 Annex B, typed once as
// rows, and the lookups generated from them.
#pragma once

#include <span>

#include "VlcLookup.h"

namespace dvdvideo {

// Special values of the tables.
constexpr int kMbaEscape = 34;     // macroblock_escape: adds 33
constexpr int kMbaStuffing = 35;   // macroblock_stuffing (MPEG-1)
constexpr int kNoCode = -1;        // a pattern that starts no code
constexpr int kNoMotionCode = 99;  // motion_code with no entry

// DCT coefficient rows: value = run | level << 7; run 64 end of block, 65 escape, 66 no code.
constexpr int kDctEndOfBlock = 64;
constexpr int kDctEscape = 65;
constexpr int kDctNoCode = 66;
constexpr int DctValue(int run, int level) { return run | level << 7; }

// Macroblock type flags.
enum MacroblockTypeFlag : int {
    kMbIntra = 1,
    kMbPattern = 2,
    kMbBackward = 4,
    kMbForward = 8,
    kMbQuant = 16,
};

// Rows (Table B.1, B.2, B.3, B.4, B.9, B.10, B.11, B.12, B.13, B.14, B.15).
std::span<const VlcRow> MacroblockAddressIncrementRows();
std::span<const VlcRow> MacroblockTypeIRows();
std::span<const VlcRow> MacroblockTypePRows();
std::span<const VlcRow> MacroblockTypeBRows();
std::span<const VlcRow> CodedBlockPatternRows();
std::span<const VlcRow> MotionCodeRows();  // with the sign bit: values -16 to 16
std::span<const VlcRow> DmvectorRows();
std::span<const VlcRow> DcSizeLuminanceRows();
std::span<const VlcRow> DcSizeChrominanceRows();
// Table B.14 without its first-coefficient row "1s" (that is decoded apart);
// the sign bit follows every run/level code.
std::span<const VlcRow> DctCoefficientsZeroRows();
std::span<const VlcRow> DctCoefficientsOneRows();

// Every lookup the slice decoder uses; built once per decoder.
struct VlcTables {
    VlcTables();
    VlcLookup macroblockAddressIncrement;
    VlcLookup macroblockTypeI;
    VlcLookup macroblockTypeP;
    VlcLookup macroblockTypeB;
    VlcLookup codedBlockPattern;
    VlcLookup motionCode;
    VlcLookup dmvector;
    VlcLookup dcSizeLuminance;
    VlcLookup dcSizeChrominance;
    VlcLookup dctZero;
    VlcLookup dctOne;
};

}  // namespace dvdvideo
