// The coding parts on their own: the video sync decision, the saturating
// volume, the 64-bit work-buffer size, option parsers, format choice and
// the filter graph's shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
}

#include "LibavOwners.h"
#include "encode/AudioEncoder.h"
#include "encode/AudioVolume.h"
#include "encode/FormatChoice.h"
#include "encode/PassLog.h"
#include "encode/VideoSync.h"
#include "filter/VideoGraph.h"
#include "transcode/EncodeOptions.h"

namespace {

using namespace qbconv;

// With next tick 0 and duration 0 the sync value is vdelta itself, so each row pins one decision.
// Constant sync gives 3 frames for 2.6, 1 for 1.1 and for -1.0, and none for -1.2, and never moves
// the clock. Variable sync moves the clock to the rounded delta for 2.6 and 0.7 but not for 0.5,
// and gives no frame at -0.6.
TEST(VideoSyncDecision, ConstantAndVariableRates) {
    struct Case {
        int method;
        double vdelta;
        int64_t frames;
        bool clockSet;
    } cases[] = {
        {kSyncConstant, 2.6, 3, false},  {kSyncConstant, 1.1, 1, false},
        {kSyncConstant, -1.2, 0, false}, {kSyncConstant, -1.0, 1, false},
        {kSyncVariable, 2.6, 1, true},   {kSyncVariable, -0.6, 0, false},
        {kSyncVariable, 0.7, 1, true},   {kSyncVariable, 0.5, 1, false},
    };
    for (const Case& c : cases) {
        // next tick 0, duration 0: vdelta = sync.
        const SyncDecision d = DecideVideoFrames(c.method, c.vdelta, 0, 0.0);
        EXPECT_EQ(d.frames, c.frames) << c.method << " " << c.vdelta;
        // std::llrint rounds to the nearest integer, so the expected tick is 3 for 2.6 and 1 for
        // 0.7.
        EXPECT_EQ(d.next_output_tick, c.clockSet ? std::llrint(c.vdelta) : 0)
            << c.method << " " << c.vdelta;
    }
    // Passthrough is checked only for its tick: sync 41.6 with next tick 7 and duration 1.0 must
    // give 42.
    EXPECT_EQ(DecideVideoFrames(kSyncPassthrough, 41.6, 7, 1.0).next_output_tick, 42);
    // -1 leaves the choice to the muxer flags: no flags gives constant, AVFMT_VARIABLE_FPS gives
    // variable, and adding AVFMT_NOTIMESTAMPS gives passthrough. An explicit 2 is taken as
    // variable whatever the flags.
    EXPECT_EQ(ResolveVideoSync(-1, 0), kSyncConstant);
    EXPECT_EQ(ResolveVideoSync(-1, AVFMT_VARIABLE_FPS), kSyncVariable);
    EXPECT_EQ(ResolveVideoSync(-1, AVFMT_VARIABLE_FPS | AVFMT_NOTIMESTAMPS), kSyncPassthrough);
    EXPECT_EQ(ResolveVideoSync(2, 0), kSyncVariable);
}

// Builds a stereo 48 kHz frame with the default two-channel layout. Planar formats get one buffer
// per channel in extended_data, packed ones a single interleaved buffer. A failed allocation is
// only recorded as a test failure, and the frame is returned anyway.
qbav::FramePtr AudioFrame(AVSampleFormat fmt, int samples) {
    qbav::FramePtr f(av_frame_alloc());
    f->format = fmt;
    av_channel_layout_default(&f->ch_layout, 2);
    f->nb_samples = samples;
    f->sample_rate = 48000;
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

TEST(Volume, SaturatesEveryIntegerFormat) {
    auto s16 = AudioFrame(AV_SAMPLE_FMT_S16P, 3);
    for (int c = 0; c < 2; c++) {
        auto* p = reinterpret_cast<int16_t*>(s16->extended_data[c]);
        p[0] = 20000;
        p[1] = -20000;
        p[2] = 100;
    }
    // 512 doubles each sample, as 100 becoming 200 shows. So 20000 and -20000 would reach ±40000
    // and must stop at the int16_t limits instead of wrapping.
    ApplyVolume(s16.get(), 512);
    for (int c = 0; c < 2; c++) {
        auto* p = reinterpret_cast<int16_t*>(s16->extended_data[c]);
        EXPECT_EQ(p[0], 32767);
        EXPECT_EQ(p[1], -32768);
        EXPECT_EQ(p[2], 200);
    }
    // S32 is packed, so the one sample of each of the two channels sits in plane 0 as q[0] and
    // q[1]. 1024 multiplies by four, far past the int32_t range.
    auto s32 = AudioFrame(AV_SAMPLE_FMT_S32, 1);
    auto* q = reinterpret_cast<int32_t*>(s32->extended_data[0]);
    q[0] = 2000000000;
    q[1] = -2000000000;
    ApplyVolume(s32.get(), 1024);
    EXPECT_EQ(q[0], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(q[1], std::numeric_limits<int32_t>::min());
    auto u8 = AudioFrame(AV_SAMPLE_FMT_U8, 1);
    u8->extended_data[0][0] = 250;
    u8->extended_data[0][1] = 5;
    // U8 is offset by 128, so 250 and 5 lie on either side of silence. Tripling (768) pushes them
    // past 255 and below 0, where they must stop.
    ApplyVolume(u8.get(), 768);
    EXPECT_EQ(u8->extended_data[0][0], 255);
    EXPECT_EQ(u8->extended_data[0][1], 0);
    // Float planar is accepted; 64-bit integer samples are not.
    EXPECT_TRUE(VolumeSupported(AV_SAMPLE_FMT_FLTP));
    EXPECT_FALSE(VolumeSupported(AV_SAMPLE_FMT_S64));
}

// Traced: 1152*48000+44100 = 55340100, divided by 44100 is 1254, times 2 plus 10000 is 12508,
// times 4 bytes is 50032.
TEST(AudioWorkSize, IsComputedIn64BitsAndBounded) {
    // 1152 samples 44.1 → 48 kHz stereo s16: ((1152*48000+44100)/44100*2+10000)*2*2.
    EXPECT_EQ(AudioWorkBytes(1152, 44100, 48000, 1152, 2, 2),
              ((1152LL * 48000 + 44100) / 44100 * 2 + 10000) * 4);
    // The same formula would give (2*2+10000)*4 = 40016 here, but the result is 20000*4, so the
    // fourth argument takes over.
    EXPECT_EQ(AudioWorkBytes(1, 48000, 48000, 20000, 4, 1), 20000 * 4);
    // 100 M samples up to 192 kHz, 8 channels of double: far above 2^31.
    EXPECT_LT(AudioWorkBytes(100000000, 8000, 192000, 0, 8, 8), 0);
    EXPECT_LT(AudioWorkBytes(int64_t{1} << 40, 48000, 48000, 0, 2, 2), 0);
    // A zero input rate is refused with a negative size too.
    EXPECT_LT(AudioWorkBytes(10, 0, 48000, 0, 2, 2), 0);
}

// Aspect accepts num:den or a decimal and rejects zero or non-numeric text. A matrix needs 64
// values, and the three-value text fails with 2 in bad.
TEST(EncodeOptionParsers, AspectMatrixAndOverrides) {
    double a = 0;
    EXPECT_TRUE(ParseAspect("16:9", &a));
    EXPECT_DOUBLE_EQ(a, 16.0 / 9.0);
    EXPECT_TRUE(ParseAspect("1.5", &a));
    EXPECT_DOUBLE_EQ(a, 1.5);
    EXPECT_FALSE(ParseAspect("0:9", &a));
    EXPECT_FALSE(ParseAspect("x", &a));
    EXPECT_FALSE(ParseAspect("0", &a));
    uint16_t m[64];
    std::string text;
    // Builds 8,9,...,71, so the first and last parsed entries are 8 and 71.
    for (int i = 0; i < 64; i++) text += (i ? "," : "") + std::to_string(i + 8);
    int bad = -1;
    EXPECT_TRUE(ParseMatrix(text, m, &bad));
    EXPECT_EQ(m[0], 8);
    EXPECT_EQ(m[63], 71);
    EXPECT_FALSE(ParseMatrix("1,2,3", m, &bad));
    EXPECT_EQ(bad, 2);
    // rc_override groups are start,end,q split by '/'. A positive q becomes qscale with factor 1;
    // a negative q gives qscale 0 and factor -q/100, so -50 is 0.5. Two fields alone are refused.
    std::vector<RcOverrideGroup> g;
    EXPECT_TRUE(ParseRcOverride("0,10,2/11,20,-50", &g));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].qscale, 2);
    EXPECT_FLOAT_EQ(g[0].quality_factor, 1.0f);
    EXPECT_EQ(g[1].qscale, 0);
    EXPECT_FLOAT_EQ(g[1].quality_factor, 0.5f);
    g.clear();
    EXPECT_FALSE(ParseRcOverride("0,10", &g));
}

// An empty prefix falls back to the program's own name; the stream number follows a dash.
TEST(PassLog, NamesFromThePrefixOrTheProgramsDefault) {
    EXPECT_EQ(qbconv::PassLogName("", 2), "qbconvert2pass-2.log");
    EXPECT_EQ(qbconv::PassLogName("/tmp/run", 0), "/tmp/run-0.log");
}

TEST(FormatChoice, NearestRateAndMjpegByStrictness) {
    const AVCodec* mp2 = avcodec_find_encoder(AV_CODEC_ID_MP2);
    ASSERT_NE(mp2, nullptr);
    qbav::CodecContextPtr ctx(avcodec_alloc_context3(mp2));
    ctx->sample_rate = 47000;
    // MP2 does not offer 47000 Hz, so the nearest supported rate, 48000, replaces it.
    ChooseEncoderSampleRate(ctx.get(), mp2);
    EXPECT_EQ(ctx->sample_rate, 48000);

    const AVCodec* mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    ASSERT_NE(mjpeg, nullptr);
    // Each strictness gets a fresh context, so the earlier choice cannot leak into the next.
    for (int strict : {FF_COMPLIANCE_NORMAL, FF_COMPLIANCE_UNOFFICIAL}) {
        ctx.reset(avcodec_alloc_context3(mjpeg));
        ctx->pix_fmt = AV_PIX_FMT_YUV444P;
        ctx->strict_std_compliance = strict;
        ChooseEncoderPixelFormat(ctx.get(), mjpeg);
        // The encoder's own list has 4:4:4; the lax list has none.
        if (strict == FF_COMPLIANCE_UNOFFICIAL)
            EXPECT_TRUE(ctx->pix_fmt == AV_PIX_FMT_YUVJ420P ||
                        ctx->pix_fmt == AV_PIX_FMT_YUVJ422P || ctx->pix_fmt == AV_PIX_FMT_YUV420P ||
                        ctx->pix_fmt == AV_PIX_FMT_YUV422P)
                << ctx->pix_fmt;
        else
            EXPECT_EQ(ctx->pix_fmt, AV_PIX_FMT_YUV444P);
    }
}

TEST(VideoGraphShape, ScalesOnlyWhenSizesDifferAndRebuildsOnChange) {
    VideoGraph g;
    VideoGraphInput in{1280, 720, AV_PIX_FMT_YUV420P, {1, 1}};
    VideoGraphSettings s;
    s.width = 640;
    s.height = 480;
    s.pix_fmt = AV_PIX_FMT_YUV420P;
    ASSERT_EQ(g.Configure(in, s), 0);
    EXPECT_EQ(g.OutputWidth(), 640);
    EXPECT_EQ(g.OutputHeight(), 480);
    // Reconfiguring with a crop chain replaces the first graph, and the crop sets the 320 output
    // width.
    s.chain = "crop=320:240";
    ASSERT_EQ(g.Configure(in, s), 0);
    EXPECT_EQ(g.OutputWidth(), 320);
    // The frame is checked against the configured input. The matching 1280x720 YUV420P frame needs
    // no rebuild; a width or format change does. An unknown filter name makes Configure fail.
    qbav::FramePtr f(av_frame_alloc());
    f->width = 1280;
    f->height = 720;
    f->format = AV_PIX_FMT_YUV420P;
    EXPECT_FALSE(g.NeedsRebuild(f.get()));
    f->width = 720;
    EXPECT_TRUE(g.NeedsRebuild(f.get()));
    f->width = 1280;
    f->format = AV_PIX_FMT_YUV422P;
    EXPECT_TRUE(g.NeedsRebuild(f.get()));
    s.chain = "nosuchfilter";
    EXPECT_LT(g.Configure(in, s), 0);
}

TEST(VideoGraphCommands, ReachTheNamedFilterOnly) {
    VideoGraph g;
    std::string reply;
    // Commands need a configured graph and reach only filters in it. An unknown command or an
    // absent filter also gives ENOSYS, while target "all" and a command queued at 1.0 s succeed.
    EXPECT_EQ(g.SendCommand("hue", "s", "0", false, &reply), AVERROR(ENOSYS));  // no graph yet
    VideoGraphInput in{64, 48, AV_PIX_FMT_YUV420P, {1, 1}};
    VideoGraphSettings s;
    s.width = 64;
    s.height = 48;
    s.pix_fmt = AV_PIX_FMT_YUV420P;
    s.chain = "hue";
    ASSERT_EQ(g.Configure(in, s), 0);
    EXPECT_EQ(g.SendCommand("hue", "s", "0", false, &reply), 0);
    EXPECT_EQ(g.SendCommand("all", "s", "1", true, &reply), 0);
    EXPECT_EQ(g.SendCommand("hue", "nosuchcommand", "1", false, &reply), AVERROR(ENOSYS));
    EXPECT_EQ(g.SendCommand("crop", "w", "8", false, &reply), AVERROR(ENOSYS));  // not in the graph
    EXPECT_GE(g.QueueCommand("hue", "s", "0.5", false, 1.0), 0);
}

}  // namespace
