// End to end through ConvertFiles: -attach into Matroska and its dump back,
// chapters and metadata maps from a metadata text input, -t cutting chapters.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "StageTestSupport.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened comes back as an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

// Chapters at 0, 1.5 and 3 s of a 4 s input, a global title, as a metadata text input.
std::string ChapterFile() {
    // Every call rewrites the same path with the same text, so each test or case that calls it
    // gets identical chapters. With TIMEBASE=1/1000 the START and END values are milliseconds, so
    // START=1500 is 1.5 s.
    const std::string path = fixtures::TempDir() + "/chapters.txt";
    stagetest::WriteTextFile(path,
                             ";FFMETADATA1\ntitle=From the text\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Two\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=4000\ntitle=Three\n");
    return path;
}

TEST(Attachments, AttachedFileIsStoredAndDumpedBack) {
    // The space in the name has to survive into the filename tag checked below.
    const std::string font = fixtures::TempDir() + "/sub dir font.ttf";
    std::string bytes;
    // i * 7 wraps modulo 256 once cast to char, so the 3000 bytes are not text and include zero
    // bytes at each multiple of 256; a copy that stopped at a zero or altered binary data would
    // fail the comparisons below.
    for (int i = 0; i < 3000; i++) bytes.push_back(static_cast<char>(i * 7));
    stagetest::WriteTextFile(font, bytes);
    const std::string out = stagetest::FreshPath("attached.mkv");
    stagetest::RunOutcome r =
        stagetest::Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-attach", font, out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const stagetest::Probed p = stagetest::ProbeOutput(out);
    ASSERT_EQ(p.streams.size(), 2u);
    EXPECT_EQ(p.streams[0].type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(p.streams[0].packets, 100);
    EXPECT_EQ(p.streams[1].type, AVMEDIA_TYPE_ATTACHMENT);
    EXPECT_EQ(p.streams[1].filenameTag, "sub dir font.ttf");
    EXPECT_EQ(p.streams[1].codec, "ttf");
    // The attachment's whole file content is carried as the stream's extradata.
    EXPECT_EQ(std::string(p.streams[1].extradata.begin(), p.streams[1].extradata.end()), bytes);

    const std::string dumped = stagetest::FreshPath("dumped.ttf");
    const std::string again = stagetest::FreshPath("attached-again.mkv");
    // Placed before "-i", the dump option applies to that input and writes its first attachment
    // stream to the given path.
    r = stagetest::Convert(
        {"-dump_attachment:t:0", dumped, "-i", out, "-map", "0", "-c", "copy", again});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const std::vector<uint8_t> back = FileBytes(dumped);
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
    // -map 0 carries the attachment stream on.
    const stagetest::Probed q = stagetest::ProbeOutput(again);
    ASSERT_EQ(q.streams.size(), 2u);
    EXPECT_EQ(q.streams[1].filenameTag, "sub dir font.ttf");
    EXPECT_EQ(q.streams[1].extradata.size(), bytes.size());
}

TEST(Attachments, UnreadableOrEmptyAttachmentsFail) {
    const std::string empty = fixtures::TempDir() + "/empty.ttf";
    stagetest::WriteTextFile(empty, "");
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {"/nonexistent/font.ttf", "Could not open attachment file /nonexistent/font.ttf.\n"},
        {empty, "Could not get size of the attachment " + empty + ".\n"}};
    for (const Case& c : cases) {
        // A fresh capture per case, so LevelOf only sees messages from this run.
        convtest::LogCapture log;
        const std::string out = stagetest::FreshPath("attach-fail.mkv");
        const stagetest::RunOutcome r = stagetest::Convert(
            {"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-attach", c.file, out});
        EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
        EXPECT_EQ(log.LevelOf(c.message), AV_LOG_FATAL) << log.All();
    }
}

TEST(Chapters, ComeFromTheFirstInputWithChapters) {
    const std::string out = stagetest::FreshPath("chapters.mkv");
    const stagetest::RunOutcome r = stagetest::Convert(
        {"-i", fixtures::VideoOnlyMp4(), "-i", ChapterFile(), "-map", "0", "-c", "copy", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const stagetest::Probed p = stagetest::ProbeOutput(out);
    ASSERT_EQ(p.chapters.size(), 3u);
    // Expected values are the millisecond bounds in ChapterFile divided by 1000.
    const double starts[] = {0, 1.5, 3}, ends[] = {1.5, 3, 4};
    const char* titles[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(p.chapters[i].start, starts[i], 0.001) << i;
        EXPECT_NEAR(p.chapters[i].end, ends[i], 0.001) << i;
        EXPECT_EQ(p.chapters[i].title, titles[i]);
    }
    // Global metadata comes from the first input, which has no title.
    EXPECT_EQ(p.title, "");
}

TEST(Chapters, DurationLimitCutsAndMapsChooseTheSource) {
    struct Case {
        std::vector<std::string> extra;
        size_t chapters;
        double lastEnd;
        std::string title;
    } cases[] = {
        {{"-t", "2"}, 2, 2.0, ""},
        {{"-map_chapters", "-1"}, 0, 0, ""},
        {{"-map_metadata", "1"}, 3, 4.0, "From the text"},
        {{"-map_metadata", "1", "-metadata", "title=Hand set"}, 3, 4.0, "Hand set"},
    };
    for (const Case& c : cases) {
        const std::string out = stagetest::FreshPath("chapters-case.mkv");
        std::vector<std::string> words{
            "-i", fixtures::VideoOnlyMp4(), "-i", ChapterFile(), "-map", "0", "-c", "copy"};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        words.push_back(out);
        const stagetest::RunOutcome r = stagetest::Convert(words);
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
        const stagetest::Probed p = stagetest::ProbeOutput(out);
        // c.extra[0] names the case in any failure message.
        ASSERT_EQ(p.chapters.size(), c.chapters) << c.extra[0];
        // The end is checked only when chapters exist, because back() on an empty vector is
        // undefined.
        if (c.chapters) {
            EXPECT_NEAR(p.chapters.back().end, c.lastEnd, 0.001) << c.extra[0];
        }
        EXPECT_EQ(p.title, c.title) << c.extra[0];
    }
}

TEST(Chapters, StreamMetadataMapAndBadIndices) {
    const std::string out = stagetest::FreshPath("meta-map.mkv");
    const stagetest::RunOutcome ok =
        stagetest::Convert({"-i", fixtures::MkvSrt(), "-map", "0", "-c", "copy",
                            "-map_metadata:s:0", "0:s:2", "-metadata:s:1", "language=fra", out});
    ASSERT_EQ(ok.result.eOutcome, CONVERT_DONE) << ok.result.szReason;
    const stagetest::Probed p = stagetest::ProbeOutput(out);
    ASSERT_EQ(p.streams.size(), 3u);
    EXPECT_EQ(p.streams[0].language, "eng");  // from the subtitle stream
    EXPECT_EQ(p.streams[1].language, "fra");
    EXPECT_EQ(p.streams[2].language, "");  // the automatic copy is off
    // Only input 0 exists, so metadata index 3 must be rejected and the run must end in
    // CONVERT_FAILED.
    const stagetest::RunOutcome bad =
        stagetest::Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-map_metadata", "3",
                            stagetest::FreshPath("bad-map.mkv")});
    EXPECT_EQ(bad.result.eOutcome, CONVERT_FAILED);
    EXPECT_NE(std::string(bad.result.szReason).find("Invalid input file index 3"),
              std::string::npos)
        << bad.result.szReason;
}

}  // namespace
