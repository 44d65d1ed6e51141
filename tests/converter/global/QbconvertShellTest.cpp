// qbconvert used as a shell user would: piped outputs, input-side cuts,
// program-stream copies, DVD titles by name, jobs that cannot read their
// input and -shortest over encoders that hold pictures back. Each runs the
// program in a child process and probes what it wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DvdFixtures.h"
#include "GlobalTestSupport.h"
#include "MediaLibrary.h"
#include "ProgramRun.h"

namespace {

using globaltest::FileBytes;
using globaltest::Occurrences;
using globaltest::OutPath;
using globaltest::ProgramIo;
using globaltest::ProgramRun;
using globaltest::RunQbconvert;

// First and last presentation time and the end of a stream, in seconds.
struct Span {
    double start = 1e9, last = -1e9, end = 0;
};
Span SpanOf(const convprobe::StreamProbe& s) {
    Span span;
    for (int64_t pts : s.pts) {
        if (pts == AV_NOPTS_VALUE) continue;
        const double t = static_cast<double>(pts) * av_q2d(s.timeBase);
        span.start = std::min(span.start, t);
        span.last = std::max(span.last, t);
    }
    span.end = s.duration;
    return span;
}

// ---------------------------------------------------------------------------
// The standard output carries the media and nothing else.

class QbconvertPipe : public ::testing::TestWithParam<const char*> {};

TEST_P(QbconvertPipe, OutputEqualsTheSameJobWrittenToAFile) {
    InitMediaLibrary();
    const std::string format = GetParam();
    const std::string in = globaltest::SmallMkv();
    // The same non-seekable output both ways: once on the standard output,
    // once on descriptor 3 open on a file.
    // Bit-exact: Matroska draws random identifiers otherwise.
    const std::vector<std::string> job = {"-benchmark", "-i",        in,   "-c",  "copy",
                                          "-fflags",    "+bitexact", "-f", format};
    std::vector<std::string> toStdout = job, toFile = job;
    toStdout.push_back("-");
    toFile.push_back("pipe:3");
    const std::string file = OutPath("piped-job." + format);
    ProgramIo io;
    io.fd3Path = file;
    const ProgramRun piped = RunQbconvert(toStdout);
    const ProgramRun written = RunQbconvert(toFile, io);
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string bytes = FileBytes(file);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(written.out, "");
    EXPECT_TRUE(piped.out == bytes)
        << piped.out.size() << " bytes piped, " << bytes.size() << " written; piped starts with \""
        << piped.out.substr(0, 40) << "\"";
    // The banner and the benchmark line went to the standard error instead.
    EXPECT_EQ(Occurrences(piped.err, "Initialize Quillbox.\n"), 1) << piped.err;
    EXPECT_EQ(Occurrences(piped.err, "bench: utime="), 1) << piped.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, QbconvertPipe, ::testing::Values("matroska", "nut"));

// ---------------------------------------------------------------------------
// An input-side -ss lands on the key frame before the cut; sound and
// pictures both start at the cut and last -t.

struct CutCase {
    const char* name;
    const char* start;
    const char* duration;
};

class QbconvertInputCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(QbconvertInputCut, SoundAndPicturesStartTogetherAtTheCut) {
    InitMediaLibrary();
    // 6 s at 25 fps with key frames 4 s apart (0 s and 4 s).
    fixtures::MediaSpec spec = globaltest::SmallSpec("matroska", "mkv", 150);
    spec.gopSize = 100;
    const std::string in = fixtures::WriteMedia(spec, "far-keys");
    const CutCase& c = GetParam();
    const std::string out = OutPath(std::string("cut-") + c.name + ".mkv");
    const ProgramRun run = RunQbconvert(
        {"-y", "-ss", c.start, "-t", c.duration, "-i", in, "-c:v", "mpeg4", "-c:a", "mp2", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    ASSERT_NE(p.Of(AVMEDIA_TYPE_VIDEO), nullptr);
    ASSERT_NE(p.Of(AVMEDIA_TYPE_AUDIO), nullptr);
    const Span video = SpanOf(*p.Of(AVMEDIA_TYPE_VIDEO));
    const Span audio = SpanOf(*p.Of(AVMEDIA_TYPE_AUDIO));
    const double frame = 1.0 / 25, length = std::stod(c.duration);
    EXPECT_NEAR(video.start, 0.0, frame);
    EXPECT_NEAR(audio.start, 0.0, frame);
    EXPECT_NEAR(audio.start, video.start, frame);
    EXPECT_NEAR(audio.end - audio.start, length, frame) << "sound from before the cut";
    EXPECT_GE(video.end - video.start, length - frame);
}

INSTANTIATE_TEST_SUITE_P(Cuts, QbconvertInputCut,
                         ::testing::Values(CutCase{"mid_gop", "2", "1.5"},
                                           CutCase{"near_next_key", "3.5", "1"},
                                           CutCase{"just_after_key", "0.2", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// MPEG program streams time only some pictures; a copy gives every packet
// a time so that Matroska takes them all.

TEST(QbconvertProgramStream, CopyToMatroskaKeepsEveryPacketInTimeOrder) {
    InitMediaLibrary();
    // Small B-pictures share their packs, and only the first picture that
    // starts in a pack is timed: the way of real MPEG-1 program streams.
    const std::string in = OutPath("mpeg1-ps.mpg");
    const ProgramRun made =
        RunQbconvert({"-y", "-i", globaltest::SmallMkv(), "-c:v", "mpeg1video", "-bf", "2", "-b:v",
                      "200k", "-c:a", "mp2", "-f", "mpeg", in});
    ASSERT_EQ(made.status, 0) << made.err;
    const convprobe::Probe source = convprobe::ProbeFile(in);
    ASSERT_TRUE(source.ok);
    ASSERT_NE(source.Of(AVMEDIA_TYPE_VIDEO), nullptr);
    const std::vector<int64_t>& sourcePts = source.Of(AVMEDIA_TYPE_VIDEO)->pts;
    ASSERT_GT(std::count(sourcePts.begin(), sourcePts.end(), AV_NOPTS_VALUE), 0)
        << "the fixture should have pictures without a time";

    const std::string out = OutPath("mpeg1-ps-copy.mkv");
    const ProgramRun run = RunQbconvert({"-y", "-i", in, "-c", "copy", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.err, "unknown timestamp"), 0) << run.err;
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), source.streams.size());
    for (size_t i = 0; i < p.streams.size(); i++) {
        const convprobe::StreamProbe& s = p.streams[i];
        EXPECT_EQ(s.packets, source.streams[i].packets) << "stream " << i;
        // Decoding times never go back; presentation times are all set and
        // no two packets share one.
        for (size_t k = 1; k < s.dts.size(); k++)
            EXPECT_GE(s.dts[k], s.dts[k - 1]) << "stream " << i << " packet " << k;
        std::vector<int64_t> pts = s.pts;
        EXPECT_EQ(std::count(pts.begin(), pts.end(), AV_NOPTS_VALUE), 0) << "stream " << i;
        std::sort(pts.begin(), pts.end());
        EXPECT_EQ(std::adjacent_find(pts.begin(), pts.end()), pts.end()) << "stream " << i;
    }
}

// ---------------------------------------------------------------------------
// A DVD title set converts from the command line by its ".ifo" name or with
// -f ifo, with the title record's defaults.

struct DvdCase {
    const char* name;
    bool forceFormat;
};

class QbconvertDvdTitle : public ::testing::TestWithParam<DvdCase> {};

TEST_P(QbconvertDvdTitle, ConvertsToMatroskaWithPicturesAndSound) {
    InitMediaLibrary();
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    std::vector<std::string> args = {"-y"};
    std::string input = set.ifo;
    if (GetParam().forceFormat) {
        // A name the format probe would not know: only -f ifo opens it.
        input = set.folder + "/VTS_01_0.title";
        unlink(input.c_str());
        ASSERT_EQ(symlink(set.ifo.c_str(), input.c_str()), 0);
        args.insert(args.end(), {"-f", "ifo"});
    }
    const std::string out = OutPath(std::string("dvd-") + GetParam().name + ".mkv");
    args.insert(args.end(), {"-i", input, "-c:v", "mpeg4", "-c:a", "mp2", out});
    const ProgramRun run = RunQbconvert(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    const convprobe::StreamProbe* video = p.Of(AVMEDIA_TYPE_VIDEO);
    const convprobe::StreamProbe* audio = p.Of(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    // Title 0: one program of 50 PAL pictures (2 s) with its AC-3 track.
    EXPECT_EQ(video->width, 352);
    EXPECT_EQ(video->height, 288);
    EXPECT_NEAR(static_cast<double>(video->packets), 50, 2);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_NEAR(SpanOf(*audio).end, 2.0, 0.1);
    EXPECT_NEAR(p.duration, 2.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Openings, QbconvertDvdTitle,
                         ::testing::Values(DvdCase{"by_name", false}, DvdCase{"format", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A job that writes no packet of a stream it was asked for fails, and says
// why once: here an MP4 whose index is at its end arrives on a pipe.

struct UnreadableCase {
    const char* name;
    std::vector<std::string> codecs;
    const char* cause;
};

class QbconvertUnreadableInput : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(QbconvertUnreadableInput, FailsNamingTheCauseOnce) {
    InitMediaLibrary();
    const UnreadableCase& c = GetParam();
    const std::string out = OutPath(std::string("unreadable-") + c.name + ".mkv");
    std::vector<std::string> args = {"-y", "-i", "-"};
    args.insert(args.end(), c.codecs.begin(), c.codecs.end());
    args.push_back(out);
    ProgramIo io;
    io.stdinPath = fixtures::H264AacMp4();
    const ProgramRun run = RunQbconvert(args, io);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Occurrences(run.err, c.cause), 1) << run.err;
    EXPECT_EQ(Occurrences(run.err, "Error opening filters!"), 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, QbconvertUnreadableInput,
    ::testing::Values(
        UnreadableCase{"copy",
                       {"-c", "copy"},
                       "Output stream #0:0 got no packet: reading input file #0 (pipe:) failed: "
                       "Invalid data found when processing input\n"},
        UnreadableCase{"transcode",
                       {"-c:v", "mpeg4", "-c:a", "mp2"},
                       "Input stream #0:0 cannot be decoded: its pixel format could not be found "
                       "in the input\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// -shortest ends every stream where the shorter one ends: a shorter input,
// also when the picture encoder holds frames back (x264's look-ahead), or a
// sound that ends before the pictures of the same file; whatever the sound
// is encoded to.

struct ShortestCase {
    const char* name;
    const char* sound;  // the sound's encoder, or "copy"
    bool oneFile;       // the short sound in the pictures' file, not an input of its own
};

class QbconvertShortest : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(QbconvertShortest, EndsWhereTheShorterStreamEnds) {
    InitMediaLibrary();
    const ShortestCase& c = GetParam();
    fixtures::MediaSpec spec = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 175);  // 7 s
    spec.width = 64;
    spec.height = 48;
    spec.bFrames = false;
    std::vector<std::string> args = {"-y"};
    if (c.oneFile) {
        spec.audioCodec = "pcm_s16le";
        spec.audioDuration = 3.5;
        args.insert(args.end(), {"-i", fixtures::WriteMedia(spec, "shortest-both")});
    } else {
        const std::string video = fixtures::WriteMedia(spec, "shortest-video");
        const std::string sound = fixtures::WriteMedia(
            fixtures::AudioOnlySpec("wav", "wav", "pcm_s16le", 48000, 2, 3.5), "shortest-sound");
        args.insert(args.end(), {"-i", video, "-i", sound});
    }
    const std::string out = OutPath(std::string("shortest-") + c.name + ".mkv");
    args.insert(args.end(), {"-c:v", "libx264", "-bf", "0", "-c:a", c.sound, "-shortest", out});
    const ProgramRun run = RunQbconvert(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    ASSERT_NE(p.Of(AVMEDIA_TYPE_VIDEO), nullptr);
    ASSERT_NE(p.Of(AVMEDIA_TYPE_AUDIO), nullptr);
    const double frame = 1.0 / 25;
    EXPECT_NEAR(SpanOf(*p.Of(AVMEDIA_TYPE_AUDIO)).end, 3.5, frame);
    // No picture starts later than one frame after the end of the sound, and
    // the pictures reach it.
    const Span pictures = SpanOf(*p.Of(AVMEDIA_TYPE_VIDEO));
    EXPECT_LE(pictures.last, 3.5 + frame);
    EXPECT_GE(pictures.end, 3.5 - frame);
}

INSTANTIATE_TEST_SUITE_P(Sound, QbconvertShortest,
                         ::testing::Values(ShortestCase{"libvorbis", "libvorbis", false},
                                           ShortestCase{"ac3", "ac3", false},
                                           ShortestCase{"copy", "copy", false},
                                           ShortestCase{"libvorbis_one_file", "libvorbis", true},
                                           ShortestCase{"ac3_one_file", "ac3", true},
                                           ShortestCase{"copy_one_file", "copy", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
