// Truncated and bit-flipped files give an error or the end of the stream,
// never a crash or a write out of bounds (run under ASan/UBSan as well).
#include "DecoderTestUtil.h"

using namespace dectest;

namespace {

// name becomes the test-name suffix; make writes a damaged copy and returns its path.
struct Damage {
    const char* name;
    std::string (*make)();
};

// TruncatedFractionCopy keeps the given fraction of the fixture, here 0.6.
std::string TruncatedMp4() { return fixtures::TruncatedFractionCopy(fixtures::H264AacMp4(), 0.6); }
std::string TruncatedMp4Header() { return fixtures::TruncatedCopy(fixtures::H264AacMp4(), 2000); }
std::string TruncatedMkv() { return fixtures::TruncatedFractionCopy(fixtures::MkvSrt(), 0.5); }
std::string TruncatedMpg() {
    return fixtures::TruncatedFractionCopy(fixtures::Mpeg2DvdSub(), 0.45);
}
std::string TruncatedFlac() { return fixtures::TruncatedFractionCopy(fixtures::Flac51(), 0.3); }
std::string FlippedMp4() { return fixtures::BitFlippedCopy(fixtures::H264AacMp4(), 1, 64); }
std::string FlippedMkv() { return fixtures::BitFlippedCopy(fixtures::MkvSrt(), 2, 96); }
std::string FlippedMpg() { return fixtures::BitFlippedCopy(fixtures::Mpeg2DvdSub(), 3, 128); }
std::string FlippedMp3() { return fixtures::BitFlippedCopy(fixtures::Mp3Audio(), 4, 64, 512); }
std::string FlippedWav() { return fixtures::BitFlippedCopy(fixtures::Wav48k(), 5, 32, 0); }
std::string FlippedMpeg4() { return fixtures::BitFlippedCopy(fixtures::Mpeg4AacMp4(), 6, 200); }
std::string FlippedFlac() { return fixtures::BitFlippedCopy(fixtures::Flac51(), 7, 64, 100); }

class DamagedFiles : public ::testing::TestWithParam<Damage> {};

// Reads with both buffers until the end; every result is one of the three.
int ReadToEnd(CFileDecoder* dec, Picture& pic, std::vector<uint8_t>& audio, int maxCalls) {
    for (int i = 0; i < maxCalls; ++i) {
        SFrameInfo info{};
        int r = dec->ReadFrame(pic.data.data(), audio.data(), &info);
        if (r == 0) {
            // A 0 return is a frame, video or audio; only an audio frame fills sAudio.
            EXPECT_TRUE(info.iType == 1 || info.iType == 2);
            if (info.iType == 2) {
                // The caller asked for 1920-sample frames, which is what the audio buffer holds.
                EXPECT_LE(info.sAudio.nSamples, 1920);
            }
            continue;
        }
        // Any other return must be the end of stream or -1, never a different code.
        EXPECT_TRUE(r == static_cast<int>(QB_E_END_OF_STREAM) || r == -1) << r;
        return r;
    }
    ADD_FAILURE() << "no end after " << maxCalls << " reads";
    return 0;
}

TEST_P(DamagedFiles, ErrorOrEndNeverACrash) {
    const std::string path = GetParam().make();
    EnsureLibrary();
    std::unique_ptr<CFileDecoder> dec(CreateFileDecoder());
    // Refusal at open is allowed, but Close must still return 0.
    if (dec->Open(path.c_str(), nullptr) != 0) {
        EXPECT_EQ(dec->Close(), 0);
        return;  // refused at open: fine
    }
    SMediaFileInfoEx ex;
    dec->GetMediaFileInfoEx(&ex);
    // Picking the first subtitle stream makes damaged subtitle data get decoded and blended too.
    if (!ex.vecSubtitleStreams.empty()) dec->SetSubtitleStream(0, nullptr);
    Picture pic = MakePicture(200, 150, CF_RGBA);
    // 1920 samples of 2 channels of 16-bit samples is 1920 × 4 bytes, which the buffer below holds
    // with 64 bytes spare.
    SAudioFormat af{1920, 48000, 2, AV_SAMPLE_FMT_S16};
    dec->SetOutputFormat(&pic.fmt, &af, AM_FIT);
    std::vector<uint8_t> audio(1920 * 4 + 64);
    ReadToEnd(dec.get(), pic, audio, 20000);
    // Seeks land mid-file, near the start, far past the end and before zero; each is read for up
    // to 30 frames or until the first non-zero return.
    for (double t : {1.5, 0.2, 3.3, 100.0, -1.0}) {
        dec->Seek(t);
        for (int i = 0; i < 30; ++i) {
            SFrameInfo info{};
            if (dec->ReadFrame(pic.data.data(), audio.data(), &info) != 0) break;
        }
    }
    // At source size and format too, with subtitles blended.
    SVideoFormat src{};
    // Width and height stay zero; SetOutputFormat fills them with the source size.
    src.enumColorFormat = CF_RGB24;
    // A full-size picture is made only when a source width came back.
    if (dec->SetOutputFormat(&src, nullptr, AM_STRETCH) == 0 && src.iWidth > 0) {
        Picture big = MakePicture(src.iWidth, src.iHeight, CF_RGB24);
        dec->Seek(0);
        ReadToEnd(dec.get(), big, audio, 20000);
    }
    EXPECT_EQ(dec->Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, DamagedFiles,
    ::testing::Values(Damage{"truncated_mp4", TruncatedMp4},
                      Damage{"truncated_mp4_header", TruncatedMp4Header},
                      Damage{"truncated_mkv", TruncatedMkv}, Damage{"truncated_mpg", TruncatedMpg},
                      Damage{"truncated_flac", TruncatedFlac}, Damage{"flipped_mp4", FlippedMp4},
                      Damage{"flipped_mkv", FlippedMkv}, Damage{"flipped_mpg", FlippedMpg},
                      Damage{"flipped_mp3", FlippedMp3}, Damage{"flipped_wav", FlippedWav},
                      Damage{"flipped_mpeg4", FlippedMpeg4}, Damage{"flipped_flac", FlippedFlac}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// A damaged outer subtitle source and ASS script are refused or read, never fatal.
TEST(DamagedFiles, DamagedSubtitleSources) {
    auto dec = OpenDecoder(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(320, 240, CF_RGB24);
    // A video-only file, so subtitles come only from the outer sources below.
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, 0), 0);
    const std::string sources[] = {
        fixtures::TruncatedFractionCopy(fixtures::AssScript(fixtures::TextEncoding::Utf16LE), 0.5),
        fixtures::BitFlippedCopy(fixtures::AssScript(fixtures::TextEncoding::Utf8), 9, 40, 0),
        fixtures::BitFlippedCopy(fixtures::SrtCp1251(), 10, 20, 0),
        fixtures::TruncatedCopy(fixtures::AssScript(fixtures::TextEncoding::Utf32BE), 3),
    };
    for (const std::string& s : sources) {
        // The code page is cleared so each source's encoding is sniffed rather than forced.
        dec->SetSubtitleCodePage(nullptr);
        // Stream -1 with a path loads that outer file as the subtitle source.
        dec->SetSubtitleStream(-1, s.c_str());
        dec->Seek(0);
        for (int i = 0; i < 60; ++i) {
            SFrameInfo info{};
            if (ReadVideo(dec.get(), pic, &info) != 0) break;
        }
    }
    // Forces CP1251 on the bit-flipped SRT copy and reads it again.
    dec->SetSubtitleCodePage("CP1251");
    dec->SetSubtitleStream(-1, sources[2].c_str());
    for (int i = 0; i < 60; ++i) {
        SFrameInfo info{};
        if (ReadVideo(dec.get(), pic, &info) != 0) break;
    }
}

}  // namespace
