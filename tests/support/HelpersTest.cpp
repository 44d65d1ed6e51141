// The fixture cache, the general writer's options and errors, damaged
// copies and the scoped test environment.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte unchanged, so the comparisons against damaged copies below are
// exact; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A short 16-bit PCM WAV spec that the cache tests use as a base, changing one field of it per
// variant.
MediaSpec TinyWav() { return AudioOnlySpec("wav", "wav", "pcm_s16le", 8000, 1, 0.1); }

// Any entry in TempDir whose name starts with ".writing-" counts as a partial write that was left
// behind.
bool AnyPartialFile() {
    for (const auto& e : fs::directory_iterator(TempDir()))
        if (e.path().filename().string().rfind(".writing-", 0) == 0) return true;
    return false;
}

}  // namespace

// The tests expect Wav48k to return a ".wav" path directly under TempDir whose name starts with
// the "audio48k-" hint.
TEST(FixtureCache, TheSameParametersGiveTheSameFileWrittenOnce) {
    const std::string first = Wav48k();
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(TempDir()));
    EXPECT_EQ(fs::path(first).extension(), ".wav");
    EXPECT_EQ(fs::path(first).filename().string().rfind("audio48k-", 0), 0u);
    // Mark the file: a second call that wrote it again would lose the mark.
    { std::ofstream(first, std::ios::binary | std::ios::app) << "MARK"; }
    const std::string second = Wav48k();
    EXPECT_EQ(second, first);
    // The last four bytes still read "MARK", which shows the second call returned the cached file
    // instead of writing it again.
    EXPECT_EQ(ReadFile(second).substr(ReadFile(second).size() - 4), "MARK");
    // Writing the same spec under the same name hint must resolve to the very same cached path.
    EXPECT_EQ(WriteMedia(Wav48kSpec(), "audio48k"), first);
}

TEST(FixtureCache, EveryParameterNamesAnotherFile) {
    const std::string base = WriteMedia(TinyWav(), "tiny");
    // Five copies of the base spec, each with exactly one field changed, so every field is shown
    // to reach the cache key.
    std::vector<MediaSpec> changed(5, TinyWav());
    changed[0].sampleRate = 16000;
    changed[1].channels = 2;
    changed[2].audioDuration = 0.2;
    changed[3].startTime = 0.5;
    changed[4].audioCodec = "pcm_s24le";
    std::vector<std::string> paths{base};
    for (const MediaSpec& s : changed) {
        const std::string p = WriteMedia(s, "tiny");
        // Each new path must differ from the base and from every variant before it, not only from
        // its neighbour.
        for (const std::string& q : paths) EXPECT_NE(p, q);
        paths.push_back(p);
        EXPECT_TRUE(fs::exists(p));
    }
    // paths[0] is the base, so paths[2] is the two-channel variant from changed[1].
    EXPECT_GT(fs::file_size(paths[2]), fs::file_size(base));  // twice the channels
}

// Each case must throw a runtime_error whose text contains the case's marker, and no failed write
// may leave a ".writing-" file or a "broken-" file behind.
TEST(FixtureWriter, MissingEncoderOrMuxerThrowsAndLeavesNoFile) {
    struct Case {
        const char* what;
        MediaSpec spec;
    };
    std::vector<Case> cases;
    MediaSpec s = TinyWav();
    s.audioCodec = "no_such_encoder";
    cases.push_back({"no_such_encoder", s});
    s = TinyWav();
    s.container = "no_such_muxer";
    cases.push_back({"no_such_muxer", s});
    s = H264AacMp4Spec();
    // An MP4 spec with one subtitle stream whose encoder name does not exist; the other streams
    // are valid.
    s.subtitles.push_back(SubtitleSpec{"no_such_subtitle_encoder", "", {{0.1, 0.2, "x"}}, {}});
    cases.push_back({"no_such_subtitle_encoder", s});
    s = TinyWav();
    // With the audio codec cleared, the WAV spec has no stream left, which must fail with "at
    // least one stream".
    s.audioCodec.clear();
    cases.push_back({"at least one stream", s});
    for (const Case& c : cases) {
        try {
            WriteMedia(c.spec, "broken");
            // ADD_FAILURE records the failure without leaving the loop, so every case still runs.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(AnyPartialFile());
    for (const auto& e : fs::directory_iterator(TempDir()))
        EXPECT_NE(e.path().filename().string().rfind("broken-", 0), 0u) << e.path();
    // HasEncoder is checked against one real encoder name and one that does not exist.
    EXPECT_TRUE(HasEncoder("pcm_s16le"));
    EXPECT_FALSE(HasEncoder("no_such_encoder"));
}

// The general writer keeps frame and sample times for specs beyond the ready-made ones.
struct WriterCase {
    const char* name;
    MediaSpec spec;
    // Only the MP4 case sets startTime, so it is the only case with a t0 of 0.5.
    double t0;  // time of frame 0
};

// gtest prints a parameter through this operator, so failure messages show the case name rather
// than raw bytes.
std::ostream& operator<<(std::ostream& os, const WriterCase& c) { return os << c.name; }

// Four cases: AAC in Matroska, an MP4 starting at 0.5 s, an NTSC rate of 30000/1001 with a GOP of
// 15, and MJPEG in AVI where gopSize 1 makes every frame a key frame.
std::vector<WriterCase> WriterCases() {
    std::vector<WriterCase> v;
    MediaSpec aacMkv = MkvSrtSpec();
    aacMkv.subtitles.clear();
    aacMkv.audioCodec = "aac";
    aacMkv.frameCount = 50;
    v.push_back({"AacInMatroska", aacMkv, 0.0});

    MediaSpec offsetMp4 = H264AacMp4Spec();
    offsetMp4.frameCount = 50;
    offsetMp4.bFrames = false;
    offsetMp4.startTime = 0.5;
    v.push_back({"Mp4StartingAtHalfASecondWithoutBFrames", offsetMp4, 0.5});

    MediaSpec ntsc = MkvSrtSpec();
    ntsc.subtitles.clear();
    ntsc.frameRate = AVRational{30000, 1001};
    ntsc.frameCount = 60;
    ntsc.gopSize = 15;
    v.push_back({"NtscRateInMatroska", ntsc, 0.0});

    MediaSpec mjpeg = VideoSpec("avi", "avi", "mjpeg", 20);
    // MJPEG uses the full-range YUVJ420P format, which FrameToRGB24 has to map to its plain twin
    // for the bar codes to read back.
    mjpeg.pixelFormat = AV_PIX_FMT_YUVJ420P;
    mjpeg.gopSize = 1;
    mjpeg.audioCodec = "pcm_s16le";
    v.push_back({"MjpegInAvi", mjpeg, 0.0});
    return v;
}

class GeneralWriter : public ::testing::TestWithParam<WriterCase> {};

// Frame i must sit at t0 + i/fps within 1 ms; for example, NTSC frame 30 is expected at 30 /
// (30000/1001) = 1.001 s. Only frames with i % gopSize == 0 may be key frames.
TEST_P(GeneralWriter, FramesAndSamplesKeepTheirTimes) {
    const WriterCase& c = GetParam();
    const std::string path = WriteMedia(c.spec, c.name);
    const std::vector<DecodedVideoFrame> frames = DecodeVideo(path);
    ASSERT_EQ(int(frames.size()), c.spec.frameCount);
    const double fps = av_q2d(c.spec.frameRate);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].index, int(i));
        EXPECT_NEAR(frames[i].time, c.t0 + i / fps, 1e-3) << "frame " << i;
        EXPECT_EQ(frames[i].key, i % c.spec.gopSize == 0) << "frame " << i;
    }
    const DecodedAudio a = DecodeAudio(path);
    EXPECT_NEAR(a.firstTime, c.t0, 1e-3);
    // Starting 2048 samples in keeps encoder priming at the start of the stream out of the checked
    // block.
    const int64_t at = 2048;  // past any priming
    for (int ch = 0; ch < a.channels; ++ch) {
        // The samples are interleaved, so a channel's sample n lies at n * channels + ch, and step
        // = channels walks that one channel.
        const int16_t* block = a.samples.data() + at * a.channels + ch;
        EXPECT_GT(PatternCorrelation(block, 4096, a.channels, ch, at, a.sampleRate), 0.98)
            << "channel " << ch;
        // A search of 20 samples either side must land exactly on 2048, so the audio is not
        // shifted by even one sample.
        EXPECT_EQ(BestPatternOffset(block, 4096, a.channels, ch, a.sampleRate, at - 20, at + 20),
                  at);
    }
}

// The name generator turns each case name into the test's name.
INSTANTIATE_TEST_SUITE_P(Specs, GeneralWriter, ::testing::ValuesIn(WriterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// 300 frames for the default and 375 for 12.5 fit 30 frames per second, so a 0.5 s clip must
// decode as 15 frames at i/30 s.
TEST(FixtureWriter, Benchmark720pHasItsShape) {
    const MediaSpec ten = Benchmark720pSpec();
    EXPECT_EQ(ten.frameCount, 300);
    EXPECT_EQ(Benchmark720pSpec(12.5).frameCount, 375);
    const std::vector<DecodedVideoFrame> frames = DecodeVideo(Benchmark720p(0.5));
    ASSERT_EQ(frames.size(), 15u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].index, int(i));
        EXPECT_NEAR(frames[i].time, i / 30.0, 1e-3);
    }
    const DecodedAudio a = DecodeAudio(Benchmark720p(0.5));
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.channels, 2);
}

// A truncated copy is a new cached file with the same extension. A length past the end copies the
// whole file, a negative length copies nothing, and fraction 0.5 keeps size / 2 bytes, rounded
// down.
TEST(DamagedCopies, TruncatedCopiesHoldThePrefix) {
    const std::string path = Wav48k();
    const std::string whole = ReadFile(path);
    const std::string cut = TruncatedCopy(path, 1000);
    EXPECT_NE(cut, path);
    EXPECT_EQ(fs::path(cut).extension(), ".wav");
    EXPECT_EQ(ReadFile(cut), whole.substr(0, 1000));
    // The same arguments must give the same path again.
    EXPECT_EQ(TruncatedCopy(path, 1000), cut);
    EXPECT_EQ(ReadFile(TruncatedCopy(path, int64_t(whole.size()) + 50)), whole);
    EXPECT_EQ(ReadFile(TruncatedCopy(path, -5)), "");
    EXPECT_EQ(ReadFile(TruncatedFractionCopy(path, 0.5)), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(ReadFile(path), whole) << "the original stays";
}

// The bytes after the header are split into `flips` equal stretches by integer division, and each
// stretch must differ by exactly one bit. For example, a span of 10000 bytes with 40 flips gives
// stretches of 250 bytes starting at header + 250k.
TEST(DamagedCopies, BitFlipsAreSpreadPastTheHeaderAndRepeatable) {
    const std::string path = Wav48k();
    const std::string whole = ReadFile(path);
    const int flips = 40;
    const int64_t header = 4096;
    const std::string a = ReadFile(BitFlippedCopy(path, 1, flips, header));
    ASSERT_EQ(a.size(), whole.size());
    EXPECT_EQ(a.substr(0, header), whole.substr(0, header));
    const int64_t span = int64_t(whole.size()) - header;
    int total = 0;
    for (int k = 0; k < flips; ++k) {
        int bits = 0;
        for (int64_t i = header + span * k / flips; i < header + span * (k + 1) / flips; ++i)
            bits += __builtin_popcount(uint8_t(a[size_t(i)] ^ whole[size_t(i)]));
        EXPECT_EQ(bits, 1) << "stretch " << k;
        total += bits;
    }
    EXPECT_EQ(total, flips);
    // The same arguments give the same path; a different second argument must give different
    // content.
    EXPECT_EQ(BitFlippedCopy(path, 1, flips, header), BitFlippedCopy(path, 1, flips, header));
    const std::string b = ReadFile(BitFlippedCopy(path, 2, flips, header));
    EXPECT_NE(a, b);
    // A header larger than the file leaves nothing to flip.
    EXPECT_EQ(ReadFile(BitFlippedCopy(path, 1, 10, int64_t(whole.size()) + 1)), whole);
}

// Inside the scope the headless drivers are set, SDL_DISKAUDIOFILE points into the scope's own
// folder under TempDir, and Set overwrites a variable or unsets it on nullptr. On exit every
// variable returns to its earlier value or is unset again, and the folder is removed even though
// it holds a file.
TEST(TestEnvironment, SetsTheHeadlessVariablesAndRestoresThem) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("LOOPSMITH_FIXTURE_PROBE");
    std::string folder;
    {
        ScopedEnvironment env;
        folder = env.Folder();
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(TempDir()));
        EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "disk");
        EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
        EXPECT_EQ(std::string(std::getenv("SDL_DISKAUDIOFILE")), env.DiskAudioFile());
        EXPECT_EQ(fs::path(env.DiskAudioFile()).parent_path(), fs::path(folder));
        env.Set("LOOPSMITH_FIXTURE_PROBE", "1");
        env.Set("LOOPSMITH_FIXTURE_PROBE", "2");
        EXPECT_STREQ(std::getenv("LOOPSMITH_FIXTURE_PROBE"), "2");
        env.Set("SDL_AUDIODRIVER", nullptr);
        EXPECT_EQ(std::getenv("SDL_AUDIODRIVER"), nullptr);
        std::ofstream(env.DiskAudioFile()) << "pcm";
        // A second instance gets its own folder; it is destroyed before env, so env's restore runs
        // last.
        ScopedEnvironment second;
        EXPECT_NE(second.Folder(), folder);
    }
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "alsa");
    EXPECT_EQ(std::getenv("SDL_VIDEODRIVER"), nullptr);
    EXPECT_EQ(std::getenv("LOOPSMITH_FIXTURE_PROBE"), nullptr);
    EXPECT_FALSE(fs::exists(folder));
    // Removes the variable this test set at its start, so later tests do not see it.
    unsetenv("SDL_AUDIODRIVER");
}
