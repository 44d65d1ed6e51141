// DVB subtitles: encoded from the DVD subpicture fixture (a shown packet and
// a clearing packet per cue, the second timed at the cue's end) and copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "EncodeSupport.h"
#include "Fixtures.h"
#include "ProbeSupport.h"

namespace {

using enctest::Convert;
using enctest::OutPath;

// What one subtitle packet of the file decodes to.
struct ShownCue {
    int64_t pts = 0;  // the packet's, stream time base
    unsigned rects = 0;
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0;  // ARGB of the rectangle's middle pixel
};

std::vector<ShownCue> DecodeCues(const std::string& path) {
    fixtures::BareDecoder dec(path, AVMEDIA_TYPE_SUBTITLE);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    std::vector<ShownCue> cues;
    while (av_read_frame(dec.Input(), pkt) >= 0) {
        if (pkt->stream_index == dec.StreamIndex()) {
            AVSubtitle sub{};
            int got = 0;
            ShownCue c;
            c.pts = pkt->pts;
            if (avcodec_decode_subtitle2(dec.Codec(), &sub, &got, pkt) >= 0 && got) {
                c.rects = sub.num_rects;
                if (sub.num_rects && sub.rects[0]->type == SUBTITLE_BITMAP) {
                    const AVSubtitleRect* r = sub.rects[0];
                    c.x = r->x;
                    c.y = r->y;
                    c.w = r->w;
                    c.h = r->h;
                    const uint8_t index = r->data[0][(r->h / 2) * r->linesize[0] + r->w / 2];
                    c.colour = reinterpret_cast<const uint32_t*>(r->data[1])[index];
                }
                avsubtitle_free(&sub);
            }
            cues.push_back(c);
        }
        av_packet_unref(pkt);
    }
    return cues;
}

std::string EncodeDvb(const std::string& extension) {
    const std::string out = OutPath("dvbsub." + extension);
    const enctest::Run r =
        Convert({"-i", fixtures::Mpeg2DvdSub(), "-map", "0:s", "-c:s", "dvbsub", out});
    if (r.result.eOutcome != CONVERT_DONE)
        throw std::runtime_error(std::string("dvbsub: ") + r.result.szReason);
    return out;
}

struct DvbCase {
    const char* name;
    const char* extension;
    bool copied;       // encoded into Matroska first, then copied into this file
    int64_t firstPts;  // the first cue's packet: 0.5 s (MPEG-TS adds its muxer's 1.4 s)
};

class DvbSubtitle : public ::testing::TestWithParam<DvbCase> {};

TEST_P(DvbSubtitle, EachCueIsShownThenClearedAtItsEnd) {
    const DvbCase& dc = GetParam();
    std::string out;
    if (dc.copied) {
        out = OutPath(std::string("dvbsub-copy.") + dc.extension);
        const enctest::Run r =
            Convert({"-i", EncodeDvb("mkv"), "-map", "0:s", "-c:s", "copy", out});
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    } else {
        out = EncodeDvb(dc.extension);
    }
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    const convprobe::StreamProbe* s = p.Of(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->codec, AV_CODEC_ID_DVB_SUBTITLE);
    ASSERT_EQ(s->pts.size(), 4u);
    const double tb = av_q2d(s->timeBase);
    // The fixture's cues start 1.5 s apart and show for 989 and 796 ms (the
    // subpicture's own quantised display times); the clearing packet comes
    // exactly that much later, in any time base.
    EXPECT_NEAR((s->pts[2] - s->pts[0]) * tb, 1.5, 0.002);
    EXPECT_EQ(s->pts[1] - s->pts[0], av_rescale_q(989, AVRational{1, 1000}, s->timeBase));
    EXPECT_EQ(s->pts[3] - s->pts[2], av_rescale_q(796, AVRational{1, 1000}, s->timeBase));
    EXPECT_EQ(s->pts[0], dc.firstPts);
    const std::vector<ShownCue> cues = DecodeCues(out);
    ASSERT_EQ(cues.size(), 4u);
    for (size_t i = 0; i < cues.size(); i++) {
        SCOPED_TRACE(i);
        if (i % 2) {
            EXPECT_EQ(cues[i].rects, 0u);
            continue;
        }
        ASSERT_EQ(cues[i].rects, 1u);
        const fixtures::BitmapCue& want = fixtures::DvdSubCues()[i / 2];
        EXPECT_EQ(cues[i].x, want.x);
        EXPECT_EQ(cues[i].y, want.y);
        EXPECT_EQ(cues[i].w, want.width);
        EXPECT_EQ(cues[i].h, want.height);
        EXPECT_EQ(cues[i].colour >> 24, 0xffu);  // opaque
        EXPECT_GE(cues[i].colour & 0xff, 0xf0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, DvbSubtitle,
                         ::testing::Values(DvbCase{"mkv", "mkv", false, 500},
                                           DvbCase{"ts", "ts", false, 171000},
                                           DvbCase{"copy", "ts", true, 171000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
