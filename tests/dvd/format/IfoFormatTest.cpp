// The "ifo" input format end to end: a dvdauthor title set opened by its IFO
// name in CFileDecoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DvdFixtures.h"
#include "FileDecoder.h"
#include "Fixtures.h"
#include "IFOInfo.h"
#include "MediaLibrary.h"
#include "IfoTestSupport.h"

namespace {

// Holds what ReadAll saw: the bar code and time of each picture, the total audio samples, and how
// many end-of-stream results came back, at most 2.
struct Read {
    std::vector<int> indices;
    std::vector<double> times;
    int64_t audioSamples = 0;
    int endings = 0;
};

// The maxFrames * 4 bound leaves room for audio blocks between pictures and stops the loop if the
// end never comes.
Read ReadAll(CFileDecoder* dec, int w, int h, int maxFrames = 1000) {
    Read r;
    // Planes one after another, each of the full height in its own line size.
    std::vector<uint8_t> picture(size_t(w) * h * 2);
    // 1920 stereo s16 frames, the block size that SetOutput asks for.
    std::vector<int16_t> audio(1920 * 2);
    for (int i = 0; i < maxFrames * 4; ++i) {
        SFrameInfo info{};
        const int ret = dec->ReadFrame(picture.data(), audio.data(), &info);
        if (ret == QB_E_END_OF_STREAM) {
            ++r.endings;
            // One more read after the end must report the end again, making endings 2 rather than
            // restarting the title.
            if (dec->ReadFrame(picture.data(), audio.data(), &info) == QB_E_END_OF_STREAM)
                ++r.endings;
            break;
        }
        // Any other nonzero result stops reading without counting an ending.
        if (ret != 0) break;
        // Type 1 is a picture, read back as its bar code; type 2 is an audio block.
        if (info.iType == 1) {
            r.indices.push_back(
                fixtures::ReadFrameIndexYUV420P(picture.data(), w, picture.data() + w * h, w / 2,
                                                picture.data() + w * h * 3 / 2, w / 2, w, h));
            r.times.push_back(info.dbTime);
        } else if (info.iType == 2) {
            r.audioSamples += info.sAudio.nSamples;
        }
    }
    return r;
}

// A null info is a plain open. When Open fails, the decoder is deleted here and null is returned,
// so callers only test for null.
CFileDecoder* OpenDecoder(const IFOInfo* info) {
    InitMediaLibrary();
    CFileDecoder* dec = CreateFileDecoder();
    if (dec && dec->Open(dvdfix::AuthoredSet().ifo.c_str(), info) != 0) {
        delete dec;
        return nullptr;
    }
    return dec;
}

void SetOutput(CFileDecoder* dec, int w, int h) {
    SVideoFormat v{};
    v.iWidth = w;
    v.iHeight = h;
    v.iLineSize[0] = w;
    v.iLineSize[1] = w / 2;
    v.iLineSize[2] = w / 2;
    v.enumColorFormat = CF_YUV420P;
    // The same audio request as ifotest::OpenTitle.
    SAudioFormat a{1920, 0, 0, 1};
    ASSERT_EQ(dec->SetOutputFormat(&v, &a, AM_STRETCH), 0);
}

}  // namespace

TEST(IfoFormat, PlainOpenKeepsTheTitlesRateAndDuration) {
    CFileDecoder* dec = OpenDecoder(nullptr);
    ASSERT_NE(dec, nullptr);
    SMediaFileInfo info;
    ASSERT_EQ(dec->GetMediaFileInfo(&info), 0);
    EXPECT_EQ(info.format, "ifo");
    EXPECT_TRUE(info.bIncludeVideo);
    EXPECT_TRUE(info.bIncludeAudio);
    EXPECT_EQ(info.iWidth, 352);
    EXPECT_EQ(info.iHeight, 288);
    EXPECT_EQ(double(info.iStandardRate) / info.iStandardScale, 25.0);
    EXPECT_EQ(info.iSamplesPerSec, 44100);
    EXPECT_EQ(info.iChannel, 2);
    EXPECT_GE(info.dbDuration, 1.0);
    delete dec;
}

TEST(IfoFormat, EveryPictureOfTheTitleInOrderThenTheEndOnce) {
    IFOInfo options;
    options.iFieldMode = 0;
    // Field mode 0 with frame-rate code 2 (25 fps, the title's own rate), so each output picture
    // is one source picture.
    options.iFrameRateCode = 2;
    CFileDecoder* dec = OpenDecoder(&options);
    ASSERT_NE(dec, nullptr);
    SetOutput(dec, 352, 288);
    const Read r = ReadAll(dec, 352, 288);
    delete dec;
    ASSERT_GE(r.indices.size(), 40u);
    for (size_t i = 0; i < r.indices.size(); ++i)
        EXPECT_EQ(r.indices[i], r.indices[0] + int(i)) << i;
    EXPECT_EQ(r.indices[0], 0);
    for (size_t i = 1; i < r.times.size(); ++i)
        EXPECT_NEAR(r.times[i] - r.times[i - 1], 0.04, 0.002);
    // At 44100 Hz and 25 fps each picture carries 1764 samples; at least 90% of that total is
    // required.
    EXPECT_GT(r.audioSamples, int64_t(r.indices.size()) * 1764 * 9 / 10);
    EXPECT_EQ(r.endings, 2);
}

TEST(IfoFormat, ConversionTo2997RepeatsOnePictureInSix) {
    IFOInfo options;
    options.iFieldMode = 0;
    options.iFrameRateCode = 3;
    CFileDecoder* dec = OpenDecoder(&options);
    ASSERT_NE(dec, nullptr);
    SMediaFileInfo info;
    dec->GetMediaFileInfo(&info);
    EXPECT_EQ(info.iStandardRate, 30000);
    EXPECT_EQ(info.iStandardScale, 1001);
    SetOutput(dec, 352, 288);
    const Read r = ReadAll(dec, 352, 288);
    delete dec;
    ASSERT_GE(r.indices.size(), 48u);
    int repeats = 0;
    for (size_t i = 1; i < r.indices.size(); ++i) {
        // Indices never jump by more than one, so conversion to 30000/1001 only repeats. One extra
        // picture in about six turns 25 into 29.97, hence 1/6 give or take 0.04.
        EXPECT_LE(r.indices[i] - r.indices[i - 1], 1);
        repeats += r.indices[i] == r.indices[i - 1];
    }
    EXPECT_NEAR(double(repeats) / double(r.indices.size()), 1.0 / 6.0, 0.04);
}

TEST(IfoFormat, TwoOpensOfOneTitleGiveTheSameFrames) {
    IFOInfo options;
    options.iFieldMode = 0;
    CFileDecoder* a = OpenDecoder(&options);
    CFileDecoder* b = OpenDecoder(&options);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SetOutput(a, 352, 288);
    SetOutput(b, 352, 288);
    std::vector<uint8_t> pa(352 * 288 * 2), pb(pa.size());
    int compared = 0;
    for (int i = 0; i < 30; ++i) {
        SFrameInfo ia{}, ib{};
        ASSERT_EQ(a->ReadFrame(pa.data(), nullptr, &ia), 0);
        ASSERT_EQ(b->ReadFrame(pb.data(), nullptr, &ib), 0);
        // Exact equality: both decoders must compute identical times, not merely close ones.
        ASSERT_EQ(ia.dbTime, ib.dbTime);
        ASSERT_EQ(pa, pb) << i;
        ++compared;
    }
    EXPECT_EQ(compared, 30);
    delete a;
    delete b;
}

TEST(IfoFormat, MissingTitleFailsToOpen) {
    IFOInfo options;
    // Title 99 is not in the set, so Open fails and OpenDecoder returns null.
    options.iTitle = 99;
    EXPECT_EQ(OpenDecoder(&options), nullptr);
}

// Field mode 4 (the record's default) is passed on as decoded: each picture
// under its own index, the first one whole.
TEST(IfoFormat, DefaultFieldModeShowsEachPictureUnderItsOwnIndex) {
    IFOInfo asDecoded;
    asDecoded.iFieldMode = 0;
    asDecoded.iFrameRateCode = 2;
    IFOInfo byDefault;
    byDefault.iFrameRateCode = 2;
    // Confirms the default is field mode 4 before comparing it with mode 0.
    ASSERT_EQ(byDefault.iFieldMode, 4);
    ifotest::Decoder a = ifotest::OpenTitle(dvdfix::AuthoredSet().ifo, &asDecoded);
    ifotest::Decoder b = ifotest::OpenTitle(dvdfix::AuthoredSet().ifo, &byDefault);
    ASSERT_TRUE(a && b);
    ifotest::Picture pa, pb;
    for (int i = 0; i < 12; ++i) {
        ASSERT_GE(ifotest::NextPicture(a.get(), pa), 0.0);
        ASSERT_GE(ifotest::NextPicture(b.get(), pb), 0.0);
        EXPECT_EQ(pb.Index(), i);
        EXPECT_TRUE(pa.bytes == pb.bytes) << "picture " << i;
    }
}
