// The MPEG audio tables against the values the standards print.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/mpa/MpaAllocation.h"
#include "audio/mpa/MpaRequantise.h"
#include "audio/mpa/MpaTables.h"

using namespace mpa;

namespace {

TEST(MpaTables, SynthesisWindowMatchesPrintedCoefficients) {
    struct Case {
        int i;
        double d;
    };
    // ISO/IEC 11172-3 Table 3-B.3, printed to nine decimals.
    const Case cases[] = {
        {0, 0.000000000},   {1, -0.000015259},   {7, -0.000030518},  {11, -0.000045776},
        {13, -0.000061035}, {15, -0.000076294},  {64, 0.003250122},  {128, 0.031082153},
        {192, 0.100311279}, {255, -1.144287109}, {256, 1.144989014}, {257, 1.144287109},
        {320, 0.100311279}, {384, 0.031082153},  {448, 0.003250122}, {511, 0.000015259},
    };
    // 5e-10 allows for the half unit in the ninth printed decimal, and the relative 1.2e-7 allows
    // for storing the table as float.
    const float* d = SynthesisWindow();
    for (const Case& c : cases)
        EXPECT_NEAR(d[c.i], c.d, 5e-10 + 1.2e-7 * std::fabs(c.d)) << "D[" << c.i << "]";
}

TEST(MpaTables, SynthesisWindowIsASmoothSymmetricPrototype) {
    // Undoing the sign of every other 64-tap block gives the lowpass
    // prototype: symmetric, peaking at the centre, without jumps.
    const float* d = SynthesisWindow();
    double p[513];
    // Flipping blocks 64–127, 192–255 and so on undoes the alternating signs. Appending p[512] = 0
    // lets p[n] pair with p[512 − n].
    for (int n = 0; n < 512; ++n) p[n] = d[n] * (((n / 64) & 1) ? -1.0 : 1.0);
    p[512] = 0.0;
    for (int n = 1; n < 256; ++n)
        EXPECT_FLOAT_EQ(static_cast<float>(p[n]), static_cast<float>(p[512 - n])) << n;
    // The centre tap p[256] has the largest magnitude anywhere.
    for (int n = 0; n < 512; ++n) EXPECT_LE(std::fabs(p[n]), p[256]);
    // A second difference below 0.002 everywhere rules out a block left with the wrong sign, which
    // would show as a jump.
    for (int n = 1; n < 511; ++n) EXPECT_LT(std::fabs(p[n + 1] - 2 * p[n] + p[n - 1]), 0.002) << n;
}

TEST(MpaTables, ScaleFactorsArePowersOfTheCubeRootOfTwo) {
    // sf[i] = 2 × 2^(−i/3), so sf[3] = 1, sf[10] = 2^(−7/3) ≈ 0.198 and sf[62] = 2^(−59/3) ≈
    // 1.2e−6.
    const float* sf = ScaleFactors();
    EXPECT_FLOAT_EQ(sf[0], 2.00000000000000f);
    EXPECT_FLOAT_EQ(sf[1], 1.58740105196820f);
    EXPECT_FLOAT_EQ(sf[2], 1.25992104989487f);
    EXPECT_FLOAT_EQ(sf[3], 1.00000000000000f);
    EXPECT_FLOAT_EQ(sf[10], 0.19842513149602f);
    EXPECT_FLOAT_EQ(sf[62], 0.00000120155435f);
}

TEST(MpaTables, BitratesAndRates) {
    // kBitrates is indexed by LSF flag, then layer − 1, then bitrate index, in kbit/s.
    // kSampleRates lists the MPEG-1 rates in header index order.
    EXPECT_EQ(kBitrates[0][0][14], 448);
    EXPECT_EQ(kBitrates[0][1][11], 224);
    EXPECT_EQ(kBitrates[0][1][14], 384);
    EXPECT_EQ(kBitrates[0][2][14], 320);
    EXPECT_EQ(kBitrates[1][0][14], 256);
    EXPECT_EQ(kBitrates[1][1][1], 8);
    EXPECT_EQ(kBitrates[1][1][14], 160);
    EXPECT_EQ(kSampleRates[0], 44100);
    EXPECT_EQ(kSampleRates[1], 48000);
    EXPECT_EQ(kSampleRates[2], 32000);
}

TEST(MpaTables, AllocationTablesHaveThePrintedShape) {
    struct Shape {
        AllocTableId id;
        int sblimit;
        int nbal[4];  // nbal at the start of each printed group
        int groupStart[4];
    };
    const Shape shapes[] = {
        {kAllocA, 27, {4, 4, 3, 2}, {0, 3, 11, 23}},   {kAllocB, 30, {4, 4, 3, 2}, {0, 3, 11, 23}},
        {kAllocC, 8, {4, 3, 3, 3}, {0, 2, 2, 7}},      {kAllocD, 12, {4, 3, 3, 3}, {0, 2, 2, 11}},
        {kAllocLsf, 30, {4, 3, 2, 2}, {0, 4, 11, 29}},
    };
    // Each nbal is checked only at its group's first subband. For table A, subbands 0–2 and 3–10
    // start with 4 allocation bits, 11–22 with 3 and 23–26 with 2.
    for (const Shape& s : shapes) {
        const AllocTable& t = AllocationTable(s.id);
        EXPECT_EQ(t.sblimit, s.sblimit) << s.id;
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ(t.nbal[s.groupStart[g]], s.nbal[g]) << s.id << " group " << g;
        for (int sb = 0; sb < t.sblimit; ++sb) {
            // Allocation code 0 sends no samples and is marked −1. Every other code up to 2^nbal −
            // 1 must name a quantisation class.
            EXPECT_EQ(t.quant[sb][0], -1);
            for (int a = 1; a < (1 << t.nbal[sb]); ++a)
                EXPECT_GE(t.quant[sb][a], 0) << s.id << " " << sb << " " << a;
        }
    }
    // Gives the number of levels in the class chosen by allocation code a in subband sb.
    auto levels = [](AllocTableId id, int sb, int a) {
        return kQuantClasses[AllocationTable(id).quant[sb][a]].levels;
    };
    EXPECT_EQ(levels(kAllocA, 0, 1), 3);
    EXPECT_EQ(levels(kAllocA, 0, 2), 7);
    EXPECT_EQ(levels(kAllocA, 2, 15), 65535);
    EXPECT_EQ(levels(kAllocA, 3, 4), 9);
    EXPECT_EQ(levels(kAllocA, 10, 14), 8191);
    EXPECT_EQ(levels(kAllocA, 10, 15), 65535);
    EXPECT_EQ(levels(kAllocA, 22, 7), 65535);
    EXPECT_EQ(levels(kAllocB, 29, 3), 65535);
    EXPECT_EQ(levels(kAllocC, 1, 15), 32767);
    EXPECT_EQ(levels(kAllocC, 7, 3), 9);
    EXPECT_EQ(levels(kAllocD, 11, 7), 127);
    EXPECT_EQ(levels(kAllocLsf, 3, 15), 16383);
    EXPECT_EQ(levels(kAllocLsf, 10, 7), 127);
    EXPECT_EQ(levels(kAllocLsf, 29, 3), 9);
}

TEST(MpaTables, TableChoiceFollowsRateModeAndBitratePerChannel) {
    struct Case {
        int lsf, rate, bitrateIndex, mode;
        bool ok;
        AllocTableId id;
    };
    // Bitrate indices of layer II: 1 32, 2 48, 3 56, 4 64, 5 80, 6 96, 8 128, 10 192, 11 224, 14
    // 384.
    const Case cases[] = {
        {0, 48000, 10, 0, true, kAllocA},  // 96 per channel at 48 kHz
        {0, 44100, 10, 0, true, kAllocB},  // 96 per channel at 44.1 kHz
        {0, 32000, 14, 1, true, kAllocB},
        {0, 44100, 8, 0, true, kAllocA},  // 64 per channel
        {0, 44100, 4, 0, true, kAllocC},  // 32 per channel
        {0, 32000, 4, 2, true, kAllocD},
        {0, 48000, 2, 3, true, kAllocC},  // 48 mono
        {0, 32000, 1, 3, true, kAllocD},
        {0, 48000, 3, 3, true, kAllocA},  // 56 mono
        {0, 44100, 6, 3, true, kAllocB},  // 96 mono
        {1, 24000, 1, 3, true, kAllocLsf},
        {1, 16000, 14, 0, true, kAllocLsf},
        // Pairs the standard leaves out: by the bit rate per channel.
        {0, 48000, 1, 0, true, kAllocC},   // 32 kbit/s stereo
        {0, 32000, 2, 0, true, kAllocD},   // 48 kbit/s stereo
        {0, 48000, 5, 1, true, kAllocC},   // 80 kbit/s joint stereo
        {0, 48000, 11, 3, true, kAllocA},  // 224 kbit/s mono
        {0, 48000, 14, 3, true, kAllocA},  // 384 kbit/s mono
        {0, 44100, 14, 3, true, kAllocB},
        {0, 44100, 0, 0, false, kAllocA},  // free format
    };
    // Only the fields the choice reads are filled. Modes other than 3 count as two channels, so
    // index 10 (192 kbit/s) in stereo is 96 per channel.
    for (const Case& c : cases) {
        FrameHeader h;
        h.lsf = c.lsf;
        h.layer = 2;
        h.sampleRate = c.rate;
        h.bitrateIndex = c.bitrateIndex;
        h.bitrate = kBitrates[c.lsf][1][c.bitrateIndex];
        h.mode = c.mode;
        h.channels = c.mode == 3 ? 1 : 2;
        // Starting at kAllocTableCount, which is no table, makes an unwritten result show as a
        // mismatch.
        AllocTableId id = kAllocTableCount;
        EXPECT_EQ(ChooseLayer2Table(h, id), c.ok)
            << c.rate << " " << c.bitrateIndex << " " << c.mode;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.rate << " " << c.bitrateIndex << " " << c.mode;
        }
    }
}

// Requantisation of every class against s''' = C (s'' + D), with s'' the code
// read as a two's-complement fraction after inverting its first bit.
TEST(MpaTables, RequantisationFollowsTheClassConstants) {
    Requantiser rq;
    for (int cls = 0; cls < kQuantClassCount; ++cls) {
        const QuantClass& q = kQuantClasses[cls];
        // Bits per sample of the class (grouped classes: of their ungrouped form).
        const int nb = q.levels == 3 ? 2 : q.levels == 5 ? 3 : q.levels == 9 ? 4 : q.bits;
        // Tests the two lowest codes, the middle code and the two highest codes. For 3 levels, the
        // middle and levels − 2 coincide.
        const int codes[] = {0, 1, q.levels / 2, q.levels - 2, q.levels - 1};
        for (int v : codes) {
            // One subband of one channel allocated with the class, scale 1.
            SideInfo si;
            si.channels = 1;
            si.sblimit = 1;
            si.bound = 1;
            si.quant[0][0] = static_cast<int8_t>(cls);
            si.scale[0][0][0] = 1.0f;
            uint8_t bytes[8] = {};
            // Grouped: one code word of the three samples; else three codes.
            const int width = q.grouped ? q.bits : 3 * q.bits;
            // A grouped word packs three equal samples as base-levels digits. For 9 levels and v =
            // 8, that is 8 + 72 + 648 = 728.
            const int64_t one = q.grouped ? v + q.levels * v + q.levels * q.levels * v : v;
            const int64_t code = q.grouped ? one : (one << (2 * q.bits)) | (one << q.bits) | one;
            // Writes the code most significant bit first. Eight bytes hold the widest case, three
            // 16-bit codes.
            for (int i = 0; i < width; ++i)
                if ((code >> (width - 1 - i)) & 1)
                    bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            BitReader br;
            br.Load(bytes, sizeof(bytes));
            float out[2][3][32];
            rq.ReadLayer2Granule(br, si, 0, out);
            // With 3 levels, nb = 2. v = 0 inverts to 2, which as 2-bit two's complement is −2,
            // giving C × (−1 + D). v = 2 inverts to 0, giving C × D.
            const int inverted = v ^ (1 << (nb - 1));
            const int twos = inverted >= (1 << (nb - 1)) ? inverted - (1 << nb) : inverted;
            const double expect = q.c * (static_cast<double>(twos) / (1 << (nb - 1)) + q.d);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[0][i][0], expect, 2e-6) << q.levels << " code " << v;
            // The reader must stop exactly after the code, which checks both the grouped and the
            // three-code widths.
            EXPECT_EQ(br.Position(), width);
        }
    }
}

TEST(MpaTables, DegroupingTables) {
    Requantiser rq;
    // Degroup splits the code into base-levels digits, least significant first, and centres them
    // on zero. 26 = 2 + 2·3 + 2·9 gives 2, 2, 2, minus 1 each.
    const int8_t* t = rq.Degroup(3, 26);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 1);
    // The digits are 2, 1, 0, and subtracting 2 centres them.
    t = rq.Degroup(5, 7);  // 7 = 2 + 1 * 5
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], -1);
    EXPECT_EQ(t[2], -2);
    // 728 = 8 + 8·9 + 8·81, and each digit 8 less 4 is 4.
    t = rq.Degroup(9, 728);
    EXPECT_EQ(t[0], 4);
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], 4);
    // Code 0 gives the lowest digit everywhere: 0 − 4 = −4.
    t = rq.Degroup(9, 0);
    EXPECT_EQ(t[0], -4);
    EXPECT_EQ(t[2], -4);
}

}  // namespace
