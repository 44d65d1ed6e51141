// Video (and subtitle) transcodes end to end through the converter: codecs,
// sizes, filters, pixel formats, -r with its duplicate and drop counts, a
// mid-stream size change, subtitles re-encoded, and runs that decode nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "EncodeSupport.h"
#include "ProbeSupport.h"
#include "Fixtures.h"
#include "MediaLibrary.h"

namespace {

using convprobe::ProbeFile;
using enctest::Convert;
using enctest::OutPath;

// Bar-code indices of the decoded frames, in presentation order.
std::vector<int> Indices(const std::string& path) {
    std::vector<int> out;
    for (const fixtures::DecodedVideoFrame& f : fixtures::DecodeVideo(path)) out.push_back(f.index);
    return out;
}

// Every index readable, never going back, and 0..last all seen.
void ExpectWholeSequence(const std::vector<int>& idx, int count) {
    // An empty list stops the test before the loop, so a run with no pictures fails even when
    // `count` is zero.
    ASSERT_FALSE(idx.empty());
    // `seen` records indices 0..count-1; with count 3, {0,0,1,2} passes, {0,2,1} fails at frame 2
    // and {0,2} reports picture 1 missing.
    std::vector<bool> seen(count, false);
    int prev = -1;
    for (size_t i = 0; i < idx.size(); i++) {
        ASSERT_GE(idx[i], 0) << "frame " << i << " unreadable";
        // Equal neighbours are allowed, so a repeated picture passes; only a step back fails.
        EXPECT_GE(idx[i], prev) << "frame " << i;
        prev = idx[i];
        // Indices at or past `count` are accepted but not recorded, which keeps the write inside
        // `seen`.
        if (idx[i] < count) seen[idx[i]] = true;
    }
    for (int i = 0; i < count; i++) EXPECT_TRUE(seen[i]) << "picture " << i << " missing";
}

// One row of the codec suite. `source` is called inside the test to get the input path. The codec,
// size and pixel format are what the probe must report. `frames` is both the packet count and the
// number of distinct indices expected.
struct VideoCase {
    const char* name;
    std::string (*source)();
    std::vector<std::string> options;
    const char* extension;
    AVCodecID codec;
    int width, height;
    AVPixelFormat pixFmt;
    int frames;
};

class VideoTranscode : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoTranscode, GivesEveryPictureInTheAskedForm) {
    const VideoCase& vc = GetParam();
    const std::string out = OutPath(std::string("video-") + vc.name + "." + vc.extension);
    // "-an -sn" keep audio and subtitles out, and the row's options go between the input and the
    // output path so they apply to the output.
    std::vector<std::string> words{"-i", vc.source(), "-an", "-sn"};
    words.insert(words.end(), vc.options.begin(), vc.options.end());
    words.push_back(out);
    const enctest::Run r = Convert(words);
    // On failure the message shows the step and the reason the converter gave.
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const convprobe::Probe p = ProbeFile(out);
    ASSERT_TRUE(p.ok);
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, vc.codec);
    EXPECT_EQ(v->width, vc.width);
    EXPECT_EQ(v->height, vc.height);
    EXPECT_EQ(v->pixFmt, vc.pixFmt);
    // Packets equal the source frames, and the zero duplicate and drop counts require a one-to-one
    // transcode.
    EXPECT_EQ(v->packets, vc.frames);
    EXPECT_EQ(r.duplicated, 0);
    EXPECT_EQ(r.dropped, 0);
    ExpectWholeSequence(Indices(out), vc.frames);
}

// The 100-frame rows start from the 320x240 H.264 fixture, and the 75-frame row from the MPEG-2
// fixture. Scale and crop both must end at 160x120, while deinterlace keeps the source size. The
// row name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoTranscode,
    ::testing::Values(VideoCase{"h264tompeg4",
                                fixtures::H264AacMp4,
                                {"-c:v", "mpeg4", "-q:v", "3"},
                                "mkv",
                                AV_CODEC_ID_MPEG4,
                                320,
                                240,
                                AV_PIX_FMT_YUV420P,
                                100},
                      VideoCase{"mpeg2toh264",
                                fixtures::Mpeg2DvdSub,
                                {"-c:v", "libx264", "-preset", "ultrafast", "-s", "176x144"},
                                "mkv",
                                AV_CODEC_ID_H264,
                                176,
                                144,
                                AV_PIX_FMT_YUV420P,
                                75},
                      VideoCase{"scale",
                                fixtures::H264AacMp4,
                                {"-c:v", "mpeg4", "-vf", "scale=160:120"},
                                "mkv",
                                AV_CODEC_ID_MPEG4,
                                160,
                                120,
                                AV_PIX_FMT_YUV420P,
                                100},
                      VideoCase{"crop",
                                fixtures::H264AacMp4,
                                {"-c:v", "mpeg4", "-vf", "crop=160:120:0:0"},
                                "mkv",
                                AV_CODEC_ID_MPEG4,
                                160,
                                120,
                                AV_PIX_FMT_YUV420P,
                                100},
                      VideoCase{"pixfmt",
                                fixtures::H264AacMp4,
                                {"-c:v", "ffv1", "-pix_fmt", "yuv422p", "-s", "160x120"},
                                "mkv",
                                AV_CODEC_ID_FFV1,
                                160,
                                120,
                                AV_PIX_FMT_YUV422P,
                                100},
                      VideoCase{"deinterlace",
                                fixtures::H264AacMp4,
                                {"-c:v", "mpeg4", "-deinterlace"},
                                "mkv",
                                AV_CODEC_ID_MPEG4,
                                320,
                                240,
                                AV_PIX_FMT_YUV420P,
                                100}),
    [](const auto& info) { return std::string(info.param.name); });

// A 160x120 crop at offset 160,120 of a 320x240 picture keeps its lower-right quarter, so each
// checked frame must be dominated by that quadrant.
TEST(VideoTranscodeCrop, KeepsTheChosenQuadrant) {
    const std::string out = OutPath("video-crop-quadrant.mkv");
    const enctest::Run r = Convert(
        {"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-vf", "crop=160:120:160:120", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    fixtures::BareDecoder dec(out, AVMEDIA_TYPE_VIDEO);
    int checked = 0;
    dec.Decode([&](AVFrame* f) {
        const std::vector<uint8_t> rgb = fixtures::FrameToRGB24(f);
        // The row stride is width*3 because RGB24 packs three bytes per pixel.
        EXPECT_EQ(fixtures::DominantQuadrant(rgb.data(), f->width * 3, 0, 0, f->width, f->height),
                  fixtures::BottomRight);
        // The result turns false on the fifth frame; the check below requires exactly five frames
        // to have been checked.
        return ++checked < 5;
    });
    EXPECT_EQ(checked, 5);
}

// `duplicated` and `dropped` are compared with the counts the run reports.
struct RateCase {
    const char* rate;
    int frames;  // packets written
    int duplicated;
    int dropped;
};

class FrameRate : public ::testing::TestWithParam<RateCase> {};

// Constant-rate output (AVI): 100 pictures at 25 fps become 200 at 50 fps
// (each once duplicated) or 42 at 10 fps (the output lags up to 1.1 frames
// before a picture is dropped).
TEST_P(FrameRate, DuplicatesOrDropsAndCountsThem) {
    const RateCase& rc = GetParam();
    const std::string out = OutPath(std::string("rate-") + rc.rate + ".avi");
    const enctest::Run r =
        Convert({"-i", fixtures::H264AacMp4(), "-an", "-c:v", "mpeg4", "-r", rc.rate, out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const convprobe::Probe p = ProbeFile(out);
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->packets, rc.frames);
    EXPECT_EQ(r.duplicated, rc.duplicated);
    EXPECT_EQ(r.dropped, rc.dropped);
    // Pictures are conserved: r50 gives 100+100-0=200 and r10 gives 100+0-58=42.
    EXPECT_EQ(100 + r.duplicated - r.dropped, v->packets);
    const std::vector<int> idx = Indices(out);
    // Only order is checked, since a drop skips an index and a duplicate repeats one.
    for (size_t i = 1; i < idx.size(); i++) EXPECT_GE(idx[i], idx[i - 1]) << i;
}

// r25 matches the source rate, so nothing may be duplicated or dropped.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRate,
                         ::testing::Values(RateCase{"50", 200, 100, 0}, RateCase{"10", 42, 0, 58},
                                           RateCase{"25", 100, 0, 0}),
                         [](const auto& info) { return std::string("r") + info.param.rate; });

// Two MPEG-2 transport streams one after the other in one file: the second
// half has another size and pixel format; the graph is rebuilt and every
// picture comes out at the first half's size.
TEST(MidStreamChange, RebuildsTheFilterGraph) {
    fixtures::MediaSpec a = fixtures::VideoSpec("mpegts", "ts", "mpeg2video", 25);
    a.bFrames = false;
    // The second half copies the first spec and differs only in size and pixel format.
    fixtures::MediaSpec b = a;
    b.width = 160;
    b.height = 120;
    b.pixelFormat = AV_PIX_FMT_YUV422P;
    const std::string first = fixtures::WriteMedia(a, "change-a"),
                      second = fixtures::WriteMedia(b, "change-b");
    const std::string joined = OutPath("change-joined.ts");
    {
        std::ofstream o(joined, std::ios::binary);
        for (const std::string& part : {first, second}) {
            std::ifstream i(part, std::ios::binary);
            o << i.rdbuf();
        }
    }
    const std::string out = OutPath("change.mkv");
    // No size option is given, so every picture of the second half must be scaled to the first
    // half's 320x240 (checked at 211-212).
    const enctest::Run r = Convert({"-i", joined, "-c:v", "mpeg4", "-q:v", "2", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    int frames = 0, readable = 0, restarts = 0, last = -1;
    fixtures::BareDecoder dec(out, AVMEDIA_TYPE_VIDEO);
    dec.Decode([&](AVFrame* f) {
        EXPECT_EQ(f->width, 320);
        EXPECT_EQ(f->height, 240);
        frames++;
        const int index = fixtures::ReadFrameIndex(f);
        if (index >= 0) readable++;
        // A restart is a step back in index, and exactly one must occur where the second half's
        // numbering begins again. Because `last` also takes negative values, a frame after an
        // unreadable one cannot count.
        if (index >= 0 && index < last) restarts++;
        last = index;
        return true;
    });
    // One picture may fall at the joint (the second half's first time is corrected).
    EXPECT_GE(frames, 49);
    EXPECT_LE(frames, 50);
    EXPECT_EQ(readable, frames);
    EXPECT_EQ(restarts, 1);
    // The final picture must come from late in the second half.
    EXPECT_GE(last, 23);
}

TEST(NothingDecoded, IsReportedAsFailure) {
    // A seek past the end: the stream opens, nothing decodes.
    const enctest::Run r = Convert(
        {"-ss", "10", "-i", fixtures::Wav48k(), "-c:a", "pcm_s16le", OutPath("nothing.wav")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_STREQ(r.result.szStep, "transcode");
    EXPECT_NE(std::string(r.result.szReason).find("Nothing could be decoded"), std::string::npos)
        << r.result.szReason;
}

TEST(NothingDecoded, UndecodableVideoFails) {
    // H.264 data through the MPEG-2 decoder: no picture format is known.
    const enctest::Run r = Convert({"-c:v", "mpeg2video", "-i", fixtures::VideoOnlyMp4(), "-c:v",
                                    "mpeg4", OutPath("nothing.avi")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_STREQ(r.result.szStep, "transcode");
}

struct SubtitleCase {
    const char* name;
    std::string (*source)();
    const char* codec;
    AVCodecID expected;
    // Each expected start is compared with the written packet time within 0.02 s.
    std::vector<double> starts;  // seconds
};

class SubtitleTranscode : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(SubtitleTranscode, KeepsEveryCueAndItsTime) {
    const SubtitleCase& sc = GetParam();
    const std::string out = OutPath(std::string("sub-") + sc.name + ".mkv");
    // "-vn -an" leave the subtitle stream alone in the output.
    const enctest::Run r = Convert({"-i", sc.source(), "-vn", "-an", "-c:s", sc.codec, out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const convprobe::Probe p = ProbeFile(out);
    const convprobe::StreamProbe* s = p.Of(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->codec, sc.expected);
    ASSERT_EQ(s->pts.size(), sc.starts.size());
    for (size_t i = 0; i < sc.starts.size(); i++)
        EXPECT_NEAR(s->pts[i] * av_q2d(s->timeBase), sc.starts[i], 0.02) << i;
}

// "copy" passes the cues through, so the codec stays SubRip. The DVD row expects two cues.
INSTANTIATE_TEST_SUITE_P(
    Codecs, SubtitleTranscode,
    ::testing::Values(
        SubtitleCase{"srttoass", fixtures::MkvSrt, "ass", AV_CODEC_ID_ASS, {0.5, 2.0, 3.5}},
        SubtitleCase{"srtcopy", fixtures::MkvSrt, "copy", AV_CODEC_ID_SUBRIP, {0.5, 2.0, 3.5}},
        SubtitleCase{
            "dvdsub", fixtures::Mpeg2DvdSub, "dvdsub", AV_CODEC_ID_DVD_SUBTITLE, {0.5, 2.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubtitleTranscodeText, AssKeepsTheText) {
    const std::string out = OutPath("sub-text.mkv");
    const enctest::Run r = Convert({"-i", fixtures::MkvSrt(), "-vn", "-an", "-c:s", "ass", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    fixtures::BareDecoder probe(out, AVMEDIA_TYPE_SUBTITLE);
    AVFormatContext* ic = probe.Input();
    // `pktOwner` owns the packet, and `pkt` is only a borrowed pointer reused for each read.
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    std::vector<std::string> texts;
    while (av_read_frame(ic, pkt) >= 0) {
        AVSubtitle sub{};
        int got = 0;
        // Only packets of the subtitle stream are decoded, and `avsubtitle_free` runs only when a
        // subtitle was produced.
        if (pkt->stream_index == probe.StreamIndex() &&
            avcodec_decode_subtitle2(probe.Codec(), &sub, &got, pkt) >= 0 && got) {
            for (unsigned i = 0; i < sub.num_rects; i++)
                if (sub.rects[i]->ass) texts.push_back(sub.rects[i]->ass);
            avsubtitle_free(&sub);
        }
        // Each packet is unreferenced whether or not it was decoded, before the next read reuses
        // it.
        av_packet_unref(pkt);
    }
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("First cue"), std::string::npos) << texts[0];
    // The non-ASCII text must come through the SRT to ASS conversion intact.
    EXPECT_NE(texts[1].find("Grüße"), std::string::npos) << texts[1];
}

}  // namespace
