// Opening, the media description, stream lists and stream choice.
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <unistd.h>

#include "DecoderTestUtil.h"
#include "FileDecoderImpl.h"

using namespace dectest;

namespace {

// The factory refuses while the library is down; reinitialising before the test ends restores the
// library that every later test in the process relies on.
TEST(FileDecoderFactory, RefusesWhileLibraryIsDown) {
    UninitMediaLibrary();
    EXPECT_EQ(CreateFileDecoder(), nullptr);
    InitMediaLibrary();
    std::unique_ptr<CFileDecoder> dec(CreateFileDecoder());
    EXPECT_NE(dec, nullptr);
}

TEST(FileDecoderOpen, H264AacDescription) {
    const auto spec = fixtures::H264AacMp4Spec();
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    SMediaFileInfo info;
    ASSERT_EQ(dec->GetMediaFileInfo(&info), 0);
    EXPECT_NE(info.format.find("mp4"), std::string::npos);
    EXPECT_EQ(info.norm, 3);
    EXPECT_TRUE(info.bIncludeVideo);
    EXPECT_EQ(info.iWidth, 320);
    EXPECT_EQ(info.iHeight, 240);
    EXPECT_EQ(info.iStandardRate, 25);
    EXPECT_EQ(info.iStandardScale, 1);
    EXPECT_EQ(info.iGop, 12);  // the fixture's key-frame distance
    EXPECT_EQ(info.strAspectRatio, "4:3");
    EXPECT_EQ(info.enumColorFormat, CF_YUV420P);
    EXPECT_EQ(info.strVideoCodecName, "h264");
    EXPECT_GT(info.iVideoBitRate, 0);
    EXPECT_EQ(info.llFrameNum, 100);
    EXPECT_TRUE(info.bIncludeAudio);
    EXPECT_EQ(info.iChannel, 2);
    EXPECT_EQ(info.iSamplesPerSec, 44100);
    EXPECT_EQ(info.enumSampleFormat, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(info.strAudioCodecName, "aac");
    EXPECT_GT(info.iAudioBitRate, 100000);
    // The sample count may be off by up to one AAC frame of 2048 samples from rate x 4 s.
    EXPECT_NEAR(static_cast<double>(info.llSampleNum), 4.0 * 44100, 2048);
    // An exact comparison of doubles holds because the duration is given in whole seconds.
    EXPECT_EQ(info.dbDuration, 4.0);  // whole seconds of the container
}

TEST(FileDecoderOpen, DescriptionIsCached) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    SMediaFileInfo a;
    dec->GetMediaFileInfo(&a);
    SMediaFileInfo b;
    // These preset values must be overwritten, which shows that the second call returns the same
    // description instead of leaving the caller's fields alone.
    b.iWidth = 1;
    b.strVideoCodecName = "changed";
    dec->GetMediaFileInfo(&b);
    EXPECT_EQ(b.iWidth, a.iWidth);
    EXPECT_EQ(b.strVideoCodecName, a.strVideoCodecName);
    EXPECT_EQ(b.llFrameNum, a.llFrameNum);
}

TEST(FileDecoderOpen, Mp3AudioOnly) {
    auto dec = OpenDecoder(fixtures::Mp3Audio());
    ASSERT_TRUE(dec);
    SMediaFileInfo info;
    dec->GetMediaFileInfo(&info);
    EXPECT_FALSE(info.bIncludeVideo);
    EXPECT_TRUE(info.bIncludeAudio);
    EXPECT_EQ(info.iSamplesPerSec, 44100);
    EXPECT_EQ(info.dbDuration, 4.0);
    EXPECT_EQ(info.strAudioCodecName, "mp3float");
    // The stream's own duration when it has one, else rate x whole seconds.
    EXPECT_NEAR(static_cast<double>(info.llSampleNum), 4.0 * 44100, 2 * 1152 + 1);
}

TEST(FileDecoderOpen, WavAndFlacDescriptions) {
    auto wav = OpenDecoder(fixtures::Wav48k());
    ASSERT_TRUE(wav);
    SMediaFileInfo info;
    wav->GetMediaFileInfo(&info);
    EXPECT_EQ(info.enumSampleFormat, AV_SAMPLE_FMT_S16);
    // 4 s at 48000 Hz is 192000 samples per channel.
    EXPECT_EQ(info.llSampleNum, 192000);
    EXPECT_EQ(info.iChannel, 2);

    auto flac = OpenDecoder(fixtures::Flac51());
    ASSERT_TRUE(flac);
    SMediaFileInfo f;
    flac->GetMediaFileInfo(&f);
    EXPECT_EQ(f.iChannel, 6);
    // 3 s at 48000 Hz is 144000 samples, matching the whole-second duration checked below.
    EXPECT_EQ(f.llSampleNum, 144000);
    EXPECT_EQ(f.dbDuration, 3.0);
}

TEST(FileDecoderOpen, StartPositionInWholeSeconds) {
    auto dec = OpenDecoder(fixtures::MkvStart14());
    ASSERT_TRUE(dec);
    // StartPosition exists only on the implementation class, hence the cast; it is whole seconds,
    // 1 here and 0 for a file that starts at zero.
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(dec.get())->StartPosition(), 1);
    auto plain = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(plain);
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(plain.get())->StartPosition(), 0);
}

TEST(FileDecoderOpen, DvdAspectFromSampleAspect) {
    auto dec = OpenDecoder(fixtures::Mpeg2DvdSub());
    ASSERT_TRUE(dec);
    SMediaFileInfo info;
    dec->GetMediaFileInfo(&info);
    EXPECT_EQ(info.iWidth, 720);
    EXPECT_EQ(info.iHeight, 576);
    // The DVD fixture is also 720x576, so its 4:3 comes from the sample aspect, not from the pixel
    // counts.
    EXPECT_EQ(info.strAspectRatio, "4:3");
    EXPECT_FALSE(info.bIncludeAudio);

    // Square pixels at 720x576 give 5:4.
    fixtures::MediaSpec spec = fixtures::VideoSpec("matroska", "mkv", "mpeg2video", 5);
    spec.width = 720;
    spec.height = 576;
    auto square = OpenDecoder(fixtures::WriteMedia(spec, "square576"));
    ASSERT_TRUE(square);
    square->GetMediaFileInfo(&info);
    // Square pixels at 720x576 reduce to 5:4.
    EXPECT_EQ(info.strAspectRatio, "5:4");
}

TEST(FileDecoderOpen, StreamListsAndPositions) {
    auto dec = OpenDecoder(fixtures::MkvTwoSubtitles());
    ASSERT_TRUE(dec);
    SMediaFileInfoEx ex;
    ASSERT_EQ(dec->GetMediaFileInfoEx(&ex), 0);
    EXPECT_EQ(ex.vecVideoStreams.size(), 1u);
    EXPECT_EQ(ex.iVideoPos, 0);
    EXPECT_EQ(ex.vecAudioStreams.size(), 1u);
    EXPECT_EQ(ex.iAudioPos, 0);
    EXPECT_EQ(ex.vecSubtitleStreams.size(), 2u);
    // With two subtitle streams, none is chosen on opening.
    EXPECT_EQ(ex.iSubtitlePos, -1);
    EXPECT_TRUE(ex.bIncludeVideo);
    // The test expects -1 even for index 0 of a one-entry video list.
    EXPECT_EQ(dec->SetVideoStream(0), -1);
}

TEST(FileDecoderOpen, SetAudioStream) {
    auto dec = OpenDecoder(fixtures::H264AacMp4());
    ASSERT_TRUE(dec);
    EXPECT_EQ(dec->SetAudioStream(0), 0);   // already open
    EXPECT_EQ(dec->SetAudioStream(1), -1);  // beyond the list
    // -1 turns audio off and returns 0.
    EXPECT_EQ(dec->SetAudioStream(-1), 0);  // audio off
    // Zero rate and channel count ask for the source's values.
    SAudioFormat af{1024, 0, 0, AV_SAMPLE_FMT_S16};
    dec->SetOutputFormat(nullptr, &af, 0);
    std::vector<uint8_t> buf(1024 * 4 * 8);
    SFrameInfo info{};
    // No audio stream any more: only the end comes back.
    EXPECT_EQ(dec->ReadFrame(nullptr, buf.data(), &info), static_cast<int>(QB_E_END_OF_STREAM));
    EXPECT_EQ(dec->SetAudioStream(0), 0);  // opens it again
    SMediaFileInfoEx ex;
    dec->GetMediaFileInfoEx(&ex);
    EXPECT_EQ(ex.iAudioPos, 0);
}

TEST(FileDecoderOpen, FailuresAndCallsWithoutAFile) {
    EnsureLibrary();
    std::unique_ptr<CFileDecoder> dec(CreateFileDecoder());
    ASSERT_TRUE(dec);
    SMediaFileInfo info;
    SMediaFileInfoEx ex;
    SFrameInfo frame{};
    // Before any Open, every query and setter fails; ReadFrame gives exactly -1.
    EXPECT_NE(dec->GetMediaFileInfo(&info), 0);
    EXPECT_NE(dec->GetMediaFileInfoEx(&ex), 0);
    EXPECT_LT(dec->Seek(1.0), 0);
    EXPECT_EQ(dec->ReadFrame(nullptr, nullptr, &frame), -1);
    EXPECT_EQ(dec->SetAudioStream(0), -1);
    EXPECT_EQ(dec->SetSubtitleStream(0, nullptr), -1);
    EXPECT_EQ(dec->SetOutputFormat(nullptr, nullptr, 0), -1);

    EXPECT_EQ(dec->Open("/nonexistent/file.mp4", nullptr), -1);
    // Close returns 0 even after a failed Open, so the object can be reused.
    EXPECT_EQ(dec->Close(), 0);
    const std::string junk = fixtures::TempDir() + "/junk.bin";
    {
        std::ofstream f(junk, std::ios::binary);
        // 5000 bytes of a fixed pattern that is no media file, so probing fails.
        for (int i = 0; i < 5000; ++i) f.put(static_cast<char>((i * 7919) & 0xFF));
    }
    EXPECT_EQ(dec->Open(junk.c_str(), nullptr), -1);
    EXPECT_EQ(dec->Close(), 0);
    // The same object opens a good file afterwards, and again after Close.
    EXPECT_EQ(dec->Open(fixtures::VideoOnlyMp4().c_str(), nullptr), 0);
    dec->GetMediaFileInfo(&info);
    EXPECT_TRUE(info.bIncludeVideo);
    EXPECT_FALSE(info.bIncludeAudio);
    EXPECT_EQ(dec->Close(), 0);
    EXPECT_EQ(dec->Open(fixtures::Wav48k().c_str(), nullptr), 0);
    SMediaFileInfo wav;
    dec->GetMediaFileInfo(&wav);
    EXPECT_FALSE(wav.bIncludeVideo);
    EXPECT_TRUE(wav.bIncludeAudio);
}

// A file with neither pictures nor sound opens and says so.
TEST(FileDecoderOpen, SubtitleFileAsMainFile) {
    // The SRT file opens as a main file with one subtitle stream and no video or audio.
    const std::string srt = fixtures::SrtCp1251();
    auto dec = OpenDecoder(srt);
    ASSERT_TRUE(dec);
    SMediaFileInfoEx ex;
    dec->GetMediaFileInfoEx(&ex);
    EXPECT_FALSE(ex.bIncludeVideo);
    EXPECT_FALSE(ex.bIncludeAudio);
    EXPECT_EQ(ex.vecSubtitleStreams.size(), 1u);
    std::vector<uint8_t> buf(4096);
    SFrameInfo info{};
    EXPECT_EQ(dec->ReadFrame(buf.data(), buf.data(), &info), static_cast<int>(QB_E_END_OF_STREAM));
}

// Until the DVD source registers its format, a name ending in ".ifo" is probed
// like any other file.
TEST(FileDecoderOpen, IfoNameThatIsNoTitleSetIsRefused) {
    // ".ifo" names go to the DVD source, which refuses a file that is no title set.
    const std::string path = fixtures::TempDir() + "/VTS_01_0.IFO";
    {
        std::ifstream in(fixtures::VideoOnlyMp4(), std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        out << in.rdbuf();
    }
    EnsureLibrary();
    std::unique_ptr<CFileDecoder> dec(CreateFileDecoder());
    IFOInfo options;
    // IFOInfo is passed as the Open options; a copied MP4 under a title-set name must not open.
    EXPECT_NE(dec->Open(path.c_str(), &options), 0);
}

TEST(FileDecoderOpen, PathIsNeverTakenAsAFormatName) {
    // A file named like a demuxer is still probed by its content.
    const std::string dir = fixtures::TempDir() + "/named";
    // mkdir -p leaves an existing folder from an earlier run in place.
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string path = dir + "/wav";
    std::ifstream in(fixtures::VideoOnlyMp4(), std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << in.rdbuf();
    out.close();
    EnsureLibrary();
    std::unique_ptr<CFileDecoder> dec(CreateFileDecoder());
    // Relative name "wav" inside that folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    int r = dec->Open("wav", nullptr);
    // The directory is restored before asserting on r, so a failed Open does not leave the rest of
    // the run in the other folder.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(r, 0);
    SMediaFileInfo info;
    dec->GetMediaFileInfo(&info);
    EXPECT_TRUE(info.bIncludeVideo);
    // The file is read as its MP4 content despite being named "wav".
    EXPECT_EQ(info.strVideoCodecName, "h264");
}

}  // namespace
