// The "ifo" format's ends and failures: the end of a title is reported once
// and then again, a title goes on after an unreadable stretch, save mode and
// disk buffering leave nothing behind, a square-pixel aspect gives an unknown
// sample aspect instead of NaN.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "DvdFixtures.h"
#include "EngineFixtures.h"
#include "IfoTestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(IfoEnd, TheEndComesOnceAndThenAgainWithNothingAfterIt) {
    IFOInfo options;
    options.iTitle = 1;
    options.iFrameRateCode = 2;
    qbav::InputFormatPtr ic = ifotest::OpenRaw(dvdfix::AuthoredSet().ifo, options);
    ASSERT_TRUE(ic);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    int video = 0, r = 0;
    while ((r = av_read_frame(ic.get(), pkt)) >= 0) {
        video += pkt->stream_index == 0;
        av_packet_unref(pkt);
        ASSERT_LT(video, 100) << "the title came round again";
    }
    EXPECT_EQ(r, AVERROR_EOF);
    EXPECT_EQ(video, 25);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(av_read_frame(ic.get(), pkt), AVERROR_EOF);
}

TEST(IfoDamage, TheTitleGoesOnAfterAnUnreadableStretch) {
    const dvdfix::TitleSet& set = enginetest::DamagedSet();
    if (set.ifo.empty()) GTEST_SKIP() << "folders here have no size in whole sectors";
    IFOInfo options;
    options.iFrameRateCode = 2;
    ifotest::Decoder dec = ifotest::OpenTitle(set.ifo, &options);
    ASSERT_TRUE(dec);
    ifotest::Picture picture;
    std::vector<int> codes;
    while (ifotest::NextPicture(dec.get(), picture) >= 0) {
        codes.push_back(picture.Index());
        ASSERT_LT(codes.size(), 1000u) << "the title came round again";
    }
    ASSERT_GE(codes.size(), 20u);
    EXPECT_EQ(codes.front(), 0);
    int gaps = 0;
    for (size_t i = 1; i < codes.size(); ++i) {
        EXPECT_GE(codes[i], codes[i - 1]) << i;
        gaps += codes[i] > codes[i - 1] + 1;
    }
    // Pictures lost at the damage, then on to the end.
    EXPECT_GE(gaps, 1);
    EXPECT_EQ(codes.back(), 124);
    SFrameInfo info{};
    EXPECT_EQ(dec->ReadFrame(picture.bytes.data(), nullptr, &info), QB_E_END_OF_STREAM);
}

// A fresh folder as TMPDIR for one test, with the working folder moved into it.
class ScopedTemp {
public:
    ScopedTemp() : m_folder(dvdfix::NewFolder("ifo-tmp")), m_cwd(fs::current_path()) {
        const char* old = getenv("TMPDIR");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TMPDIR", m_folder.c_str(), 1);
        fs::current_path(m_folder);
    }
    ~ScopedTemp() {
        fs::current_path(m_cwd);
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool Empty() const { return fs::is_empty(m_folder); }

private:
    std::string m_folder;
    fs::path m_cwd;
    bool m_had = false;
    std::string m_old;
};

TEST(IfoLeftovers, SaveModeAndDiskBufferingLeaveNothingBehind) {
    ScopedTemp temp;
    IFOInfo options;
    options.iFrameRateCode = 2;
    options.iAudioMode = 2;  // the AC-3 track saved instead of decoded
    options.bBufferOnDisk = 1;
    qbav::InputFormatPtr ic = ifotest::OpenRaw(dvdfix::AuthoredSet().ifo, options);
    ASSERT_TRUE(ic);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    int video = 0, audio = 0;
    while (av_read_frame(ic.get(), pkt) >= 0) {
        video += pkt->stream_index == 0;
        audio += pkt->stream_index == 1;
        av_packet_unref(pkt);
    }
    EXPECT_EQ(video, 50);
    EXPECT_EQ(audio, 0);
    ic.reset();
    EXPECT_TRUE(temp.Empty());
}

// A copy of the title set whose sequence headers say square pixels
// (aspect_ratio_information 1).
const dvdfix::TitleSet& SquarePixelSet() {
    static dvdfix::TitleSet set;
    if (!set.ifo.empty()) return set;
    const dvdfix::TitleSet& whole = dvdfix::AuthoredSet();
    const std::string folder = dvdfix::NewFolder("square") + "/VIDEO_TS";
    fs::create_directories(folder);
    fs::copy_file(whole.ifo, folder + "/VTS_01_0.IFO");
    std::vector<uint8_t> vob = dvdfix::ReadFile(whole.vobs[0]);
    for (size_t i = 0; i + 8 < vob.size(); ++i)
        if (vob[i] == 0 && vob[i + 1] == 0 && vob[i + 2] == 1 && vob[i + 3] == 0xB3)
            vob[i + 7] = uint8_t((vob[i + 7] & 0x0F) | 0x10);
    dvdfix::WriteFile(folder + "/VTS_01_1.VOB", vob);
    set.folder = folder;
    set.ifo = folder + "/VTS_01_0.IFO";
    set.vobs = {folder + "/VTS_01_1.VOB"};
    return set;
}

TEST(IfoAspect, SquarePixelIndexGivesAnUnknownSampleAspect) {
    IFOInfo options;
    qbav::InputFormatPtr ic = ifotest::OpenRaw(SquarePixelSet().ifo, options);
    ASSERT_TRUE(ic);
    const AVRational sar = ic->streams[0]->codecpar->sample_aspect_ratio;
    EXPECT_EQ(sar.num, 0);
    EXPECT_EQ(sar.den, 1);
    // And the usual 4:3 title: 4/3 x 288/352 = 12/11.
    qbav::InputFormatPtr usual = ifotest::OpenRaw(dvdfix::AuthoredSet().ifo, options);
    ASSERT_TRUE(usual);
    EXPECT_EQ(av_cmp_q(usual->streams[0]->codecpar->sample_aspect_ratio, AVRational{12, 11}), 0);
}

}  // namespace
