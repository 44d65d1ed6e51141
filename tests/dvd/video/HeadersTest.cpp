// Sequence, GOP, picture and slice headers: frame rates with their reserved
// codes, size extensions, MPEG-1 defaults and the picture-header search.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SyntheticStream.h"
#include "video/ByteSource.h"
#include "video/DecodeStatus.h"
#include "video/VideoDecoder.h"

namespace {

using namespace dvdvideo;
using synth::BitWriter;
using synth::SequenceSpec;

// Wraps the bytes in a memory source, initialises the bit reader and opens the sequence, in that
// order. source is declared before decoder, so it is built first and destroyed after the decoder
// that was given its address.
struct Opened {
    MemoryByteSource source;
    VideoDecoder decoder;
    bool ok;
    explicit Opened(std::vector<uint8_t> bytes) : source(std::move(bytes)) {
        decoder.SetSource(&source);
        decoder.video_bitreader_init();
        ok = decoder.OpenSequence();
    }
};

// Produces a stream holding only a sequence header and a sequence end code.
std::vector<uint8_t> SequenceOnly(const SequenceSpec& s) {
    BitWriter w;
    synth::WriteSequenceHeader(w, s);
    synth::WriteSequenceEnd(w);
    return w.Bytes();
}

TEST(FrameRates, EveryCodeGivesAUsableRate) {
    // Entries from code 9 onward are left zero, and so is code 0. The sequence stores the table
    // rate as a float. StreamFrameRate substitutes 25 whenever that stored rate is zero, so every
    // code still yields a positive rate.
    const double table[16] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                              50, 60000.0 / 1001, 60};
    for (int code = 0; code < 16; ++code) {
        SequenceSpec s;
        s.frameRateCode = code;
        Opened o(SequenceOnly(s));
        ASSERT_TRUE(o.ok);
        EXPECT_FLOAT_EQ(o.decoder.Sequence().frame_rate, float(table[code])) << code;
        const double rate = StreamFrameRate(o.decoder.Sequence());
        EXPECT_GT(rate, 0.0) << code;
        EXPECT_DOUBLE_EQ(rate, table[code] > 0 ? double(float(table[code])) : 25.0) << code;
    }
    // FrameRateOfCode returns 0 for codes outside 0..15 instead of reading past its table.
    EXPECT_EQ(FrameRateOfCode(-1), 0.0);
    EXPECT_EQ(FrameRateOfCode(16), 0.0);
    EXPECT_EQ(FrameRateOfCode(1000), 0.0);
}

TEST(FrameRates, ExtensionScalesTheTableRate) {
    SequenceSpec s;
    // With code 4, an extension numerator of 1 doubles the table rate and a denominator of 1
    // halves it. The extension values therefore act as an (n + 1) / (d + 1) factor.
    s.frameRateCode = 4;
    s.frameRateExtN = 1;
    Opened o(SequenceOnly(s));
    ASSERT_TRUE(o.ok);
    EXPECT_FLOAT_EQ(o.decoder.Sequence().frame_rate, float(2 * 30000.0 / 1001));
    s.frameRateExtN = 0;
    s.frameRateExtD = 1;
    Opened half(SequenceOnly(s));
    EXPECT_FLOAT_EQ(half.decoder.Sequence().frame_rate, float(30000.0 / 1001 / 2));
}

TEST(SequenceHeader, SizeExtensionsGoAboveTheTwelveBits) {
    SequenceSpec s;
    // The extension bits sit above the 12-bit size: 0x2D0 plus 1 << 12 gives 0x12D0. The header
    // stores this value, but opening refuses it.
    s.width = 0x2D0;
    s.horizontalExt = 1;
    Opened o(SequenceOnly(s));
    EXPECT_EQ(o.decoder.Sequence().horizontal_size, 0x12D0);
    EXPECT_FALSE(o.ok) << "beyond the largest size the decoder allocates";
}

TEST(SequenceHeader, Mpeg1KeepsTheMpeg2FlagClearAndItsQuantiserCode) {
    SequenceSpec s;
    // An MPEG-1 header leaves the mpeg2 flag false. Rate code 5 gives 30, and 4:2:0 chroma is set.
    s.mpeg2 = false;
    s.frameRateCode = 5;
    Opened o(SequenceOnly(s));
    ASSERT_TRUE(o.ok);
    EXPECT_FALSE(o.decoder.Sequence().mpeg2);
    EXPECT_FLOAT_EQ(o.decoder.Sequence().frame_rate, 30.0f);
    EXPECT_EQ(o.decoder.Geometry().mbWidth, 4);
    EXPECT_EQ(o.decoder.Geometry().chromaFormat, kChroma420);
    SequenceSpec m2;
    Opened o2(SequenceOnly(m2));
    EXPECT_TRUE(o2.decoder.Sequence().mpeg2);
}

TEST(SequenceHeader, InterlacedSequencesCountRowsInPairs) {
    // With 40 lines, a progressive sequence rounds up to 3 macroblock rows of 16. A
    // non-progressive one rounds to a multiple of 32 (64 lines), which is 4 rows.
    SequenceSpec s;
    s.height = 40;
    s.progressive = false;
    Opened o(SequenceOnly(s));
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.decoder.Geometry().mbHeight, 4);
    s.progressive = true;
    Opened p(SequenceOnly(s));
    EXPECT_EQ(p.decoder.Geometry().mbHeight, 3);
}

TEST(SequenceHeader, ZeroSizeIsRefused) {
    SequenceSpec s;
    s.width = 0;
    Opened o(SequenceOnly(s));
    EXPECT_FALSE(o.ok);
}

struct Messages {
    std::vector<std::string> texts;
};

// 1100 GOP headers stand between the sequence and the picture header. The search gives up before
// reaching the picture: it returns 0, sets kStatusNoPicture and sends one level-3 message.
TEST(PictureSearch, GivesUpAfterAThousandStartCodes) {
    BitWriter w;
    synth::WriteSequenceHeader(w, SequenceSpec{});
    for (int i = 0; i < 1100; ++i) synth::WriteGopHeader(w);
    synth::WritePictureHeader(w, SequenceSpec{}, synth::PictureSpec{});
    Opened o(w.Bytes());
    ASSERT_TRUE(o.ok);
    std::vector<std::string> messages;
    o.decoder.SetMessageCallback(
        [&](const char* t, int level) { messages.push_back(std::to_string(level) + t); });
    EXPECT_EQ(o.decoder.find_picture_header(), 0);
    EXPECT_EQ(o.decoder.Status(), kStatusNoPicture);
    EXPECT_EQ(messages, std::vector<std::string>({"3No picture header found"}));
}

// Running out of input during the search also returns 0, but the status is end of input and no
// message is sent.
TEST(PictureSearch, TheEndOfInputIsNoFailure) {
    BitWriter w;
    synth::WriteSequenceHeader(w, SequenceSpec{});
    for (int i = 0; i < 10; ++i) synth::WriteGopHeader(w);
    Opened o(w.Bytes());
    ASSERT_TRUE(o.ok);
    int messages = 0;
    o.decoder.SetMessageCallback([&](const char*, int) { ++messages; });
    EXPECT_EQ(o.decoder.find_picture_header(), 0);
    EXPECT_EQ(o.decoder.Status(), kStatusEndOfInput);
    EXPECT_EQ(messages, 0);
}

// Every field the picture coding extension carries is given a non-default value, so each value
// read back must have come from the stream. Here fcode 5 lands in f_code[1][1].
TEST(PictureSearch, ReadsThePictureCodingExtension) {
    BitWriter w;
    SequenceSpec s;
    s.progressive = false;
    synth::WriteSequenceHeader(w, s);
    synth::PictureSpec p;
    p.type = 3;
    p.structure = 2;
    p.topFieldFirst = false;
    p.framePredFrameDct = false;
    p.repeatFirstField = true;
    p.fcode = 5;
    p.temporalReference = 77;
    synth::WritePictureHeader(w, s, p);
    synth::WriteSequenceEnd(w);
    Opened o(w.Bytes());
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.decoder.find_picture_header(), 1);
    const PictureParams& pic = o.decoder.Picture();
    EXPECT_EQ(pic.picture_coding_type, 3);
    EXPECT_EQ(pic.temporal_reference, 77);
    EXPECT_EQ(pic.picture_structure, 2);
    EXPECT_EQ(pic.top_field_first, 0);
    EXPECT_EQ(pic.frame_pred_frame_dct, 0);
    EXPECT_EQ(pic.repeat_first_field, 1);
    EXPECT_EQ(pic.f_code[1][1], 5);
}

TEST(PictureSearch, AStreamOfZerosEndsWithoutAPicture) {
    // 10000 zero bytes contain no start code, so opening fails with end of input rather than with
    // a read failure.
    Opened o(std::vector<uint8_t>(10000, 0));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.decoder.Status(), kStatusEndOfInput);
}

TEST(PictureSearch, AFailingReadStopsWithStatus102) {
    // A Refill that returns -1 counts as a read failure, not as end of input, so opening fails
    // with kStatusReadFailure.
    struct Failing : VideoByteSource {
        int Refill(uint8_t*, int) override { return -1; }
    } failing;
    VideoDecoder d;
    d.SetSource(&failing);
    d.video_bitreader_init();
    EXPECT_FALSE(d.OpenSequence());
    EXPECT_EQ(d.Status(), kStatusReadFailure);
}

}  // namespace
