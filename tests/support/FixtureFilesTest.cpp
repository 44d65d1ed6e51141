// Every ready-made fixture opens with libavformat and decodes, with a bare
// libav loop, to the frames, samples and cues its documentation promises.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <ass/ass.h>
#include <iconv.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
}

using namespace fixtures;

namespace {

// Opens a file and reads its stream information. It reports failures with EXPECT rather than
// ASSERT, because gtest's ASSERT macros only compile in functions that return void. Callers must
// check the returned owner themselves.
qbav::InputFormatPtr Open(const std::string& path, AVDictionary** opts = nullptr) {
    AVFormatContext* ic = nullptr;
    EXPECT_GE(avformat_open_input(&ic, path.c_str(), nullptr, opts), 0) << path;
    // A failed avformat_open_input leaves ic null, so the caller gets an empty owner and its
    // ASSERT_TRUE fails. A failed stream probe is only recorded, and the context is still
    // returned.
    if (!ic) return qbav::InputFormatPtr();
    EXPECT_GE(avformat_find_stream_info(ic, nullptr), 0) << path;
    return qbav::InputFormatPtr(ic);
}

int CountStreams(const AVFormatContext* ic, AVMediaType type) {
    int n = 0;
    // The comparison adds 1 or 0, so n counts the streams of that media type.
    for (unsigned i = 0; i < ic->nb_streams; ++i) n += ic->streams[i]->codecpar->codec_type == type;
    return n;
}

// Decodes the best video stream, calling got(frame) for each picture in display order.
void ForEachVideoFrame(const std::string& path, const std::function<void(const AVFrame*)>& got) {
    qbav::InputFormatPtr ic = Open(path);
    ASSERT_TRUE(ic);
    const AVCodec* dec = nullptr;
    // av_find_best_stream also fills dec with the decoder for the chosen stream; a negative index
    // means there is no video stream.
    const int index = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
    ASSERT_GE(index, 0);
    const qbav::CodecContextPtr ctxOwner(avcodec_alloc_context3(dec));
    AVCodecContext* ctx = ctxOwner.get();
    avcodec_parameters_to_context(ctx, ic->streams[index]->codecpar);
    // This gives the decoder the stream's time base, so the timestamps it puts on frames use the
    // same units as the packets.
    ctx->pkt_timebase = ic->streams[index]->time_base;
    ASSERT_GE(avcodec_open2(ctx, dec, nullptr), 0);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    const qbav::FramePtr frameOwner(av_frame_alloc());
    AVFrame* frame = frameOwner.get();
    // The lambda receives until the decoder returns a negative code (more input needed, or end of
    // stream). Each frame is unreferenced after got(), so got must not keep the pointer.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            got(frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(ic.get(), pkt) >= 0) {
        if (pkt->stream_index == index) {
            EXPECT_GE(avcodec_send_packet(ctx, pkt), 0);
            drain();
        }
        // Packets of the other streams are unreferenced as well; without that, each av_read_frame
        // would leak the previous packet's data.
        av_packet_unref(pkt);
    }
    // A null packet puts the decoder into draining mode. Frames held back for B-frame reordering
    // then come out; without it, the last few pictures would be lost and n would fall short of
    // frameCount.
    avcodec_send_packet(ctx, nullptr);
    drain();
}

// One decoded subtitle packet. startMs and endMs come from the decoder and are relative to time. A
// cue may have text (ASS rectangles concatenated), a bitmap (the last bitmap rectangle), or both.
struct DecodedCue {
    double time;      // packet time, seconds
    double duration;  // packet duration, seconds
    uint32_t startMs, endMs;
    std::string text;  // text of an ASS rectangle (after its eight leading fields)
    AVSubtitleRect bitmap{};
    uint32_t colour = 0;  // palette entry of the bitmap's centre pixel
};

// Decodes every packet of one subtitle stream; decoding errors fail the test
// unless they are counted in *failures.
std::vector<DecodedCue> DecodeCues(const std::string& path, int streamIndex,
                                   AVDictionary* decoderOpts = nullptr, int* failures = nullptr) {
    std::vector<DecodedCue> out;
    qbav::InputFormatPtr ic = Open(path);
    if (!ic) return out;
    // streamIndex is used without a bounds check, so the caller must pass a valid index.
    AVStream* st = ic->streams[streamIndex];
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    EXPECT_NE(dec, nullptr);
    if (!dec) return out;
    const qbav::CodecContextPtr ctxOwner(avcodec_alloc_context3(dec));
    AVCodecContext* ctx = ctxOwner.get();
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->pkt_timebase = st->time_base;
    AVDictionary* opts = nullptr;
    // avcodec_open2 takes the entries it uses out of the dictionary it is given. Working on a copy
    // leaves decoderOpts unchanged, so the caller still owns it and frees it.
    av_dict_copy(&opts, decoderOpts, 0);
    EXPECT_GE(avcodec_open2(ctx, dec, &opts), 0);
    av_dict_free(&opts);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    while (av_read_frame(ic.get(), pkt) >= 0) {
        if (pkt->stream_index == streamIndex) {
            AVSubtitle sub{};
            int got = 0;
            const int r = avcodec_decode_subtitle2(ctx, &sub, &got, pkt);
            // When failures is given, each negative result only adds 1 to it. When it is null,
            // each negative result fails the test.
            if (failures) {
                *failures += r < 0;
            } else {
                EXPECT_GE(r, 0);
            }
            // Only a packet that yields a subtitle becomes a cue, so a refused packet adds nothing
            // to out. The subtitle is freed inside this branch, after its rectangles have been
            // copied.
            if (got) {
                DecodedCue c;
                // Times come from the packet rather than from sub. For example, a cue at 0.5 s in
                // a stream with a 1/1000 time base has pts 500, giving time 0.5.
                c.time = pkt->pts * av_q2d(st->time_base);
                c.duration = pkt->duration * av_q2d(st->time_base);
                c.startMs = sub.start_display_time;
                c.endMs = sub.end_display_time;
                for (unsigned k = 0; k < sub.num_rects; ++k) {
                    const AVSubtitleRect* rc = sub.rects[k];
                    if (rc->type == SUBTITLE_ASS && rc->ass) {
                        std::string a = rc->ass;
                        size_t at = 0;
                        // Each pass moves at to just past the next comma. After eight passes it
                        // points at the ninth field, the text, which keeps any commas of its own.
                        // For example, "0,0,Default,,0,0,0,,First cue" becomes "First cue".
                        for (int f = 0; f < 8 && at != std::string::npos; ++f)
                            at = a.find(',', at) + 1;
                        // at is 0 only when the last comma search failed; in that case the whole
                        // line is kept.
                        c.text += at == 0 ? a : a.substr(at);
                    } else if (rc->type == SUBTITLE_BITMAP) {
                        c.bitmap.x = rc->x;
                        c.bitmap.y = rc->y;
                        c.bitmap.w = rc->w;
                        c.bitmap.h = rc->h;
                        // Reads the palette index of the centre pixel: row h/2 times the row
                        // stride, plus column w/2. For a 640x48 rectangle that is row 24, column
                        // 320.
                        const uint8_t idx = rc->data[0][rc->linesize[0] * (rc->h / 2) + rc->w / 2];
                        // data[1] holds the palette as 32-bit entries, so colour carries alpha in
                        // its top byte, as the DVD test checks.
                        c.colour = reinterpret_cast<const uint32_t*>(rc->data[1])[idx];
                    }
                }
                out.push_back(c);
                avsubtitle_free(&sub);
            }
        }
        av_packet_unref(pkt);
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Converts in a single iconv call into a buffer of 4 bytes per input byte plus 16. That is enough
// for the UTF-8 output of the encodings used here, so the call never runs out of room. The buffer
// is then cut to the bytes actually written.
std::string Iconv(const std::string& in, const char* from) {
    iconv_t cd = iconv_open("UTF-8", from);
    EXPECT_NE(cd, iconv_t(-1)) << from;
    // An unsupported encoding name fails the test and returns an empty string.
    if (cd == iconv_t(-1)) return "";
    std::string out(in.size() * 4 + 16, '\0');
    // iconv takes a non-const input pointer; it only reads through it.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), size_t(-1)) << from;
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// ---------------------------------------------------------------------------
// Video fixtures
// ---------------------------------------------------------------------------

struct VideoCase {
    const char* name;
    // spec returns the fixture's parameters. write returns its path, written once per process and
    // cached after that.
    MediaSpec (*spec)();
    std::string (*write)();
    AVCodecID codec;
    double t0;        // container start time
    double duration;  // container duration
    // Expected counts per stream type. Together with the single video stream they must add up to
    // nb_streams.
    int audioStreams, subtitleStreams;
};

// Lets gtest print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const VideoCase& c) { return os << c.name; }

const VideoCase kVideoCases[] = {
    {"H264AacMp4", H264AacMp4Spec, H264AacMp4, AV_CODEC_ID_H264, 0.0, 4.0, 1, 0},
    {"Mpeg4AacMp4", Mpeg4AacMp4Spec, Mpeg4AacMp4, AV_CODEC_ID_MPEG4, 0.0, 4.0, 1, 0},
    {"AllIntraMp4", AllIntraMp4Spec, AllIntraMp4, AV_CODEC_ID_H264, 0.0, 2.0, 1, 0},
    {"VideoOnlyMp4", VideoOnlyMp4Spec, VideoOnlyMp4, AV_CODEC_ID_H264, 0.0, 4.0, 0, 0},
    {"MkvSrt", MkvSrtSpec, MkvSrt, AV_CODEC_ID_H264, 0.0, 5.0, 1, 1},
    {"MkvTwoSubtitles", MkvTwoSubtitlesSpec, MkvTwoSubtitles, AV_CODEC_ID_H264, 0.0, 5.0, 1, 2},
    {"MkvStart14", MkvStart14Spec, MkvStart14, AV_CODEC_ID_H264, 1.4, 5.4, 1, 0},
    {"Mpeg2DvdSub", Mpeg2DvdSubSpec, Mpeg2DvdSub, AV_CODEC_ID_MPEG2VIDEO, 0.54, 3.0, 0, 1},
};

class VideoFixture : public ::testing::TestWithParam<VideoCase> {};

// Stream properties, then every frame: its index (at the file's size and
// scaled to 160x120), its time, its key flag, and whether B-frames are there.
TEST_P(VideoFixture, OpensAndDecodesAsDocumented) {
    const VideoCase& c = GetParam();
    const MediaSpec spec = c.spec();
    // Calling write() again returns the cached path, so the file is produced only once.
    const std::string path = c.write();
    {
        qbav::InputFormatPtr ic = Open(path);
        ASSERT_TRUE(ic);
        EXPECT_EQ(CountStreams(ic.get(), AVMEDIA_TYPE_VIDEO), 1);
        EXPECT_EQ(CountStreams(ic.get(), AVMEDIA_TYPE_AUDIO), c.audioStreams);
        EXPECT_EQ(CountStreams(ic.get(), AVMEDIA_TYPE_SUBTITLE), c.subtitleStreams);
        EXPECT_EQ(int(ic->nb_streams), 1 + c.audioStreams + c.subtitleStreams);
        const int v = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ASSERT_GE(v, 0);
        AVStream* st = ic->streams[v];
        EXPECT_EQ(st->codecpar->codec_id, c.codec);
        EXPECT_EQ(st->codecpar->width, spec.width);
        EXPECT_EQ(st->codecpar->height, spec.height);
        EXPECT_EQ(st->codecpar->format, spec.pixelFormat);
        // For Mpeg2DvdSub the stream's own ratio is 0:1, so the guess falls back to the codec's
        // 16:15. av_cmp_q returns 0 only when the two ratios are equal.
        const AVRational sar = av_guess_sample_aspect_ratio(ic.get(), st, nullptr);
        EXPECT_EQ(av_cmp_q(sar, spec.sampleAspect), 0) << sar.num << ":" << sar.den;
        EXPECT_EQ(av_cmp_q(st->r_frame_rate, spec.frameRate), 0);
        EXPECT_EQ(av_cmp_q(st->avg_frame_rate, spec.frameRate), 0);
        ASSERT_NE(ic->start_time, AV_NOPTS_VALUE);
        // start_time and duration are in microseconds (AV_TIME_BASE). The 1 ms tolerance matches
        // Matroska's time base; the duration may be off by up to 50 ms.
        EXPECT_NEAR(ic->start_time / 1e6, c.t0, 1e-3);
        EXPECT_NEAR(ic->duration / 1e6, c.duration, 0.05);
    }

    // The fixture library's own oracle decode of the same file. Frame i must carry index i and
    // time t0 + i/fps; for example, MkvStart14 frame 10 is at 1.4 + 10/25 = 1.8 s.
    const std::vector<DecodedVideoFrame> frames = DecodeVideo(path);
    ASSERT_EQ(int(frames.size()), spec.frameCount);
    const double fps = av_q2d(spec.frameRate);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].index, int(i)) << "frame " << i;
        EXPECT_NEAR(frames[i].time, c.t0 + i / fps, 1e-3) << "frame " << i;
        // Key frames are exactly the multiples of gopSize: 0, 12, 24, ... for GOP 12, and every
        // frame when gopSize is 1.
        EXPECT_EQ(frames[i].key, i % spec.gopSize == 0) << "frame " << i;
    }

    int n = 0, bFrames = 0;
    // A second, independent decode loop. Each picture is scaled to 160x120 (stride 480 bytes) so
    // the bar code is also checked after downscaling.
    ForEachVideoFrame(path, [&](const AVFrame* f) {
        const std::vector<uint8_t> rgb = FrameToRGB24(f, 160, 120);
        EXPECT_EQ(ReadFrameIndex(rgb.data(), 160 * 3, 160, 120), n) << "frame " << n;
        bFrames += f->pict_type == AV_PICTURE_TYPE_B;
        ++n;
    });
    EXPECT_EQ(n, spec.frameCount);
    // B-frames are expected only when the spec asks for them and the GOP is longer than one frame,
    // so AllIntraMp4 must have none.
    if (spec.bFrames && spec.gopSize > 1) {
        EXPECT_GT(bFrames, 0);
    } else {
        EXPECT_EQ(bFrames, 0);
    }
}

// The name generator gives each case its own test name, such as .../MkvSrt.
INSTANTIATE_TEST_SUITE_P(Fixtures, VideoFixture, ::testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Audio fixtures
// ---------------------------------------------------------------------------

struct AudioCase {
    const char* name;
    MediaSpec (*spec)();
    std::string (*write)();
    AVCodecID codec;
    // Lossless cases are compared sample by sample; lossy ones by tone, correlation and alignment.
    bool lossless;
    double t0;      // time of the first decoded sample
    uint64_t mask;  // expected native channel layout, 0 when the container keeps none
};

std::ostream& operator<<(std::ostream& os, const AudioCase& c) { return os << c.name; }

// Mp3Audio's t0 of 1105/44100 s (about 25.06 ms) is the start time the demuxer reports. Decoded
// sample k is still pattern sample k, so the lossy checks below index the pattern from 0.
const AudioCase kAudioCases[] = {
    {"Wav48k", Wav48kSpec, Wav48k, AV_CODEC_ID_PCM_S16LE, true, 0.0, 0},
    {"Flac51", Flac51Spec, Flac51, AV_CODEC_ID_FLAC, true, 0.0, AV_CH_LAYOUT_5POINT1_BACK},
    {"MkvSrt", MkvSrtSpec, MkvSrt, AV_CODEC_ID_FLAC, true, 0.0, AV_CH_LAYOUT_STEREO},
    {"MkvStart14", MkvStart14Spec, MkvStart14, AV_CODEC_ID_FLAC, true, 1.4, AV_CH_LAYOUT_STEREO},
    {"Mp3Audio", Mp3AudioSpec, Mp3Audio, AV_CODEC_ID_MP3, false, 1105.0 / 44100,
     AV_CH_LAYOUT_STEREO},
    {"H264AacMp4", H264AacMp4Spec, H264AacMp4, AV_CODEC_ID_AAC, false, 0.0, AV_CH_LAYOUT_STEREO},
    {"Mpeg4AacMp4", Mpeg4AacMp4Spec, Mpeg4AacMp4, AV_CODEC_ID_AAC, false, 0.0, AV_CH_LAYOUT_STEREO},
    {"AllIntraMp4", AllIntraMp4Spec, AllIntraMp4, AV_CODEC_ID_AAC, false, 0.0, AV_CH_LAYOUT_STEREO},
};

class AudioFixture : public ::testing::TestWithParam<AudioCase> {};

// The stream's format, then its samples against the pattern.
TEST_P(AudioFixture, OpensAndDecodesToThePattern) {
    const AudioCase& c = GetParam();
    const MediaSpec spec = c.spec();
    {
        // The second write() call below returns this same cached path.
        qbav::InputFormatPtr ic = Open(c.write());
        ASSERT_TRUE(ic);
        const int s = av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(s, 0);
        const AVCodecParameters* p = ic->streams[s]->codecpar;
        EXPECT_EQ(p->codec_id, c.codec);
        EXPECT_EQ(p->sample_rate, spec.sampleRate);
        EXPECT_EQ(p->ch_layout.nb_channels, spec.channels);
        // A zero mask (WAV) skips the layout check, so only the channel count is compared.
        if (c.mask) {
            ASSERT_EQ(p->ch_layout.order, AV_CHANNEL_ORDER_NATIVE);
            EXPECT_EQ(p->ch_layout.u.mask, c.mask);
        }
        EXPECT_EQ(CountStreams(ic.get(), AVMEDIA_TYPE_AUDIO), 1);
        // Only audio-only specs must hold exactly one stream; files with video also carry other
        // streams.
        if (spec.videoCodec.empty()) {
            EXPECT_EQ(int(ic->nb_streams), 1);
        }
    }
    const DecodedAudio a = DecodeAudio(c.write());
    ASSERT_EQ(a.sampleRate, spec.sampleRate);
    ASSERT_EQ(a.channels, spec.channels);
    EXPECT_NEAR(a.firstTime, c.t0, 1e-3);
    // samples is interleaved. For example, Wav48k gives 384,000 values / 2 channels = 192,000
    // frames.
    const int64_t frames = int64_t(a.samples.size()) / a.channels;
    const int64_t expected = AudioSampleCount(spec);
    if (c.lossless) {
        ASSERT_EQ(frames, expected);
        int64_t wrong = 0;
        for (int64_t n = 0; n < frames; ++n)
            for (int ch = 0; ch < a.channels; ++ch)
                wrong +=
                    a.samples[size_t(n * a.channels + ch)] != ExpectedSample(n, ch, a.sampleRate);
        EXPECT_EQ(wrong, 0);
    } else {
        // A lossy decode may run up to 2048 samples past the input, which allows for the padding
        // of the last codec frame.
        EXPECT_GE(frames, expected);
        EXPECT_LE(frames, expected + 2048);
        // Blocks at the start, the middle and the end carry each channel's tone, aligned.
        for (int64_t at : {int64_t(2048), expected / 2, expected - 8192}) {
            for (int ch = 0; ch < a.channels; ++ch) {
                // block points at channel ch of sample at; passing a.channels as the step keeps
                // the reads on that one channel.
                const int16_t* block = a.samples.data() + at * a.channels + ch;
                EXPECT_NEAR(DominantFrequency(block, 4096, a.channels, a.sampleRate),
                            ToneFrequency(ch), 1.0)
                    << "at " << at << " channel " << ch;
                EXPECT_GT(PatternCorrelation(block, 4096, a.channels, ch, at, a.sampleRate), 0.98)
                    << "at " << at << " channel " << ch;
                // The ±20 window is 41 samples, shorter than one cycle of either stereo tone (439
                // Hz is about 109 samples at 48 kHz; 617 Hz about 71 at 44.1 kHz). So only an
                // exact match of sample at to pattern sample at passes.
                EXPECT_EQ(
                    BestPatternOffset(block, 4096, a.channels, ch, a.sampleRate, at - 20, at + 20),
                    at);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AudioFixture, ::testing::ValuesIn(kAudioCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Subtitle streams
// ---------------------------------------------------------------------------

void ExpectTextCues(const std::string& path, int stream, const char* language,
                    const std::vector<TextCue>& cues) {
    // The caller passes the stream index, so each caller also fixes where the subtitle stream sits
    // in the file.
    qbav::InputFormatPtr ic = Open(path);
    ASSERT_TRUE(ic);
    ASSERT_LT(stream, int(ic->nb_streams));
    AVStream* st = ic->streams[stream];
    EXPECT_EQ(st->codecpar->codec_id, AV_CODEC_ID_SUBRIP);
    // The language tag must be present, not just correct.
    const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0);
    ASSERT_NE(lang, nullptr);
    EXPECT_STREQ(lang->value, language);
    const std::vector<DecodedCue> got = DecodeCues(path, stream);
    ASSERT_EQ(got.size(), cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        // These files start at 0, so the packet time equals the cue start. The decoder reports
        // display times relative to the packet: [0.5, 1.5) becomes time 0.5, startMs 0 and endMs
        // 1000 ±1.
        EXPECT_NEAR(got[i].time, cues[i].start, 1e-3) << "cue " << i;
        EXPECT_NEAR(got[i].duration, cues[i].end - cues[i].start, 1e-3) << "cue " << i;
        EXPECT_EQ(got[i].startMs, 0u);
        EXPECT_NEAR(got[i].endMs, (cues[i].end - cues[i].start) * 1000, 1.0);
        EXPECT_EQ(got[i].text, cues[i].text) << "cue " << i;
    }
    // Checks the cue lists themselves: for example, SrtCues' first cue ends at 1.5, before the
    // second starts at 2.0.
    for (size_t i = 1; i < cues.size(); ++i)
        EXPECT_LT(cues[i - 1].end, cues[i].start) << "cues need gaps";
}

TEST(SubtitleFixture, MkvSrtCarriesItsCues) { ExpectTextCues(MkvSrt(), 2, "eng", SrtCues()); }

TEST(SubtitleFixture, MkvTwoSubtitlesCarriesBothStreams) {
    ExpectTextCues(MkvTwoSubtitles(), 2, "eng", SrtCues());
    // The second SubRip stream, tagged "ger", follows at index 3.
    ExpectTextCues(MkvTwoSubtitles(), 3, "ger", SecondSrtCues());
}

TEST(SubtitleFixture, Mpeg2DvdSubCarriesItsRectangles) {
    const std::string path = Mpeg2DvdSub();
    qbav::InputFormatPtr ic = Open(path);
    ASSERT_TRUE(ic);
    int sub = -1;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) sub = int(i);
    ASSERT_GE(sub, 0);
    EXPECT_EQ(ic->streams[sub]->codecpar->codec_id, AV_CODEC_ID_DVD_SUBTITLE);
    const std::vector<DecodedCue> got = DecodeCues(path, sub);
    const std::vector<BitmapCue>& cues = DvdSubCues();
    ASSERT_EQ(got.size(), cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        // Every packet is moved by the program stream's 0.54 s delay.
        EXPECT_NEAR(got[i].time, 0.54 + cues[i].start, 1e-3) << "cue " << i;
        EXPECT_EQ(got[i].startMs, 0u);
        const double ms = (cues[i].end - cues[i].start) * 1000;
        // endMs is quantised down to units of 1024/90 ms (about 11.38 ms), so it lies within one
        // unit below the duration. For example, the 1.0 s cue gives 989 and the 0.8 s cue gives
        // 796.
        EXPECT_LE(got[i].endMs, ms);
        EXPECT_GT(got[i].endMs, ms - 1024 / 90.0);
        EXPECT_EQ(got[i].bitmap.x, cues[i].x);
        EXPECT_EQ(got[i].bitmap.y, cues[i].y);
        EXPECT_EQ(got[i].bitmap.w, cues[i].width);
        EXPECT_EQ(got[i].bitmap.h, cues[i].height);
        // The guessed palette decodes as opaque near-white (254 per channel), hence the floor of
        // 250 per colour byte.
        EXPECT_EQ(got[i].colour >> 24, 0xFFu) << "opaque";
        for (int shift : {16, 8, 0})
            EXPECT_GE((got[i].colour >> shift) & 0xFF, 250u) << std::hex << got[i].colour;
    }
    // The rectangle keeps clear of the bar codes.
    for (int q = 0; q < 4; ++q) {
        int x, y, w, h;
        // In 720x576 the bottom codes end at about row 490 (30% of the 288-row quadrant above the
        // bottom edge), above the cue at row 512.
        CodeRect(q, 720, 576, x, y, w, h);
        EXPECT_LE(y + h, cues[0].y);
    }
}

// ---------------------------------------------------------------------------
// Subtitle text files
// ---------------------------------------------------------------------------

struct AssCase {
    TextEncoding encoding;
    const char* bom;
    // The length of the mark is stored separately because the UTF-32LE mark contains zero bytes,
    // which would cut a C string short.
    size_t bomSize;
    const char* iconvName;  // how the bytes after the mark decode
    // Null for the UTF-8 cases: libass then reads the bytes without recoding them.
    const char* codePage;   // what a reader picks from the mark, null for none
};

const AssCase kAssCases[] = {
    {TextEncoding::Utf8, "", 0, "UTF-8", nullptr},
    {TextEncoding::Utf8Bom, "\xEF\xBB\xBF", 3, "UTF-8", nullptr},
    {TextEncoding::Utf16LE, "\xFF\xFE", 2, "UTF-16LE", "UTF-16LE"},
    {TextEncoding::Utf16BE, "\xFE\xFF", 2, "UTF-16BE", "UTF-16BE"},
    {TextEncoding::Utf32LE, "\xFF\xFE\x00\x00", 4, "UTF-32LE", "UTF-32LE"},
    {TextEncoding::Utf32BE, "\x00\x00\xFE\xFF", 4, "UTF-32BE", "UTF-32BE"},
};

class AssFixture : public ::testing::TestWithParam<AssCase> {};

// The mark, the text behind it, and libass reading the file with the code
// page its mark names.
TEST_P(AssFixture, StartsWithItsMarkAndReadsAsTheScript) {
    const AssCase& c = GetParam();
    const std::string bytes = ReadFile(AssScript(c.encoding));
    // The file must hold more than the mark alone.
    ASSERT_GT(bytes.size(), c.bomSize);
    EXPECT_EQ(bytes.substr(0, c.bomSize), std::string(c.bom, c.bomSize));
    if (c.encoding == TextEncoding::Utf8) {
        // Only the UTF-8 file without a mark must start directly with the 13 characters of the
        // section header.
        EXPECT_EQ(bytes.substr(0, 13), "[Script Info]");
    }
    // The bytes after the mark, decoded from their own encoding, must equal the UTF-8 script
    // exactly.
    EXPECT_EQ(Iconv(bytes.substr(c.bomSize), c.iconvName), AssScriptText());

    ASS_Library* lib = ass_library_init();
    ASSERT_NE(lib, nullptr);
    const std::string path = AssScript(c.encoding);
    // The path comes from the cache, the same file as the one checked above. ass_read_file takes
    // non-const char pointers, hence the casts.
    ASS_Track* track =
        ass_read_file(lib, const_cast<char*>(path.c_str()), const_cast<char*>(c.codePage));
    ASSERT_NE(track, nullptr);
    const std::vector<TextCue>& cues = AssCues();
    ASSERT_EQ(track->n_events, int(cues.size()));
    for (int i = 0; i < track->n_events; ++i) {
        // libass keeps times in milliseconds: 0.5 s gives Start 500, and [0.5, 1.5) gives Duration
        // 1000.
        EXPECT_EQ(track->events[i].Start, std::llround(cues[size_t(i)].start * 1000));
        EXPECT_EQ(track->events[i].Duration,
                  std::llround((cues[size_t(i)].end - cues[size_t(i)].start) * 1000));
        EXPECT_STREQ(track->events[i].Text, cues[size_t(i)].text.c_str());
    }
    ASSERT_GE(track->n_styles, 1);
    // The script's style is taken as the last one, so any style placed before it does not affect
    // the check.
    const ASS_Style& style = track->styles[track->n_styles - 1];
    EXPECT_STREQ(style.Name, "Default");
    EXPECT_EQ(style.FontSize, 48);
    // Read as bytes R FF, G 00, B FF, then 00. In libass the last byte is transparency, where 0
    // means opaque.
    EXPECT_EQ(style.PrimaryColour, 0xFF00FF00u) << "libass keeps RGBA: magenta, opaque";
    // The track is freed before the library it was read with.
    ass_free_track(track);
    ass_library_done(lib);
}

INSTANTIATE_TEST_SUITE_P(Encodings, AssFixture, ::testing::ValuesIn(kAssCases),
                         [](const auto& info) {
                             switch (info.param.encoding) {
                             case TextEncoding::Utf8:
                                 return std::string("Utf8");
                             case TextEncoding::Utf8Bom:
                                 return std::string("Utf8Bom");
                             case TextEncoding::Utf16LE:
                                 return std::string("Utf16LE");
                             case TextEncoding::Utf16BE:
                                 return std::string("Utf16BE");
                             case TextEncoding::Utf32LE:
                                 return std::string("Utf32LE");
                             case TextEncoding::Utf32BE:
                                 return std::string("Utf32BE");
                             }
                             // Reached only for a value outside the enum; it keeps every path of
                             // the lambda returning a name.
                             return std::string("Unknown");
                         });

TEST(Cp1251Fixture, IsWindows1251AndDecodesWithItsCodePage) {
    const std::string path = SrtCp1251();
    const std::string bytes = ReadFile(path);
    // "Привет" in CP1251, and no UTF-8 lead bytes of Cyrillic (0xD0/0xD1 followed by 0x80..0xBF).
    EXPECT_NE(bytes.find("\xCF\xF0\xE8\xE2\xE5\xF2"), std::string::npos);
    EXPECT_EQ(bytes.find("\xD0\x9F"), std::string::npos);
    // Decoded as CP1251, the file must contain each cue's UTF-8 text.
    const std::string utf8 = Iconv(bytes, "CP1251");
    for (const TextCue& c : Cp1251Cues()) EXPECT_NE(utf8.find(c.text), std::string::npos) << c.text;

    // FFmpeg's text decoders refuse it without a code page...
    int failures = 0;
    // Without a code page, every cue's packet is refused and none yields a subtitle. failures
    // equal to the cue count shows one packet per cue.
    EXPECT_TRUE(DecodeCues(path, 0, nullptr, &failures).empty());
    EXPECT_EQ(failures, int(Cp1251Cues().size()));

    // ...and recode it with one.
    AVDictionary* opts = nullptr;
    // sub_charenc makes the decoder recode each packet from CP1251 to UTF-8 before decoding it.
    av_dict_set(&opts, "sub_charenc", "CP1251", 0);
    const std::vector<DecodedCue> got = DecodeCues(path, 0, opts);
    // DecodeCues worked on its own copy of the options, so they can be freed here.
    av_dict_free(&opts);
    const std::vector<TextCue>& cues = Cp1251Cues();
    ASSERT_EQ(got.size(), cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        // The file starts at 0, so packet times equal the cue times directly.
        EXPECT_NEAR(got[i].time, cues[i].start, 1e-3);
        EXPECT_NEAR(got[i].duration, cues[i].end - cues[i].start, 1e-3);
        EXPECT_EQ(got[i].text, cues[i].text);
    }
}

}  // namespace
