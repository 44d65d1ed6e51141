// Command-line utilities: report file, argument scan, help layout,
// listings, library information, preset search, stream specifiers and
// the whole-file reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ConverterTestSupport.h"
#include "commandline/ArgScan.h"
#include "commandline/CodecOptionFilter.h"
#include "commandline/FileUtil.h"
#include "commandline/HelpText.h"
#include "commandline/Listings.h"
#include "commandline/PresetSearch.h"
#include "commandline/ProgramInfo.h"
#include "commandline/ReportFile.h"
#include "core/ConverterTable.h"
#include "options/StreamSpecifier.h"

namespace fs = std::filesystem;
using namespace convtest;

namespace {

// A fresh folder that the test works in.
class TempFolder {
public:
    // The folder name joins "qbconv-", the process id and the running test's name, so concurrent
    // runs and different tests get separate folders. It must be built inside a test, where
    // current_test_info() is not null. A folder left by an earlier run is removed first.
    TempFolder() {
        m_path = fs::temp_directory_path() /
                 ("qbconv-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }
    // Parent folders are made first, so a nested relative path such as
    // "home/.qbconvert/fast.ffpreset" is written in one call.
    void Write(const fs::path& rel, const std::string& text) const {
        fs::create_directories((m_path / rel).parent_path());
        std::ofstream(m_path / rel) << text;
    }

private:
    fs::path m_path;
};

// The whole file is read through its stream buffer. A file that cannot be opened gives an empty
// string.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReportFile, NameCarriesProgramDateAndTime) {
    // TZ stays UTC for the rest of the process. tzset makes the C library read it before the name
    // is formatted.
    setenv("TZ", "UTC", 1);
    tzset();
    // 1333275630 is 1333238400 (2012-04-01 00:00:00 UTC) plus 37230 seconds, which is 10:20:30,
    // giving "-20120401-102030". Time 0 gives the epoch's date.
    EXPECT_EQ(qbcmd::ReportFileName("qbconvert", 1333275630), "qbconvert-20120401-102030.log");
    EXPECT_EQ(qbcmd::ReportFileName("qbplay", 0), "qbplay-19700101-000000.log");
}

// Letters, digits and the characters of the third case are written bare. A space, comma, equals
// sign, quote, dollar sign, backtick, backslash, tab or non-ASCII byte makes the argument quoted.
// Inside the quotes, a quote, dollar sign, backtick or backslash gets a backslash, and a tab or
// non-ASCII byte becomes a two-digit \x escape. An empty argument becomes a pair of quotes.
TEST(ReportFile, QuotingOfTheCommandLine) {
    struct Case {
        const char* arg;
        const char* written;
    } cases[] = {
        {"-i", "-i"},
        {"in.mkv", "in.mkv"},
        {"a/b_c:1@2+Z", "a/b_c:1@2+Z"},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"$HOME`x`\\", "\"\\$HOME\\`x\\`\\\\\""},
        {"tab\there", "\"tab\\x09here\""},
        {"caf\xc3\xa9", "\"caf\\xc3\\xa9\""},
        {"a,b=1", "\"a,b=1\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(qbcmd::QuoteReportArgument(c.arg), c.written) << c.arg;
}

// With FFREPORT set, ScanLogOptions opens a report in the working folder. A second scan keeps the
// same file and adds its own command line, so exactly one .log file results. The working folder is
// switched to the temporary one and restored at the end.
TEST(ReportFile, FfreportOpensOneReportPerProcess) {
    TempFolder dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    setenv("FFREPORT", "1", 1);
    Args args{"-i", "my file.mkv", "out.gif"};
    qbcmd::ScanLogOptions(args.argc(), args.argv(), qbconv::ConverterOptionTable(), "qbconvert");
    ASSERT_TRUE(qbcmd::ReportIsOpen());
    const std::string name = qbcmd::ReportPath();
    // The time stamp in the name follows the clock, so only its length, prefix and suffix are
    // compared, against a fixed sample of the same pattern.
    EXPECT_EQ(name.size(), std::strlen("qbconvert-20120401-102030.log"));
    EXPECT_EQ(name.rfind("qbconvert-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    av_log(nullptr, AV_LOG_DEBUG, "a debug line for the report\n");
    Args again{"-i", "x", "y"};
    qbcmd::ScanLogOptions(again.argc(), again.argv(), qbconv::ConverterOptionTable(), "qbconvert");
    EXPECT_EQ(qbcmd::ReportPath(), name) << "the open report is reused";
    qbcmd::CloseReport();
    unsetenv("FFREPORT");

    size_t logs = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) logs += e.path().extension() == ".log";
    EXPECT_EQ(logs, 1u);
    const std::string text = ReadText(dir.path() / name);
    EXPECT_EQ(text.rfind("qbconvert started on ", 0), 0u) << text;
    // The argument with a space appears quoted, following the quoting rule tested above.
    EXPECT_NE(text.find("Report written to \"" + name +
                        "\"\nCommand line:\nqbconvert -i \"my file.mkv\" out.gif\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("a debug line for the report"), std::string::npos)
        << "every level reaches the report";
    EXPECT_NE(text.find("Command line:\nqbconvert -i x y\n"), std::string::npos);
    fs::current_path(old);
}

// Without FFREPORT, the -report option alone opens the report and raises the log level to at least
// verbose. The level is set to INFO before and after, so the raise is visible and later tests
// start from INFO.
TEST(ReportFile, ReportOptionOpensItAndRaisesTheLevel) {
    TempFolder dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    unsetenv("FFREPORT");
    av_log_set_level(AV_LOG_INFO);
    Args args{"-report", "-i", "a", "b"};
    qbcmd::ScanLogOptions(args.argc(), args.argv(), qbconv::ConverterOptionTable(), "qbconvert");
    EXPECT_TRUE(qbcmd::ReportIsOpen());
    EXPECT_GE(av_log_get_level(), AV_LOG_VERBOSE);
    qbcmd::CloseReport();
    fs::current_path(old);
    av_log_set_level(AV_LOG_INFO);
}

// LocateOption returns the option's 1-based position, or 0 when it is absent, and skips the value
// taken by an option such as -i. In "-i -report -report" the first -report is -i's file, so the
// answer is 3. "-nostats" is found when asking for "stats".
TEST(ArgScan, LocateSkipsTheArgumentsOfRows) {
    qbopt::OptionTable t = qbconv::ConverterOptionTable();
    Args a{"-i", "-report", "-report"};
    EXPECT_EQ(qbcmd::LocateOption(a.argc(), a.argv(), t, "report"), 3)
        << "the first -report is -i's file";
    Args b{"-nostats", "-loglevel", "error"};
    EXPECT_EQ(qbcmd::LocateOption(b.argc(), b.argv(), t, "stats"), 1);
    EXPECT_EQ(qbcmd::LocateOption(b.argc(), b.argv(), t, "loglevel"), 2);
    EXPECT_EQ(qbcmd::LocateOption(b.argc(), b.argv(), t, "v"), 0);
    Args c{"file", "-version"};
    EXPECT_EQ(qbcmd::LocateOption(c.argc(), c.argv(), t, "version"), 2);
}

// Each title is searched from the position of the previous hit, so the eight sections must appear
// in this order.
TEST(HelpText, SectionsAndRowFormat) {
    const std::string help = qbcmd::TranscoderHelpSections(qbconv::ConverterOptionTable());
    const char* titles[] = {"Main options:\n",       "\nAdvanced options:\n",
                            "\nVideo options:\n",    "\nAdvanced Video options:\n",
                            "\nAudio options:\n",    "\nAdvanced Audio options:\n",
                            "\nSubtitle options:\n", "\nAudio/Video grab options:\n"};
    size_t at = 0;
    for (const char* t : titles) {
        const size_t found = help.find(t, at);
        ASSERT_NE(found, std::string::npos) << t;
        at = found;
    }
    EXPECT_EQ(help.rfind("Main options:\n", 0), 0u);
    // An option's name and argument are padded to 20 characters before the help text. For example,
    // "-f fmt" (6) gets 14 spaces and "-vcodec codec" (13) gets 7. A longer left part, such as
    // -map_channel's, is followed by two spaces instead.
    EXPECT_NE(help.find("\n-f fmt              force format\n"), std::string::npos);
    EXPECT_NE(help.find("\n-concat             concatenate input files\n"), std::string::npos);
    EXPECT_NE(help.find("\n-vcodec codec       force video codec ('copy' to copy stream)\n"),
              std::string::npos);
    EXPECT_NE(
        help.find("\n-map_channel file.stream.channel[:syncfile.syncstream]  map an audio channel"),
        std::string::npos)
        << "long names push the help text right";
    EXPECT_EQ(help.find("generic catch all option"), std::string::npos)
        << "default has video and audio bits";
    // A row lands in its section: -an under audio options.
    const size_t audio = help.find("\nAudio options:\n");
    const size_t advAudio = help.find("\nAdvanced Audio options:\n");
    const size_t an = help.find("\n-an ");
    EXPECT_TRUE(an > audio && an < advAudio);
    // A section with rows starts with the title as given. When no option has the asked flags, even
    // the title is left out and the result is empty.
    EXPECT_EQ(qbcmd::HelpSection(qbconv::ConverterOptionTable(), "none\n", qbopt::OPT_DATA,
                                 qbopt::OPT_DATA)
                  .rfind("none\n", 0),
              0u);
    EXPECT_EQ(qbcmd::HelpSection(qbconv::ConverterOptionTable(), "none\n",
                                 qbopt::OPT_THEN_EXIT | qbopt::OPT_AUDIO,
                                 qbopt::OPT_THEN_EXIT | qbopt::OPT_AUDIO),
              "")
        << "a section without rows prints nothing";
}

// The listing starts with a legend, then one line per name with D for demuxing and E for muxing. A
// format whose muxer and demuxer share a name, like wav or gif, gets a single "DE" line.
// Matroska's muxer and demuxer names differ, so they get two lines, and " wav " must occur exactly
// once.
TEST(Listings, FormatsNameEachOnceWithBothMarks) {
    const std::string s = qbcmd::FormatsListing();
    EXPECT_EQ(s.rfind("File formats:\n D. = Demuxing supported\n .E = Muxing supported\n --\n", 0),
              0u);
    EXPECT_NE(s.find("\n DE wav             WAV / WAVE (Waveform Audio)\n"), std::string::npos);
    EXPECT_NE(s.find("\n DE gif             CompuServe Graphics Interchange Format (GIF)\n"),
              std::string::npos)
        << "one line for both";
    // matroska's muxer and demuxer differ in name and long name.
    EXPECT_NE(s.find("\n  E matroska        Matroska\n"), std::string::npos);
    EXPECT_NE(s.find("\n  E matroska "), std::string::npos) << "the muxer's name";
    EXPECT_NE(s.find("\n D  matroska,webm "), std::string::npos) << "the demuxer's name";
    size_t count = 0;
    for (size_t p = s.find(" wav "); p != std::string::npos; p = s.find(" wav ", p + 1)) count++;
    EXPECT_EQ(count, 1u);
}

TEST(Listings, CodecsPixelFormatsAndTheRest) {
    const std::string codecs = qbcmd::CodecsListing();
    EXPECT_NE(codecs.find(" ------\n"), std::string::npos);
    EXPECT_NE(codecs.find("\n DEV"), std::string::npos);
    EXPECT_NE(codecs.find(" gif "), std::string::npos);
    EXPECT_NE(codecs.find("decoder corresponds to the h263 and h263p encoders"), std::string::npos);

    const std::string pix = qbcmd::PixelFormatsListing();
    // Pixel-format rows show five flag columns, the padded name, the number of components and the
    // bits per pixel. For example, yuv420p has 3 components and 12 bits.
    EXPECT_NE(pix.find("\nIO... yuv420p                3            12\n"), std::string::npos);
    EXPECT_NE(pix.find("\nIO... rgb24                  3            24\n"), std::string::npos);
    EXPECT_NE(pix.find("..H.. vaapi"), std::string::npos);
    EXPECT_NE(pix.find("P. pal8"), std::string::npos);

    const std::string samples = qbcmd::SampleFormatsListing();
    EXPECT_EQ(samples.rfind("name   depth\n", 0), 0u) << samples;
    EXPECT_NE(samples.find("\ns16      16 \n"), std::string::npos);

    EXPECT_NE(qbcmd::BitstreamFiltersListing().find("\nh264_mp4toannexb\n"), std::string::npos);
    EXPECT_NE(qbcmd::FiltersListing().find("\nscale "), std::string::npos);
    EXPECT_NE(qbcmd::ProtocolsListing().find("\nIO.   file\n"), std::string::npos);
}

// The expected line joins the compile-time version with the run-time one unpacked from
// avutil_version(): major from bit 16 up, minor from bits 8 to 15, micro from the low 8 bits. When
// the two agree, "mismatch" must not appear.
TEST(ProgramInfo, VersionsAndNoFalseMismatch) {
    const std::string libs =
        qbcmd::LibraryInfoText(qbcmd::INFO_VERSION | qbcmd::INFO_CONFIG | qbcmd::INFO_INDENT);
    char line[128];
    const unsigned v = avutil_version();
    std::snprintf(line, sizeof(line), "  libavutil      %2d.%3d.%3d / %2u.%3u.%3u\n",
                  LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR, LIBAVUTIL_VERSION_MICRO,
                  v >> 16, (v >> 8) & 0xff, v & 0xff);
    EXPECT_NE(libs.find(line), std::string::npos) << libs;
    EXPECT_NE(libs.find("  libpostproc "), std::string::npos);
    EXPECT_EQ(libs.find("mismatch"), std::string::npos) << libs;
    const std::string prog =
        qbcmd::ProgramInfoText("qbconvert", qbcmd::INFO_INDENT | qbcmd::INFO_COPYRIGHT);
    EXPECT_EQ(prog.rfind("qbconvert version N-36900-g24860a9 Copyright (c) 2000-2012", 0), 0u)
        << prog;
    EXPECT_NE(prog.find("\n  built on "), std::string::npos);
    EXPECT_NE(prog.find(std::string("\n  configuration: ") + avutil_configuration() + "\n"),
              std::string::npos);
    EXPECT_EQ(qbcmd::LicenseText("qbconvert"),
              "This version of qbconvert has nonfree parts compiled in.\nTherefore it is not "
              "legally redistributable.\n");
}

// PrintVersion writes to standard output. Logging afterwards still reaches the capture, so the
// callback in place before the call is back.
TEST(ProgramInfo, VersionGoesToStdoutAndGivesTheCallbackBack) {
    LogCapture log;
    testing::internal::CaptureStdout();
    qbcmd::PrintVersion("qbconvert");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("qbconvert version ", 0), 0u);
    EXPECT_NE(out.find("libavcodec"), std::string::npos);
    av_log(nullptr, AV_LOG_INFO, "after version\n");
    EXPECT_TRUE(log.Has("after version\n"));
}

// Presets are searched in QBCONVERT_DATADIR, then $HOME/.qbconvert, then the system folder passed
// in, and the first hit wins: "fast" exists in data and home but comes from data. In each folder
// the plain name is tried before the codec-prefixed one. So for "none" the last path tried is
// sys/libx264-none.ffpreset, and "medium" with libx264 is found as home's libx264-medium before
// sys's plain medium.
TEST(PresetSearch, BasesInOrderAndCodecVariant) {
    TempFolder dir;
    const fs::path data = dir.path() / "data", home = dir.path() / "home", sys = dir.path() / "sys";
    dir.Write("data/fast.ffpreset", "data");
    dir.Write("home/.qbconvert/fast.ffpreset", "home");
    dir.Write("home/.qbconvert/slow.ffpreset", "home-slow");
    dir.Write("home/.qbconvert/libx264-medium.ffpreset", "home-x264");
    dir.Write("sys/medium.ffpreset", "sys-medium");
    dir.Write("sys/only.ffpreset", "sys-only");
    setenv("QBCONVERT_DATADIR", data.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* preset;
        const char* codec;
        const char* content;  // null: none found
        fs::path lastTried;
    } cases[] = {
        {"fast", nullptr, "data", data / "fast.ffpreset"},
        {"slow", nullptr, "home-slow", home / ".qbconvert/slow.ffpreset"},
        {"medium", "libx264", "home-x264", home / ".qbconvert/libx264-medium.ffpreset"},
        {"medium", nullptr, "sys-medium", sys / "medium.ffpreset"},
        {"only", "libx264", "sys-only", sys / "only.ffpreset"},
        {"none", "libx264", nullptr, sys / "libx264-none.ffpreset"},
    };
    for (const Case& c : cases) {
        std::string tried;
        // `tried` receives the last path attempted, which is the opened file on success. The false
        // argument means the preset is a name to search for.
        FILE* f = qbcmd::OpenPresetFile(tried, c.preset, false, c.codec, "", sys.c_str());
        SCOPED_TRACE(c.preset);
        EXPECT_EQ(tried, c.lastTried.string());
        if (!c.content) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        char buf[64] = {};
        EXPECT_GT(std::fread(buf, 1, sizeof(buf) - 1, f), 0u);
        EXPECT_STREQ(buf, c.content);
        std::fclose(f);
    }
    // Without QBCONVERT_DATADIR the search begins at HOME, which still holds fast.ffpreset.
    unsetenv("QBCONVERT_DATADIR");
    std::string tried;
    FILE* f = qbcmd::OpenPresetFile(tried, "fast", false, nullptr, "", sys.c_str());
    ASSERT_NE(f, nullptr) << "without QBCONVERT_DATADIR the home folder serves";
    std::fclose(f);
    // With true, the preset string is opened directly as a path, without the folder search.
    f = qbcmd::OpenPresetFile(tried, (data / "fast.ffpreset").c_str(), true, nullptr);
    ASSERT_NE(f, nullptr) << "a path is opened as it is";
    std::fclose(f);
}

// The streams at indexes 0 to 5 are video, audio, audio, subtitle, data and attachment. Program 7
// holds stream 2 and then stream 0, so inside the program stream 2 is number 0 and stream 0 is
// number 1.
struct SpecifierFixture {
    qbav::FormatContextPtr fmt{avformat_alloc_context()};
    SpecifierFixture() {
        const AVMediaType types[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO,
                                     AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE,
                                     AVMEDIA_TYPE_DATA,  AVMEDIA_TYPE_ATTACHMENT};
        for (AVMediaType t : types)
            avformat_new_stream(fmt.get(), nullptr)->codecpar->codec_type = t;
        AVProgram* p = av_new_program(fmt.get(), 7);
        av_program_add_stream_index(fmt.get(), 7, 2);
        av_program_add_stream_index(fmt.get(), 7, 0);
        (void)p;
    }
};

// 1 means the stream matches and 0 that it does not. -22 is AVERROR(EINVAL) with EINVAL equal to
// 22, returned for an invalid specifier. A plain number picks a stream by index, "0x2" included. A
// type letter with ":n" picks the n-th stream of that type, and "p:7:n" the n-th stream of program
// 7. An empty specifier matches every stream.
TEST(StreamSpecifier, MatchTable) {
    SpecifierFixture f;
    struct Case {
        const char* spec;
        int expected[6];  // per stream 0..5
    } cases[] = {
        {"", {1, 1, 1, 1, 1, 1}},      {"3", {0, 0, 0, 1, 0, 0}},
        {"0x2", {0, 0, 1, 0, 0, 0}},   {"v", {1, 0, 0, 0, 0, 0}},
        {"a", {0, 1, 1, 0, 0, 0}},     {"a:1", {0, 0, 1, 0, 0, 0}},
        {"a:0", {0, 1, 0, 0, 0, 0}},   {"a:2", {0, 0, 0, 0, 0, 0}},
        {"s", {0, 0, 0, 1, 0, 0}},     {"d", {0, 0, 0, 0, 1, 0}},
        {"t", {0, 0, 0, 0, 0, 1}},     {"p:7", {1, 0, 1, 0, 0, 0}},
        {"p:7:0", {0, 0, 1, 0, 0, 0}}, {"p:7:1", {1, 0, 0, 0, 0, 0}},
        {"p:7:2", {0, 0, 0, 0, 0, 0}}, {"p:7:-1", {0, 0, 0, 0, 0, 0}},
        {"p:8", {0, 0, 0, 0, 0, 0}},   {"x", {-22, -22, -22, -22, -22, -22}},
    };
    LogCapture log;
    for (const Case& c : cases)
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(qbcmd::MatchStreamSpecifier(f.fmt.get(), f.fmt->streams[i], c.spec),
                      c.expected[i])
                << "'" << c.spec << "' stream " << i;
    EXPECT_EQ(log.LevelOf("Invalid stream specifier: x.\n"), AV_LOG_ERROR);
}

// When several entries match a stream, the last one added wins, so stream 2 matches all three and
// gets "second audio". err starts at 1 and is set to 0 on a match. With no match the result is
// null, and a bogus entry makes err AVERROR(EINVAL).
TEST(StreamSpecifier, PerStreamListTakesTheLastMatch) {
    SpecifierFixture f;
    qbopt::PerStreamList l;
    l.Add("").text = "all";
    l.Add("a").text = "audio";
    l.Add("a:1").text = "second audio";
    int err = 1;
    EXPECT_EQ(l.Match(f.fmt.get(), f.fmt->streams[0], &err)->text, "all");
    EXPECT_EQ(err, 0);
    EXPECT_EQ(l.Match(f.fmt.get(), f.fmt->streams[1], &err)->text, "audio");
    EXPECT_EQ(l.Match(f.fmt.get(), f.fmt->streams[2], &err)->text, "second audio");
    qbopt::PerStreamList none;
    none.Add("v").text = "video";
    EXPECT_EQ(none.Match(f.fmt.get(), f.fmt->streams[1], &err), nullptr);
    none.Add("bogus");
    LogCapture log;
    EXPECT_EQ(none.Match(f.fmt.get(), f.fmt->streams[0], &err), nullptr);
    EXPECT_EQ(err, AVERROR(EINVAL));
}

// ReadWholeFile fills the string and returns 0, and the check one past the end shows the text is
// NUL-terminated. A missing file returns AVERROR(ENOENT) and logs "Cannot read file '".
// ReportFileError logs the name and the error's message at error level.
TEST(FileUtil, ReadsWholeFilesAndReportsErrors) {
    TempFolder dir;
    dir.Write("stats.log", "pass one\n");
    std::string text;
    ASSERT_EQ(qbcmd::ReadWholeFile((dir.path() / "stats.log").c_str(), text), 0);
    EXPECT_EQ(text, "pass one\n");
    EXPECT_EQ(text.c_str()[text.size()], 0);
    LogCapture log;
    EXPECT_EQ(qbcmd::ReadWholeFile((dir.path() / "missing").c_str(), text), AVERROR(ENOENT));
    EXPECT_TRUE(log.HasPart("Cannot read file '")) << log.All();
    qbcmd::ReportFileError("in.mkv", AVERROR(ENOENT));
    EXPECT_EQ(log.LevelOf("in.mkv: No such file or directory\n"), AV_LOG_ERROR);
}

}  // namespace

namespace {

// The input context holds MPEG-4 video and PCM audio streams. The matroska output context holds
// one video stream, so filtering is tried both for decoders on input and for an encoder on output.
struct CodecFixture {
    qbav::FormatContextPtr in{avformat_alloc_context()};
    qbav::OutputFormatPtr out;
    CodecFixture() {
        AVStream* v = avformat_new_stream(in.get(), nullptr);
        v->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        v->codecpar->codec_id = AV_CODEC_ID_MPEG4;
        AVStream* a = avformat_new_stream(in.get(), nullptr);
        a->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        a->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        AVFormatContext* raw = nullptr;
        avformat_alloc_output_context2(&raw, nullptr, "matroska", nullptr);
        out.reset(raw);
        AVStream* ov = avformat_new_stream(out.get(), nullptr);
        ov->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    }
};

// From the same options, each stream keeps only what its codec accepts. "threads" reaches both
// streams, "ar:a:0" reaches the first audio stream with its specifier stripped, and "nonsense"
// reaches neither. In the output context the alias "vb" is written as "b", and the encoder's
// private option is kept.
TEST(CodecOptionFilter, OptionsForEachStream) {
    CodecFixture f;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "b:v", "1M", 0);
    av_dict_set(&opts, "ab", "96k", 0);
    av_dict_set(&opts, "threads", "2", 0);
    av_dict_set(&opts, "ar:a:0", "44100", 0);
    av_dict_set(&opts, "nonsense", "1", 0);
    const AVCodec* mpeg4dec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    const AVCodec* pcmdec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
    qbav::DictionaryPtr v, a;
    ASSERT_EQ(qbcmd::FilterCodecOptions(opts, mpeg4dec, f.in.get(), f.in->streams[0], v), 0);
    ASSERT_EQ(qbcmd::FilterCodecOptions(opts, pcmdec, f.in.get(), f.in->streams[1], a), 0);
    // Bit rates are encoding options: decoders do not get them.
    EXPECT_EQ(DictText(v.get()), "threads=2;");
    EXPECT_EQ(DictText(a.get()), "threads=2;ar=44100;");

    // A muxer's context asks for encoding options.
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    qbav::DictionaryPtr e;
    AVDictionary* encOpts = nullptr;
    av_dict_set(&encOpts, "vb", "2M", 0);
    av_dict_set(&encOpts, "data_partitioning", "1", 0);  // mpeg4 encoder's private option
    ASSERT_EQ(qbcmd::FilterCodecOptions(encOpts, enc, f.out.get(), f.out->streams[0], e), 0);
    EXPECT_EQ(DictText(e.get()), "b=2M;data_partitioning=1;");

    // With no codec the call succeeds and leaves the result null.
    qbav::DictionaryPtr none;
    EXPECT_EQ(qbcmd::FilterCodecOptions(opts, nullptr, f.in.get(), f.in->streams[0], none), 0);
    EXPECT_EQ(none, nullptr);

    AVDictionary* bad = nullptr;
    // "zz" is not a valid stream specifier, so the call fails with EINVAL and leaves no result.
    av_dict_set(&bad, "b:zz", "1", 0);
    LogCapture log;
    qbav::DictionaryPtr r;
    EXPECT_EQ(qbcmd::FilterCodecOptions(bad, mpeg4dec, f.in.get(), f.in->streams[0], r),
              AVERROR(EINVAL));
    EXPECT_EQ(r, nullptr);
    av_dict_free(&opts);
    av_dict_free(&encOpts);
    av_dict_free(&bad);
}

// Build makes one dictionary per stream of the context, so "threads:a" lands only in the audio
// stream's set at index 1. For a context without streams, Data() is null.
TEST(CodecOptionFilter, ProbingSetsOnePerStream) {
    CodecFixture f;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "threads:a", "3", 0);
    qbcmd::StreamOptionSets sets;
    ASSERT_EQ(sets.Build(f.in.get(), opts), 0);
    ASSERT_EQ(sets.Count(), 2u);
    EXPECT_EQ(DictText(sets.Data()[0]), "");
    EXPECT_EQ(DictText(sets.Data()[1]), "threads=3;");
    const qbav::FormatContextPtr empty(avformat_alloc_context());
    ASSERT_EQ(sets.Build(empty.get(), opts), 0);
    EXPECT_EQ(sets.Data(), nullptr);
    av_dict_free(&opts);
}

// The banner goes to the log for an ordinary command line. When -version is among the arguments,
// nothing is logged.
TEST(ProgramInfo, BannerUnlessVersionIsAsked) {
    LogCapture log;
    Args plain{"in.mkv"};
    qbcmd::PrintBanner(plain.argc(), plain.argv(), qbconv::ConverterOptionTable(), "qbplay");
    EXPECT_TRUE(log.HasPart("qbplay version N-36900-g24860a9 Copyright (c) 2000-2012"));
    EXPECT_TRUE(log.HasPart("  libavformat "));
    log.Clear();
    Args version{"-version"};
    qbcmd::PrintBanner(version.argc(), version.argv(), qbconv::ConverterOptionTable(), "qbplay");
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace

namespace {

// Class help prints the AVFormatContext options and then the classes of the muxers and demuxers,
// matroska among them.
TEST(HelpText, ClassHelpWalksTheChildClasses) {
    LogCapture log;
    qbcmd::PrintClassHelp(avformat_get_class(),
                          AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    EXPECT_TRUE(log.HasPart("AVFormatContext AVOptions:")) << log.All().substr(0, 400);
    EXPECT_TRUE(log.HasPart("probesize"));
    EXPECT_TRUE(log.HasPart("matroska")) << "muxer and demuxer classes follow";
}

}  // namespace

namespace {

// A log callback that drops every message.
void Silent(void*, int, const char*, va_list) {}

// Messages are dropped while any QuietLogScope lives. Only when the last one ends does the
// callback from before the first one return, so the capture sees "none quiet".
TEST(LogCallback, QuietScopesNestAndGiveTheCallbackBack) {
    LogCapture log;
    {
        auto first = std::make_unique<qbcmd::QuietLogScope>(Silent);
        {
            qbcmd::QuietLogScope second(Silent);
            av_log(nullptr, AV_LOG_ERROR, "both quiet\n");
        }
        av_log(nullptr, AV_LOG_ERROR, "one quiet\n");
        first.reset();
        av_log(nullptr, AV_LOG_ERROR, "none quiet\n");
    }
    EXPECT_FALSE(log.Has("both quiet\n"));
    EXPECT_FALSE(log.Has("one quiet\n")) << "silent while any quiet run lives";
    EXPECT_TRUE(log.Has("none quiet\n"));
}

// A ScopedLogCallback puts the earlier callback back on exit only while its own callback is still
// current. Silent, installed inside the scope, stays installed afterwards.
TEST(LogCallback, ScopedCallbackLeavesANewerOneAlone) {
    LogCapture log;
    {
        qbcmd::ScopedLogCallback help(qbcmd::HelpLogCallback);
        EXPECT_EQ(qbcmd::CurrentLogCallback(), qbcmd::HelpLogCallback);
        qbcmd::InstallLogCallback(Silent);
    }
    EXPECT_EQ(qbcmd::CurrentLogCallback(), Silent) << "installed after the scope began: kept";
}

}  // namespace
