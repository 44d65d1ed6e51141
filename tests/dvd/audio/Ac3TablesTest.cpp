// The AC-3 decoder's constant tables against the values ATSC A/52 prints,
// and its CRC against the standard check value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/ac3/Ac3Coupling.h"
#include "audio/ac3/Ac3Crc.h"
#include "audio/ac3/Ac3Tables.h"

namespace {

// Each entry must match the printed five-decimal value to within half a unit in the last place;
// 1e-12 absorbs rounding at exactly half.
TEST(Ac3Tables, WindowMatchesThePrintedTable) {
    // The first 32 entries of A/52 Table 7.33 (five decimals) and its last.
    const double printed[32] = {
        0.00014, 0.00024, 0.00037, 0.00051, 0.00067, 0.00086, 0.00107, 0.00130,
        0.00157, 0.00187, 0.00220, 0.00256, 0.00297, 0.00341, 0.00390, 0.00443,
        0.00501, 0.00564, 0.00632, 0.00706, 0.00785, 0.00871, 0.00962, 0.01061,
        0.01166, 0.01279, 0.01399, 0.01526, 0.01662, 0.01806, 0.01959, 0.02121,
    };
    const double* w = ac3::Window();
    for (int n = 0; n < 32; ++n) EXPECT_NEAR(w[n], printed[n], 0.5e-5 + 1e-12) << n;
    EXPECT_NEAR(w[255], 1.00000, 0.5e-5);
    // Rising, and power complementary with its mirror (perfect reconstruction).
    for (int n = 0; n < 256; ++n) {
        if (n > 0) {
            EXPECT_GT(w[n], w[n - 1]);
        }
        EXPECT_NEAR(w[n] * w[n] + w[255 - n] * w[255 - n], 1.0, 1e-12) << n;
    }
}

TEST(Ac3Tables, FrameSizesAndBitRates) {
    struct Row {
        int code, kbps, w48, w44, w32;
    };
    const Row printed[] = {
        {0, 32, 64, 69, 96},       {1, 32, 64, 70, 96},         {8, 64, 128, 139, 192},
        {20, 192, 384, 417, 576},  {21, 192, 384, 418, 576},    {30, 448, 896, 975, 1344},
        {31, 448, 896, 976, 1344}, {36, 640, 1280, 1393, 1920}, {37, 640, 1280, 1394, 1920}};
    for (const Row& r : printed) {
        EXPECT_EQ(ac3::kBitRate[r.code], r.kbps) << r.code;
        EXPECT_EQ(ac3::kFrameWords[0][r.code], r.w48) << r.code;
        EXPECT_EQ(ac3::kFrameWords[1][r.code], r.w44) << r.code;
        EXPECT_EQ(ac3::kFrameWords[2][r.code], r.w32) << r.code;
    }
    // 48 and 32 kHz frames hold exactly 1536 samples at the bit rate.
    for (int c = 0; c < 38; ++c) {
        // kFrameWords counts 16-bit words. For example, code 30 at 48 kHz: 896 × 16 × 48 = 688128
        // = 448 × 1536.
        EXPECT_EQ(ac3::kFrameWords[0][c] * 16 * 48, ac3::kBitRate[c] * 1536) << c;
        EXPECT_EQ(ac3::kFrameWords[2][c] * 16 * 32, ac3::kBitRate[c] * 1536) << c;
        // At 44.1 kHz the size is the truncated quotient, plus one word for odd codes. For
        // example, 448 × 96000 / 44100 = 975 for code 30, and 976 for code 31.
        EXPECT_EQ(ac3::kFrameWords[1][c], ac3::kBitRate[c] * 96000 / 44100 + (c & 1)) << c;
    }
}

TEST(Ac3Tables, BandsMaskAndPointerTables) {
    int total = 0;
    // The bands must tile the bins without gaps: each band starts where the previous one ended,
    // and kMaskTab maps every bin of a band back to that band. 50 bands cover 253 bins.
    for (int b = 0; b < 50; ++b) {
        EXPECT_EQ(ac3::kBandStart[b], total) << b;
        for (int k = 0; k < ac3::kBandSize[b]; ++k) EXPECT_EQ(ac3::kMaskTab[total + k], b);
        total += ac3::kBandSize[b];
    }
    EXPECT_EQ(total, 253);
    // The three bins past the last band map to band 0.
    for (int k = 253; k < 256; ++k) EXPECT_EQ(ac3::kMaskTab[k], 0);
    EXPECT_EQ(ac3::kBandStart[28], 28);
    EXPECT_EQ(ac3::kBandStart[49], 229);

    // Table 7.16: runs of each pointer.
    const int runs[16] = {1, 5, 2, 3, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 8, 9};
    int at = 0;
    // The pointer table is a run-length layout: pointer value bap repeats runs[bap] times, 64
    // entries in all.
    for (int bap = 0; bap < 16; ++bap)
        for (int i = 0; i < runs[bap]; ++i) EXPECT_EQ(ac3::kBapTab[at++], bap) << at;
    EXPECT_EQ(at, 64);
}

TEST(Ac3Tables, LogAdditionAndHearingThreshold) {
    EXPECT_EQ(ac3::kLogAdd[0], 0x40);
    EXPECT_EQ(ac3::kLogAdd[12], 0x34);
    EXPECT_EQ(ac3::kLogAdd[13], 0x34);
    EXPECT_EQ(ac3::kLogAdd[64], 0x14);
    EXPECT_EQ(ac3::kLogAdd[128], 0x05);
    EXPECT_EQ(ac3::kLogAdd[177], 0x02);
    EXPECT_EQ(ac3::kLogAdd[178], 0x01);
    EXPECT_EQ(ac3::kLogAdd[209], 0x01);
    for (int i = 210; i < 256; ++i) EXPECT_EQ(ac3::kLogAdd[i], 0) << i;
    // The table never rises, and from 210 on it is zero.
    for (int i = 1; i < 256; ++i) EXPECT_LE(ac3::kLogAdd[i], ac3::kLogAdd[i - 1]) << i;
    // Near what the log addition computes: 64 log2(1 + 2^(-i/32)).
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(ac3::kLogAdd[i], 64 * std::log2(1 + std::exp2(-i / 32.0)), 1.0) << i;

    EXPECT_EQ(ac3::kHearingThreshold[0][0], 0x04d0);
    EXPECT_EQ(ac3::kHearingThreshold[0][49], 0x0840);
    EXPECT_EQ(ac3::kHearingThreshold[1][0], 0x04f0);
    EXPECT_EQ(ac3::kHearingThreshold[2][0], 0x0580);
    EXPECT_EQ(ac3::kHearingThreshold[2][49], 0x04e0);
}

TEST(Ac3Tables, AllocationParameterTables) {
    const int sdecay[4] = {0x0f, 0x11, 0x13, 0x15}, fdecay[4] = {0x3f, 0x53, 0x67, 0x7b};
    const int sgain[4] = {0x540, 0x4d8, 0x478, 0x410}, dbknee[4] = {0x000, 0x700, 0x900, 0xb00};
    // The last floor is stored as the signed value -0x800.
    const int floor[8] = {0x2f0, 0x2b0, 0x270, 0x230, 0x1f0, 0x170, 0x0f0, -0x800};  // 0xf800
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ac3::kSlowDecay[i], sdecay[i]);
        EXPECT_EQ(ac3::kFastDecay[i], fdecay[i]);
        EXPECT_EQ(ac3::kSlowGain[i], sgain[i]);
        EXPECT_EQ(ac3::kDbPerBit[i], dbknee[i]);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ac3::kFloor[i], floor[i]);
        // The fast gains step by 0x80: 0x80, 0x100, up to 0x400.
        EXPECT_EQ(ac3::kFastGain[i], 0x80 * (i + 1));
    }
}

TEST(Ac3Tables, QuantiserLevelsAndScales) {
    // Tables 7.19 to 7.23: level k of an n-level class is (2k - (n - 1)) / n.
    auto check = [](const double* t, int n) {
        // For example, with n = 3, k = 0 gives -2/3, k = 1 gives 0 and k = 2 gives 2/3.
        for (int k = 0; k < n; ++k)
            EXPECT_DOUBLE_EQ(t[k], double(2 * k - (n - 1)) / n) << n << " " << k;
    };
    check(ac3::kLevels3, 3);
    check(ac3::kLevels5, 5);
    check(ac3::kLevels7, 7);
    check(ac3::kLevels11, 11);
    check(ac3::kLevels15, 15);
    EXPECT_DOUBLE_EQ(ac3::kLevels3[0], -2.0 / 3);
    EXPECT_DOUBLE_EQ(ac3::kLevels15[14], 14.0 / 15);
    const int bits[16] = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
    for (int b = 0; b < 16; ++b) EXPECT_EQ(ac3::kMantissaBits[b], bits[b]);
    // Exponent e scales by 2^-(15 + e), so e = 0 gives 2^-15.
    for (int e = 0; e < 25; ++e) EXPECT_DOUBLE_EQ(ac3::kExpScale[e], std::ldexp(1.0, -(15 + e)));
    // Coupling coordinates: mantissa / 16 (exponent 15) or (mantissa + 16) / 32,
    // shifted by exponent + 3 x master, times 8.
    EXPECT_DOUBLE_EQ(ac3::CouplingCoordinate(0, 0, 0), 0.5 * 8);
    EXPECT_DOUBLE_EQ(ac3::CouplingCoordinate(0, 15, 0), 31.0 / 32 * 8);
    EXPECT_DOUBLE_EQ(ac3::CouplingCoordinate(15, 15, 0), 15.0 / 16 * 8 / 32768);
    // Exponent 2, mantissa 4, master 1: (4 + 16) / 32 = 20/32, shifted by 2 + 3 × 1 = 5 bits, so
    // divided by 32, then times 8.
    EXPECT_DOUBLE_EQ(ac3::CouplingCoordinate(2, 4, 1), 20.0 / 32 * 8 / 32);
}

TEST(Ac3Crc, StandardCheckValueAndFrameSyndrome) {
    const char* text = "123456789";
    // The CRC of the digits 1 to 9 must equal the standard check value 0xfee8.
    EXPECT_EQ(ac3::Crc16(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), 0xfee8);
    // A message followed by its CRC has syndrome 0.
    uint8_t msg[6] = {0x12, 0x34, 0x56, 0x78};
    const uint16_t crc = ac3::Crc16(msg, 4);
    // The CRC is appended most significant byte first, the order in which the syndrome over all
    // six bytes comes out zero.
    msg[4] = uint8_t(crc >> 8);
    msg[5] = uint8_t(crc);
    EXPECT_EQ(ac3::Crc16(msg, 6), 0);
    // A single flipped bit must leave a nonzero syndrome.
    msg[1] ^= 1;
    EXPECT_NE(ac3::Crc16(msg, 6), 0);
}

// Eight bytes a step give the CRC of the division bit by bit, for every
// length around the step and from any starting value.
TEST(Ac3Crc, EqualsTheBitwiseDivision) {
    // The reference divides most significant bit first by the polynomial 0x8005, starting from the
    // given register value.
    auto bitwise = [](const uint8_t* p, size_t n, uint16_t crc) {
        for (size_t i = 0; i < n; ++i) {
            crc ^= uint16_t(p[i] << 8);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x8005) : uint16_t(crc << 1);
        }
        return crc;
    };
    uint8_t data[64];
    uint32_t seed = 7;
    // A linear congruential generator fills the data, taking bits from the top of each state, so
    // the input is repeatable from seed 7.
    for (uint8_t& v : data) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
    // Every length from 0 to 64 bytes is checked from three different starting values.
    for (size_t n = 0; n <= sizeof(data); ++n)
        for (uint16_t start : {uint16_t(0), uint16_t(0xb00f), uint16_t(0xffff)})
            ASSERT_EQ(ac3::Crc16(data, n, start), bitwise(data, n, start)) << n << " " << start;
}

}  // namespace
