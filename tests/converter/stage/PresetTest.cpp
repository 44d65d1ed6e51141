// Preset files: option presets found under a temporary HOME and applied like
// command-line options, their syntax errors, and encoder presets for -pre.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

extern "C" {
#include <libavformat/avio.h>
}

#include "Fixtures.h"
#include "StageTestSupport.h"
#include "transcode/PresetFiles.h"

namespace {

// HOME points at the test's temporary folder, which gets a .qbconvert subfolder. The preset search
// then finds only files the test writes. QBCONVERT_DATADIR is given a path only in
// EncoderPresetSearchOrder.
class Presets : public ::testing::Test {
protected:
    void SetUp() override {
        m_env.Set("HOME", m_env.Folder().c_str());
        m_env.Set("QBCONVERT_DATADIR", nullptr);
        mkdir((m_env.Folder() + "/.qbconvert").c_str(), 0755);
    }
    void Write(const std::string& relative, const std::string& text) {
        stagetest::WriteTextFile(m_env.Folder() + "/" + relative, text);
    }
    std::string Home() const { return m_env.Folder(); }
    fixtures::ScopedEnvironment m_env;
};

TEST_F(Presets, OptionPresetSetsCodecsAndGenericOptions) {
    // The comment line, the blank line and the leading spaces are all skipped. vcodec and acodec
    // become codec names, and g goes into the codec option set.
    Write(".qbconvert/remux.ffpreset", "# stream copy\n\n   vcodec=copy\nacodec=copy\ng=7\n");
    const stagetest::SnapshotRun r = stagetest::ConvertWithSnapshot(
        {"-i", fixtures::VideoOnlyMp4(), "-vpre", "remux", "out.mkv"});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason << r.log;
    ASSERT_EQ(r.outputs.size(), 1u);
    const stagetest::SeenOutput& o = r.outputs[0];
    EXPECT_EQ(o.videoCodec, "copy");
    EXPECT_EQ(o.audioCodec, "copy");
    // The codec names keep the preset's line order: the v entry from vcodec first, then the a
    // entry from acodec.
    ASSERT_EQ(o.options.codec_names.Count(), 2);
    EXPECT_EQ(o.options.codec_names.entries[0].specifier, "v");
    EXPECT_EQ(o.options.codec_names.entries[1].specifier, "a");
    EXPECT_EQ(stagetest::DictValue(o.codecDict, "g"), "7");
}

TEST_F(Presets, CodecNamedPresetAndPresetFileByPath) {
    // -vpre searches "<name>.ffpreset" first, then "<video codec>-<name>.ffpreset".
    Write(".qbconvert/mpeg4-small.ffpreset", "bufsize=1000\n");
    // -fpre takes this file by its full path, with no name search and no required extension.
    Write("direct.txt", "maxrate=2000\n");
    // No small.ffpreset exists, so -vpre small falls to mpeg4-small.ffpreset, named after the
    // -vcodec given before it.
    const stagetest::SnapshotRun r =
        stagetest::ConvertWithSnapshot({"-i", fixtures::VideoOnlyMp4(), "-vcodec", "mpeg4", "-vpre",
                                        "small", "-fpre", Home() + "/direct.txt", "out.mkv"});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason << r.log;
    EXPECT_EQ(stagetest::DictValue(r.outputs[0].codecDict, "bufsize"), "1000");
    EXPECT_EQ(stagetest::DictValue(r.outputs[0].codecDict, "maxrate"), "2000");
}

TEST_F(Presets, OptionPresetFailures) {
    Write(".qbconvert/broken.ffpreset", "g=5\nnot an option line\n");
    Write(".qbconvert/unknown.ffpreset", "no_such_option_here=1\n");
    // Each case fails while the options are parsed, with a message naming the preset file, the bad
    // line, or the preset that was not found. The libx264-lossless_fast name gets its own message
    // pointing to -preset and -qp.
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"-apre", "broken", "out.mkv"},
         "[8] " + Home() + "/.qbconvert/broken.ffpreset: Invalid syntax: 'not an option line'\n"},
        {{"-spre", "unknown", "out.mkv"},
         "[8] " + Home() +
             "/.qbconvert/unknown.ffpreset: Invalid option or argument: 'no_such_option_here=1', "
             "parsed as 'no_such_option_here' = '1'\n"},
        {{"-vpre", "missing", "out.mkv"}, "[8] File for preset 'missing' not found\n"},
        {{"-vpre", "libx264-lossless_fast", "out.mkv"}, "[8] Please use -preset <speed> -qp 0\n"},
        {{"-fpre", "/nonexistent/p.ffpreset", "out.mkv"},
         "[8] File for preset '/nonexistent/p.ffpreset' not found\n"},
    };
    for (const Case& c : cases) {
        const stagetest::SnapshotRun r = stagetest::ConvertWithSnapshot(c.words);
        EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED) << c.message;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << c.message << "\n" << r.log;
        // The failure comes before any output opening, so the snapshot stage saw none.
        EXPECT_TRUE(r.outputs.empty()) << c.message;
    }
}

// Unlike the snapshot runs, this uses the real stage. The copy preset must leave both the h264 and
// the aac stream as they were.
TEST_F(Presets, OptionPresetRunsEndToEnd) {
    Write(".qbconvert/copyall.ffpreset", "vcodec=copy\nacodec=copy\n");
    const std::string out = stagetest::FreshPath("preset-copy.mkv");
    const stagetest::RunOutcome r =
        stagetest::Convert({"-i", fixtures::H264AacMp4(), "-vpre", "copyall", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const stagetest::Probed p = stagetest::ProbeOutput(out);
    ASSERT_EQ(p.streams.size(), 2u);
    EXPECT_EQ(p.streams[0].codec, "h264");
    EXPECT_EQ(p.streams[1].codec, "aac");
}

// Returns the path OpenEncoderPreset reports in `tried` when it opened a file, or "" when it
// opened none. The opened context is closed here.
std::string OpenedName(const std::string& name, const char* encoder) {
    std::string tried;
    AVIOContext* in = qbconv::OpenEncoderPreset(name, encoder, nullptr, tried, nullptr);
    if (!in) return "";
    avio_closep(&in);
    return tried;
}

// With an encoder given, "<encoder>-<name>.avpreset" beats "<name>.avpreset". With no encoder,
// only the plain name is tried. A file in QBCONVERT_DATADIR wins over both files in HOME.
TEST_F(Presets, EncoderPresetSearchOrder) {
    Write(".qbconvert/fast.avpreset", "a=1\n");
    EXPECT_EQ(OpenedName("fast", "libx264"), Home() + "/.qbconvert/fast.avpreset");
    Write(".qbconvert/libx264-fast.avpreset", "a=2\n");
    EXPECT_EQ(OpenedName("fast", "libx264"), Home() + "/.qbconvert/libx264-fast.avpreset");
    EXPECT_EQ(OpenedName("fast", nullptr), Home() + "/.qbconvert/fast.avpreset");
    // QBCONVERT_DATADIR comes before HOME.
    const std::string data = Home() + "/data";
    mkdir(data.c_str(), 0755);
    Write("data/fast.avpreset", "a=3\n");
    m_env.Set("QBCONVERT_DATADIR", data.c_str());
    EXPECT_EQ(OpenedName("fast", "libx264"), data + "/fast.avpreset");
    // No "none" preset exists in either folder, so nothing opens.
    EXPECT_EQ(OpenedName("none", "libx264"), "");
}

TEST_F(Presets, EncoderPresetLinesNeverOverride) {
    struct Case {
        std::string text;
        int result;
        std::string dict;
    } cases[] = {
        {"b=100\n# comment\n\ng=5\nbf=2", 0, "b=1;g=5;bf=2;"},
        {std::string("g=5\0bf=3\n", 9), 0, "b=1;g=5;bf=3;"},
        {"g=5\nno equals sign\n", -1, "b=1;g=5;"},
    };
    for (const Case& c : cases) {
        Write(".qbconvert/case.avpreset", c.text);
        std::string tried;
        AVIOContext* in = qbconv::OpenEncoderPreset("case", nullptr, nullptr, tried, nullptr);
        ASSERT_NE(in, nullptr);
        AVDictionary* dict = nullptr;
        // b=1 is set before reading, so the first case shows that a preset's b=100 does not
        // replace a value already present.
        av_dict_set(&dict, "b", "1", 0);
        EXPECT_EQ(qbconv::ReadEncoderPreset(in, &dict), c.result) << c.text;
        // The first case also shows that comment and blank lines are skipped, and that a last line
        // with no newline (bf=2) is still read.
        EXPECT_EQ(convtest::DictText(dict), c.dict) << c.text;
        av_dict_free(&dict);
        avio_closep(&in);
    }
}

// -pre on a stream copy. A good preset lets the run finish. A preset that cannot be found, or
// whose file has a line without "=", fails the run with a fatal message.
TEST_F(Presets, EncoderPresetOfAStreamCopyAndItsFailures) {
    Write(".qbconvert/good.avpreset", "g=5\n");
    Write(".qbconvert/bad.avpreset", "junk\n");
    const std::string out = stagetest::FreshPath("pre-copy.mkv");
    stagetest::RunOutcome r =
        stagetest::Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-pre", "good", out});
    EXPECT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    // The capture starts after the first run and is shared by both failing runs, so each message
    // is looked up in the same log.
    convtest::LogCapture log;
    r = stagetest::Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-pre", "absent", out});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_EQ(log.LevelOf("Preset absent specified for stream 0:0, but could not be opened.\n"),
              AV_LOG_FATAL)
        << log.All();
    r = stagetest::Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-pre", "bad", out});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_EQ(log.LevelOf("Invalid line found in the preset file.\n"), AV_LOG_FATAL);
}

}  // namespace
