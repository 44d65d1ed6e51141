#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IFOOptions.h"
#include "LibavOwners.h"

namespace {

// A stand-in input format that declares the DVD source's private options and
// keeps what it received at header time.
IFOFormatParams g_received;
// Lets OpenWith confirm that read_header ran for this open, so g_received does not still hold a
// previous test's values.
int g_headerReads = 0;

int ReadHeader(AVFormatContext* ctx) {
    // By the time read_header runs, the options have already been applied to priv_data, whose size
    // is set to sizeof(IFOFormatParams) below.
    std::memcpy(&g_received, ctx->priv_data, sizeof(g_received));
    ++g_headerReads;
    return 0;
}

// No packets are needed; only the header-time options matter.
int ReadPacket(AVFormatContext*, AVPacket*) { return AVERROR_EOF; }

const AVInputFormat* OptionsProbeFormat() {
    // A function-local static, so the returned pointer stays valid for the whole process.
    static AVInputFormat format = [] {
        AVInputFormat f{};
        f.name = "ifo";
        f.long_name = "DVD ifo format";
        // AVFMT_NOFILE keeps libavformat from opening the path, so "/tmp/VTS_01_0.IFO" need not
        // exist.
        f.flags = AVFMT_NOFILE | AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH;
        f.extensions = "ifo";
        // Dictionary entries that match this class's options are set on priv_data and removed from
        // the dictionary; unmatched ones stay in it.
        f.priv_class = &g_IfoFormatClass;
        f.priv_data_size = sizeof(IFOFormatParams);
        f.read_header = ReadHeader;
        f.read_packet = ReadPacket;
        return f;
    }();
    return &format;
}

// Opens the stand-in format the way the decoder opens a title; returns what
// the format read and how many options were left unused.
IFOInfo OpenWith(const IFOInfo* pInfo, int* pLeftOver) {
    AVDictionary* dict = nullptr;
    if (pInfo) {
        EXPECT_EQ(IFOInfoToDictionary(*pInfo, &dict), 0);
    }
    AVFormatContext* ctx = nullptr;
    const int before = g_headerReads;
    // Naming the format skips probing. On return, dict holds only the options the format did not
    // take.
    EXPECT_EQ(avformat_open_input(&ctx, "/tmp/VTS_01_0.IFO", OptionsProbeFormat(), &dict), 0);
    const qbav::InputFormatPtr owner(ctx);
    EXPECT_EQ(g_headerReads, before + 1);
    *pLeftOver = av_dict_count(dict);
    av_dict_free(&dict);
    IFOInfo read;
    // Reads the copy taken at header time, not the context, which has already been released.
    IFOInfoFromFormatParams(g_received, &read);
    return read;
}

// Compares representations, so -0.0 and 0.0 count as different where EXPECT_EQ would call them
// equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

TEST(IFOInfo, ConstructorDefaults) {
    IFOInfo i;
    EXPECT_EQ(i.iTitle, 0);
    EXPECT_EQ(i.iAngle, 1);
    EXPECT_EQ(i.iAudioTrack, 0);
    EXPECT_EQ(i.iSubpictureTrack, -1);
    EXPECT_EQ(i.iReadMode, 0);
    EXPECT_EQ(i.iAudioCoding, 0);
    EXPECT_EQ(i.iSubpictureShift, 0);
    EXPECT_EQ(i.bTitlePalette, 1);
    EXPECT_EQ(i.iReserved1, 1);
    EXPECT_EQ(i.iAudioMode, 0);
    EXPECT_EQ(i.iFrameRateCode, 3);
    EXPECT_EQ(i.bDetectPulldown, 1);
    EXPECT_EQ(i.bForceFilm, 0);
    EXPECT_EQ(i.dbAC3Gain, 3.0);
    EXPECT_EQ(i.iReserved2, 3);
    EXPECT_EQ(i.bLumaAdjust, 0);
    EXPECT_EQ(i.iLumaGain, 128);
    EXPECT_EQ(i.iLumaOffset, 0);
    EXPECT_EQ(i.bAVDelayFix, 0);
    EXPECT_EQ(i.iFieldMode, 4);
    EXPECT_EQ(i.iReserved3, 1);
    EXPECT_EQ(i.bSurroundFilter, 1);
    EXPECT_EQ(i.iBufferMB, 10);
    EXPECT_EQ(i.bBufferOnDisk, 0);
    EXPECT_EQ(i.szReserved[0], 0);
}

// The carried int words, in record order.
constexpr int IFOInfo::*kWords[] = {
    &IFOInfo::iTitle,           &IFOInfo::iAngle,         &IFOInfo::iAudioTrack,
    &IFOInfo::iSubpictureTrack, &IFOInfo::iReadMode,      &IFOInfo::iAudioCoding,
    &IFOInfo::iSubpictureShift, &IFOInfo::bTitlePalette,  &IFOInfo::iReserved1,
    &IFOInfo::iAudioMode,       &IFOInfo::iFrameRateCode, &IFOInfo::bDetectPulldown,
    &IFOInfo::bForceFilm,       &IFOInfo::iReserved2,     &IFOInfo::bLumaAdjust,
    &IFOInfo::iLumaGain,        &IFOInfo::iLumaOffset,    &IFOInfo::bAVDelayFix,
    &IFOInfo::iFieldMode,       &IFOInfo::iReserved3,     &IFOInfo::bSurroundFilter,
    &IFOInfo::iBufferMB,        &IFOInfo::bBufferOnDisk,
};

TEST(IFOInfo, EveryWordSurvivesTheHandOver) {
    IFOInfo sent;
    for (size_t k = 0; k < std::size(kWords); ++k)
        sent.*kWords[k] = (k % 2 ? -1 : 1) * static_cast<int>(1000 + 37 * k);
    // INT_MAX here and INT_MIN below test that the text form loses no digits.
    sent.iTitle = 2147483647;
    sent.iLumaOffset = -2147483647 - 1;
    std::strcpy(sent.szReserved, "not carried");

    // 1/3 and 0.1+0.2 need 17 significant digits to round-trip, 4.9e-324 is the smallest
    // subnormal, and -0.0 checks that the sign is kept.
    const double gains[] = {3.0,       1.0 / 3.0, -2.5e300,           4.9e-324,
                            0.1 + 0.2, -0.0,      123456789.123456789};
    for (double gain : gains) {
        sent.dbAC3Gain = gain;
        int leftOver = -1;
        IFOInfo got = OpenWith(&sent, &leftOver);
        EXPECT_EQ(leftOver, 0);  // every option was taken by the format
        EXPECT_TRUE(SameBits(got.dbAC3Gain, gain)) << gain << " came back as " << got.dbAC3Gain;
        for (size_t k = 0; k < std::size(kWords); ++k)
            EXPECT_EQ(got.*kWords[k], sent.*kWords[k]) << "word " << k;
        EXPECT_EQ(got.szReserved[0], 0);
    }
}

TEST(IFOInfo, OpenByNameReadsTheDefaultsAndKeepsTheTitleRate) {
    int leftOver = -1;
    IFOInfo got = OpenWith(nullptr, &leftOver);
    EXPECT_EQ(leftOver, 0);
    IFOInfo defaults;
    // With no dictionary, iFrameRateCode comes back as -1 rather than the constructor's 3; every
    // other word equals the defaults.
    defaults.iFrameRateCode = -1;
    for (size_t k = 0; k < std::size(kWords); ++k)
        EXPECT_EQ(got.*kWords[k], defaults.*kWords[k]) << "word " << k;
    EXPECT_TRUE(SameBits(got.dbAC3Gain, 3.0));
}

TEST(IFOInfo, DictionaryNamesEachWordOnce) {
    AVDictionary* dict = nullptr;
    EXPECT_EQ(IFOInfoToDictionary(IFOInfo(), &dict), 0);
    // 24 = the 23 int words in kWords plus ac3_gain; szReserved gets no entry.
    EXPECT_EQ(av_dict_count(dict), 24);
    const AVDictionaryEntry* gain = av_dict_get(dict, "ac3_gain", nullptr, 0);
    ASSERT_NE(gain, nullptr);
    EXPECT_STREQ(gain->value, "3");
    av_dict_free(&dict);
    // A null output pointer is refused with a negative code.
    EXPECT_LT(IFOInfoToDictionary(IFOInfo(), nullptr), 0);
}

}  // namespace
