// PSNR of encoded video: the figures and their text, the quality statistics
// read from packets, the progress line's fields and, end to end, the
// statistics file and the last progress line checked against PSNR computed
// here from the decoded source and output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "ConverterTestSupport.h"
#include "EncodeSupport.h"
#include "Fixtures.h"
#include "MediaLibrary.h"
#include "Transcoder.h"
#include "codec/QualityStats.h"
#include "records/ConverterState.h"
#include "transcode/Progress.h"

namespace {

// Frame size and count shared by the hand-made figures and the end-to-end runs; decoded planes
// come out 176 by 144 luma and 88 by 72 chroma.
constexpr int kWidth = 176, kHeight = 144, kFrames = 25;
// Luma scale: pixel count times the squared peak 255, so error / kPixels is the plane's mean
// squared error over peak squared; a 4:2:0 chroma plane has a quarter of the pixels, hence kPixels
// / 4 below.
constexpr double kPixels = double(kWidth) * kHeight * 255.0 * 255.0;

// Ratio to decibels: 1e-3 gives 30, 1e-2 gives 20, and 0 gives +inf because log10(0) is -inf.
double Db(double ratio) { return -10.0 * std::log10(ratio); }

TEST(Psnr, FieldsText) {
    // Each case gives summed errors and scales per plane, Y, U, V; the expected text keeps its
    // trailing blank.
    struct Case {
        double error[3];
        double scale[3];
        const char* text;
    } cases[] = {
        {{0, 0, 0}, {kPixels, kPixels / 4, kPixels / 4}, "PSNR=Y:inf U:inf V:inf *:inf "},
        {{kPixels * 1e-3, 0, kPixels / 4 * 1e-4},
         {kPixels, kPixels / 4, kPixels / 4},
         "PSNR=Y:30.00 U:inf V:40.00 *:31.65 "},
        {{kPixels * 1e-2, kPixels / 4 * 1e-2, kPixels / 4 * 1e-2},
         {kPixels, kPixels / 4, kPixels / 4},
         "PSNR=Y:20.00 U:20.00 V:20.00 *:20.00 "},
    };
    // In the second case Y is 1e-3 of its scale (30 dB), U has no error (inf) and V 1e-4 (40 dB);
    // the * figure pools every plane, (1e-3 + 0.25e-4) / 1.5 = 6.83e-4, which gives 31.65.
    for (const Case& c : cases) EXPECT_EQ(qbconv::FormatPsnrFields(c.error, c.scale), c.text);
    // PsnrDb takes the error ratio itself; a zero error must print as infinity rather than fail.
    EXPECT_TRUE(std::isinf(qbconv::PsnrDb(0.0)));
    EXPECT_DOUBLE_EQ(qbconv::PsnrDb(0.01), 20.0);
}

// A packet with quality statistics side data of `bytes` bytes claiming `count` errors.
qbconv::CodedFrameStats StatsOf(size_t bytes, int count) {
    // The owner frees the packet on return, so the stats are read before that.
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    uint8_t* sd = av_packet_new_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, bytes);
    // Zeroed first so that fields the size can't hold read as zero, such as the unwritten third
    // error in the cut case.
    std::memset(sd, 0, bytes);
    // Layout written: quality as 32-bit little-endian at 0, picture type at 4, error count at 5,
    // and 64-bit little-endian errors from offset 8; each field goes in only if the buffer reaches
    // it.
    if (bytes >= 4) AV_WL32(sd, 5 * FF_QP2LAMBDA);
    if (bytes >= 5) sd[4] = AV_PICTURE_TYPE_P;
    if (bytes >= 6) sd[5] = static_cast<uint8_t>(count);
    // Only whole 8-byte errors are written: for 27 bytes, i = 0 ends at 16 and i = 1 at 24, while
    // i = 2 would end at 32, so two errors, 1000 and 1001.
    for (size_t i = 0; 8 + 8 * i + 8 <= bytes; i++) AV_WL64(sd + 8 + 8 * i, 1000 + i);
    const qbconv::CodedFrameStats s = qbconv::ReadCodedFrameStats(pkt);
    return s;
}

TEST(Psnr, PacketStatisticsAreReadWithinTheSideData) {
    const qbconv::CodedFrameStats full = StatsOf(8 + 4 * 8, 4);
    EXPECT_TRUE(full.present);
    EXPECT_EQ(full.quality, 5 * FF_QP2LAMBDA);
    // The reader turns AV_PICTURE_TYPE_P into the character 'P'.
    EXPECT_EQ(full.picture_type, 'P');
    ASSERT_EQ(full.error_count, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(full.error[i], 1000u + i);

    // The count claims more errors than the side data holds.
    const qbconv::CodedFrameStats cut = StatsOf(8 + 2 * 8 + 3, 4);
    // 27 bytes hold two whole errors, so the claimed four are cut to two.
    EXPECT_EQ(cut.error_count, 2);
    EXPECT_EQ(cut.error[2], 0u);
    // 72 bytes hold eight errors, yet a claim of 200 yields four.
    EXPECT_EQ(StatsOf(8 + 8 * 8, 200).error_count, 4);  // never more than four planes
    // Five bytes reach the picture type but not the count byte, so the stats are present with no
    // errors.
    EXPECT_EQ(StatsOf(5, 0).error_count, 0);
    // Four bytes, the quality alone, are too few for the stats to count as present.
    EXPECT_FALSE(StatsOf(4, 0).present);

    const qbav::PacketPtr bareOwner(av_packet_alloc());
    AVPacket* bare = bareOwner.get();
    // A packet with no such side data at all reads as absent.
    EXPECT_FALSE(qbconv::ReadCodedFrameStats(bare).present);
}

// One output video stream with an encoder context, for the progress report.
struct ReportFixture {
    // The body runs before any member is destroyed, so the entries are cleared while fmt, which
    // holds their streams, still exists.
    ~ReportFixture() { lists.Clear(); }
    // Each entry is an encoded video stream with ten packets written, q 2.0, and two sets of
    // errors: the last frame's in coded_frame and the encoder context's running totals;
    // error_count stays 0 without psnrFlag, so the per-frame figures need the flag.
    qbconv::OutputStreamEntry& AddVideo(bool psnrFlag) {
        auto ost = std::make_unique<qbconv::OutputStreamEntry>();
        ost->stream = avformat_new_stream(fmt.get(), nullptr);
        ost->stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        ost->stream->time_base = AVRational{1, 25};
        ost->encoder_context.reset(avcodec_alloc_context3(nullptr));
        ost->encoder_context->codec_type = AVMEDIA_TYPE_VIDEO;
        ost->encoder_context->width = kWidth;
        ost->encoder_context->height = kHeight;
        ost->encoder_context->pix_fmt = AV_PIX_FMT_YUV420P;
        if (psnrFlag) ost->encoder_context->flags |= AV_CODEC_FLAG_PSNR;
        ost->encode = 1;
        ost->packets_written = 10;
        ost->mux_time = 10;
        ost->coded_frame.present = 1;
        ost->coded_frame.quality = 2 * FF_QP2LAMBDA;
        ost->coded_frame.error_count = psnrFlag ? 4 : 0;
        // One frame: Y 30 dB, U exact, V 40 dB.
        ost->coded_frame.error[0] = static_cast<uint64_t>(kPixels * 1e-3);
        // U's error stays zero, printed as inf.
        ost->coded_frame.error[2] = static_cast<uint64_t>(kPixels / 4 * 1e-4);
        // Ten frames accumulated: 20 dB on every plane.
        ost->encoder_context->error[0] = static_cast<uint64_t>(10 * kPixels * 1e-2);
        ost->encoder_context->error[1] = static_cast<uint64_t>(10 * kPixels / 4 * 1e-2);
        ost->encoder_context->error[2] = static_cast<uint64_t>(10 * kPixels / 4 * 1e-2);
        lists.output_streams.push_back(std::move(ost));
        // The list owns the entry, so the reference stays valid and callers adjust the entry after
        // adding it.
        return *lists.output_streams.back();
    }
    // The line of a report made 0.6 s after a first one (or of the last report).
    std::string Line(bool last) {
        qbconv::ProgressReport report;
        // A non-last line needs an earlier report: the first call only starts the clock, and 0.6 s
        // later is past the half-second gap; the last report is made at once.
        if (!last) report.Update(conv, lists, false, 0, 1000000);
        report.Update(conv, lists, last, 0, 1600000);
        return report.Line();
    }
    qbav::FormatContextPtr fmt{avformat_alloc_context()};
    qbconv::TranscodeLists lists;
    qbconv::ConverterState conv;
};

TEST(Psnr, ProgressLineFields) {
    struct Case {
        const char* name;
        bool flag, copy, last, second;
        AVPixelFormat format;
        const char* pattern;
    } cases[] = {
        {"frame", true, false, false, false, AV_PIX_FMT_YUV420P,
         "^frame=   10 fps=  6 q=2\\.0 PSNR=Y:30\\.00 U:inf V:40\\.00 \\*:31\\.65 size="},
        {"last", true, false, true, false, AV_PIX_FMT_YUV420P,
         "^frame=   10 fps=  6 q=2\\.0 LPSNR=Y:20\\.00 U:20\\.00 V:20\\.00 \\*:20\\.00 size="},
        {"4:2:2 chroma", true, false, true, false, AV_PIX_FMT_YUV422P,
         "LPSNR=Y:20\\.00 U:23\\.01 V:23\\.01 \\*:21\\.25 size="},
        {"no flag", false, false, true, false, AV_PIX_FMT_YUV420P,
         "^frame=   10 fps=  6 q=2\\.0 Lsize="},
        {"copy", true, true, false, false, AV_PIX_FMT_YUV420P,
         "^frame=   10 fps=  6 q=-1\\.0 size="},
        {"second stream", true, false, false, true, AV_PIX_FMT_YUV420P,
         "\\*:31\\.65 q=3\\.0 size="},
    };
    // fps 6 matches ten frames over 1.6 s. For 4:2:2 a chroma plane has half the luma pixels: U is
    // 0.25e-2 kPixels over kPixels / 2, 5e-3 or 23.01 dB, and * is 1.5e-2 kPixels over 2 kPixels,
    // 7.5e-3 or 21.25 dB.
    for (const Case& c : cases) {
        ReportFixture r;
        qbconv::OutputStreamEntry& first = r.AddVideo(c.flag);
        // A stream-copied entry prints q=-1.0 and no PSNR although its flag and stats are set.
        first.copy_packets = c.copy;
        // The pixel format is changed after AddVideo, so the chroma scale follows it.
        first.encoder_context->pix_fmt = c.format;
        // The second stream has no flag, so only its q=3.0 follows the first stream's PSNR fields.
        if (c.second) r.AddVideo(false).coded_frame.quality = 3 * FF_QP2LAMBDA;
        const std::string line = r.Line(c.last);
        EXPECT_TRUE(std::regex_search(line, std::regex(c.pattern))) << c.name << ": " << line;
    }
}

// With qphist each report counts its q and shows one digit per quantiser 0..31
// (the rounded log2 of the count plus one), with no blank after them.
TEST(ProgressReport, QpHistogramCountsEveryReportAtItsQuantiser) {
    ReportFixture r;
    qbconv::OutputStreamEntry& video = r.AddVideo(false);
    qbconv::ProgressReport report;
    report.Update(r.conv, r.lists, false, 0, 0);  // the first call only starts the clock
    struct Step {
        int64_t us;
        int lambda;
        bool qphist;
        const char* expected;  // the line from "q=" on
    } steps[] = {
        {600000, 2 * FF_QP2LAMBDA, true, "q=2.0 00100000000000000000000000000000size="},
        // Under 0.5 s after the last report: no report, nothing counted.
        {900000, 2 * FF_QP2LAMBDA, true, "q=2.0 00100000000000000000000000000000size="},
        {1200000, 2 * FF_QP2LAMBDA, true, "q=2.0 00200000000000000000000000000000size="},
        {1800000, 2 * FF_QP2LAMBDA, true, "q=2.0 00200000000000000000000000000000size="},
        // q 31.4 counts at 31, the last digit shown; 40 is counted but not shown.
        {2400000, 31 * FF_QP2LAMBDA + 47, true, "q=31.4 00200000000000000000000000000001size="},
        {3000000, 40 * FF_QP2LAMBDA, true, "q=40.0 00200000000000000000000000000001size="},
        {3600000, 2 * FF_QP2LAMBDA, false, "q=2.0 size="},
    };
    // Steps share one report, so counts carry over: two reports at q 2 give a count of 2, log2(3)
    // rounded to 2, and a third gives log2(4) = 2 still, which is why the 1.8 s line matches the
    // 1.2 s one.
    for (const Step& step : steps) {
        video.coded_frame.quality = step.lambda;
        // Turning qp_hist off on the last step drops the digits entirely.
        r.conv.options.qp_hist = step.qphist;
        report.Update(r.conv, r.lists, false, 0, step.us);
        const std::string& line = report.Line();
        const std::string expected = step.expected;
        const size_t at = line.find("q=");
        ASSERT_NE(at, std::string::npos) << line;
        // Only a prefix as long as the expected text is compared, so what follows size= may vary.
        EXPECT_EQ(line.substr(at, expected.size()), expected) << "at " << step.us << " us";
    }
}

TEST(Psnr, NoCodedFrameYetMeansNoFields) {
    ReportFixture r;
    // A default CodedFrameStats is not present, although the flag is set.
    r.AddVideo(true).coded_frame = qbconv::CodedFrameStats{};
    const std::string line = r.Line(false);
    EXPECT_EQ(line.find("PSNR="), std::string::npos) << line;
    EXPECT_NE(line.find("q=-1.0 "), std::string::npos) << line;
}

// Lossless source: what the converter's encoder gets is what decoding it gives.
std::string LosslessSource() {
    fixtures::MediaSpec spec;
    spec.container = "matroska";
    spec.extension = "mkv";
    spec.videoCodec = "ffv1";
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frameCount = kFrames;
    // Every frame a key frame and no B-frames, so the source decodes frame by frame in
    // presentation order.
    spec.gopSize = 1;
    spec.bFrames = false;
    return fixtures::WriteMedia(spec, "psnr-source");
}

using Planes = std::vector<std::vector<uint8_t>>;  // Y, U, V packed rows

std::vector<Planes> DecodePlanes(const std::string& path) {
    std::vector<Planes> frames;
    fixtures::BareDecoder dec(path, AVMEDIA_TYPE_VIDEO);
    dec.Decode([&](AVFrame* f) {
        EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
        Planes p(3);
        for (int i = 0; i < 3; i++) {
            // Chroma is half size both ways for 4:2:0, 88 by 72 here; only w bytes of each row are
            // kept, dropping linesize padding, so planes compare byte for byte.
            const int w = i ? f->width / 2 : f->width, h = i ? f->height / 2 : f->height;
            for (int y = 0; y < h; y++)
                p[i].insert(p[i].end(), f->data[i] + y * f->linesize[i],
                            f->data[i] + y * f->linesize[i] + w);
        }
        frames.push_back(std::move(p));
        return true;
    });
    return frames;
}

double SquaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    // Sums over the shorter of the two; identical planes give 0.
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return sum;
}

struct RunCase {
    const char* name;
    const char* q;
    bool psnr;
};

struct RunOutput {
    SConvertResult result{};
    std::vector<std::string> vstats;
    std::vector<std::string> progress;  // the info-level report lines
    std::string out;
};

RunOutput RunGlobal(const RunCase& c) {
    InitMediaLibrary();
    RunOutput r;
    r.out = enctest::OutPath(std::string("psnr-") + c.q + (c.psnr ? "-on" : "-off") + ".mkv");
    const std::string stats = r.out + ".vstats";
    // -y overwrites an earlier run's output; mpeg4 at a fixed -q:v, so q 2 and q 31 give different
    // distortion.
    std::vector<std::string> words = {"-y",   "-i", LosslessSource(), "-c:v", "mpeg4",
                                      "-q:v", c.q,  "-vstats_file",   stats};
    if (c.psnr) words.push_back("-psnr");
    words.push_back(r.out);
    convtest::LogCapture log;
    convtest::Args args(words);
    transcoder_main(args.argc(), args.argv());
    transcoder_last_result(&r.result);
    for (const convtest::LogLine& l : log.Lines())
        if (l.level == AV_LOG_INFO && l.text.rfind("frame=", 0) == 0) r.progress.push_back(l.text);
    std::ifstream in(stats);
    // A missing stats file leaves vstats empty, which the size check then reports.
    for (std::string line; std::getline(in, line);) r.vstats.push_back(line);
    return r;
}

TEST(Psnr, StatisticsAndProgressAgreeWithTheDecodedOutput) {
    const std::vector<Planes> source = DecodePlanes(LosslessSource());
    ASSERT_EQ(source.size(), size_t(kFrames));
    // Two runs with -psnr, at q 2 and q 31, and one at q 2 without.
    const RunCase cases[] = {{"fine", "2", true}, {"coarse", "31", true}, {"off", "2", false}};
    // Indexed by case position; the run without PSNR continues before reaching it.
    double meanY[2] = {};
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutput r = RunGlobal(c);
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
        ASSERT_EQ(r.vstats.size(), size_t(kFrames));
        ASSERT_FALSE(r.progress.empty());
        // Each line's total counts the packet it describes.
        const std::regex sizes(R"(.* f_size= +(\d+) s_size= +(\d+)kB .*)");
        double written = 0;
        for (const std::string& l : r.vstats) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(l, m, sizes)) << l;
            written += std::stod(m[1]);
            // f_size is one frame's bytes and s_size the running total in kB: frames of 3000 and
            // 2000 bytes give totals of 2.93 and 4.88 kB, so printed 3 and 5 both pass.
            EXPECT_NEAR(std::stod(m[2]), written / 1024, 0.5) << l;
        }
        if (!c.psnr) {
            // Without -psnr neither the statistics nor any progress line may show PSNR.
            for (const std::string& l : r.vstats) EXPECT_EQ(l.find("PSNR"), std::string::npos) << l;
            for (const std::string& l : r.progress)
                EXPECT_EQ(l.find("PSNR"), std::string::npos) << l;
            continue;
        }
        const std::vector<Planes> output = DecodePlanes(r.out);
        ASSERT_EQ(output.size(), source.size());
        // Each statistics line carries the frame's luma PSNR alone.
        const std::regex vstatsForm(R"(^frame= +(\d+) q= +[\d.]+ PSNR= +([\d.]+) f_size= .*)");
        double sum[3] = {};
        double& mean = meanY[&c - cases];
        for (size_t i = 0; i < output.size(); i++) {
            double frameError[3];
            for (int p = 0; p < 3; p++) {
                frameError[p] = SquaredError(source[i][p], output[i][p]);
                sum[p] += frameError[p];
            }
            std::smatch m;
            ASSERT_TRUE(std::regex_match(r.vstats[i], m, vstatsForm)) << r.vstats[i];
            // Frames are numbered from 1.
            EXPECT_EQ(std::stoi(m[1]), int(i) + 1);
            const double printed = std::stod(m[2]);
            // The bounds reject an infinite or missing figure as well as an implausible one.
            EXPECT_GT(printed, 20.0);
            EXPECT_LT(printed, 99.0);
            // The printed luma figure must match the error computed here from the decoded source
            // and output within 0.05 dB.
            EXPECT_NEAR(printed, Db(frameError[0] / kPixels), 0.05) << "frame " << i;
            mean += printed / kFrames;
        }
        // The last report: errors accumulated over every frame.
        const std::regex lastForm(
            R"(^frame= +25 fps= *\d+ q=[\d.]+ LPSNR=Y:([\d.]+) U:([\d.]+) V:([\d.]+) \*:([\d.]+) size=[^\r]*\r)");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.progress.back(), m, lastForm)) << r.progress.back();
        const double n = kFrames;
        // Last-line figures pool the errors of all 25 frames before converting, rather than
        // averaging per-frame decibels; * pools the three planes against 1.5 kPixels per frame.
        EXPECT_NEAR(std::stod(m[1]), Db(sum[0] / (kPixels * n)), 0.01);
        EXPECT_NEAR(std::stod(m[2]), Db(sum[1] / (kPixels / 4 * n)), 0.01);
        EXPECT_NEAR(std::stod(m[3]), Db(sum[2] / (kPixels / 4 * n)), 0.01);
        EXPECT_NEAR(std::stod(m[4]), Db((sum[0] + sum[1] + sum[2]) / (kPixels * 1.5 * n)), 0.01);
        // Every earlier progress line shows the per-frame PSNR, without the L.
        for (size_t i = 0; i + 1 < r.progress.size(); i++)
            EXPECT_TRUE(std::regex_search(r.progress[i], std::regex(" PSNR=Y:[\\d.]+ U:")))
                << r.progress[i];
    }
    EXPECT_GT(meanY[0], meanY[1] + 3.0);  // q 2 well above q 31
}

}  // namespace
