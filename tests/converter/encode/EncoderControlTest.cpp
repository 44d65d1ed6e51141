// What the encoder is told, read back from the encoded stream: -sameq and
// -rc_override through the quantisers the decoder reports, the quantiser
// matrices from the MPEG-2 sequence header, -top from the decoded field order.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/video_enc_params.h>
}

#include "EncodeSupport.h"
#include "Fixtures.h"
#include "ProbeSupport.h"

namespace {

using enctest::Convert;
using enctest::OutPath;

// One decoded picture as DecodePictures reads it back: timestamp, picture type letter, mean
// quantiser and field flags.
struct CodedPicture {
    int64_t pts = 0;
    char type = '?';
    double qscale = 0;  // mean over the macroblocks; 0 when not reported
    bool interlaced = false, topFirst = false;
};

// Every picture of the file's video stream in presentation order, decoded with
// the decoder's quantiser export on.
std::vector<CodedPicture> DecodePictures(const std::string& path) {
    // The raw context is handed to an owner right after opening, so later throws still close it.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    qbav::InputFormatPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0)
        throw std::runtime_error("cannot probe " + path);
    const AVCodec* codec = nullptr;
    // Also returns the decoder for the chosen stream in codec.
    const int index = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0) throw std::runtime_error("no video in " + path);
    qbav::CodecContextPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), ic->streams[index]->codecpar);
    // Without this flag the decoder attaches no encoding parameters, and qscale stays 0.
    dec->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open the decoder of " + path);
    qbav::PacketPtr pkt(av_packet_alloc());
    qbav::FramePtr frame(av_frame_alloc());
    std::vector<CodedPicture> pictures;
    // Drains every frame the decoder has ready. It is called after each packet and once more after
    // the flush.
    auto receive = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            CodedPicture p;
            // best_effort_timestamp is the key for the presentation-order sort below.
            p.pts = frame->best_effort_timestamp;
            p.type = av_get_picture_type_char(frame->pict_type);
            p.interlaced = frame->interlaced_frame;
            p.topFirst = frame->top_field_first;
            if (const AVFrameSideData* sd =
                    av_frame_get_side_data(frame.get(), AV_FRAME_DATA_VIDEO_ENC_PARAMS)) {
                auto* par = reinterpret_cast<AVVideoEncParams*>(sd->data);
                double sum = 0;
                // Each block's quantiser is the frame's base qp plus its delta. For example, qp 8
                // with deltas 0 and 2 averages 9 and is reported as qscale 4.5.
                for (unsigned i = 0; i < par->nb_blocks; i++)
                    sum += par->qp + av_video_enc_params_block(par, i)->delta_qp;
                // MPEG-style quantisers are reported in half steps.
                if (par->nb_blocks) p.qscale = sum / par->nb_blocks / 2.0;
            }
            pictures.push_back(p);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        // Packets of other streams are skipped, and a refused packet gets no receive call.
        if (pkt->stream_index == index && avcodec_send_packet(dec.get(), pkt.get()) >= 0) receive();
        av_packet_unref(pkt.get());
    }
    // A null packet flushes the decoder, so pictures held back for reordering still come out.
    avcodec_send_packet(dec.get(), nullptr);
    receive();
    // With B-frames, decode order differs from presentation order. stable_sort keeps decode order
    // among equal timestamps.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const CodedPicture& a, const CodedPicture& b) { return a.pts < b.pts; });
    return pictures;
}

std::string SmallSource() { return enctest::SmallH264Aac(); }

// The small source re-encoded to MPEG-4 (unless `rate` names another codec)
// in Matroska.
std::string Mpeg4Source(const std::string& name, const std::vector<std::string>& rate) {
    // The rate options follow -c:v mpeg4, so a -c:v among them comes later on the command line.
    const std::string out = OutPath("control-src-" + name + ".mkv");
    std::vector<std::string> words{"-i", SmallSource(), "-an", "-frames:v", "50", "-c:v", "mpeg4"};
    words.insert(words.end(), rate.begin(), rate.end());
    words.push_back(out);
    const enctest::Run r = Convert(words);
    if (r.result.eOutcome != CONVERT_DONE)
        throw std::runtime_error(std::string("source: ") + r.result.szReason);
    return out;
}

struct QualityCase {
    const char* name;
    std::vector<std::string> source;  // rate options of the source
    std::vector<std::string> output;  // quality options of the output
    double fixed;                     // every output picture at this qscale; 0: the source's own
};

class EncoderQuality : public ::testing::TestWithParam<QualityCase> {};

// Re-encodes the source with -sameq (or a fixed -q:v) and compares each picture's mean quantiser
// with the source's or the fixed one, both sides in presentation order.
TEST_P(EncoderQuality, EachPictureGetsTheAskedQuantiser) {
    const QualityCase& qc = GetParam();
    const std::string src = Mpeg4Source(qc.name, qc.source);
    const std::string out = OutPath(std::string("control-q-") + qc.name + ".mkv");
    std::vector<std::string> words{"-i", src, "-c:v", "mpeg4"};
    words.insert(words.end(), qc.output.begin(), qc.output.end());
    words.push_back(out);
    const enctest::Run r = Convert(words);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const std::vector<CodedPicture> in = DecodePictures(src), got = DecodePictures(out);
    ASSERT_EQ(in.size(), 50u);
    ASSERT_EQ(got.size(), in.size());
    // Counts pictures per distinct source quantiser, to show below that the source really varies.
    std::map<double, int> sourceSteps;
    double known = 0;
    for (size_t i = 0; i < got.size(); i++) {
        // MPEG-2's last picture, flushed at the end, comes without its
        // quantisers: it takes the one before it.
        if (in[i].qscale > 0) known = in[i].qscale;
        // If the first picture reported no quantiser, known would still be 0 and the comparison
        // would mean nothing, so the test stops here.
        ASSERT_GT(known, 0) << i;
        sourceSteps[known]++;
        EXPECT_DOUBLE_EQ(got[i].qscale, qc.fixed ? qc.fixed : known) << "picture " << i;
    }
    // A rate-controlled source varies its quantiser, so following it is no accident.
    if (qc.source.front() == "-b:v") {
        EXPECT_GE(sourceSteps.size(), 3u);
    }
}

// sameqmpeg2 decodes an MPEG-2 source but still encodes MPEG-4. fixedq expects 6 on every picture,
// whatever the source's rate control chose.
INSTANTIATE_TEST_SUITE_P(
    Sources, EncoderQuality,
    ::testing::Values(QualityCase{"sameq4", {"-q:v", "4"}, {"-sameq"}, 0},
                      QualityCase{"sameq13", {"-q:v", "13"}, {"-same_quant"}, 0},
                      QualityCase{"sameqrate", {"-b:v", "150000"}, {"-sameq"}, 0},
                      QualityCase{"sameqdeinterlace", {"-q:v", "5"}, {"-sameq", "-deinterlace"}, 0},
                      QualityCase{"sameqmpeg2", {"-c:v", "mpeg2video", "-q:v", "7"}, {"-sameq"}, 0},
                      QualityCase{"fixedq", {"-b:v", "150000"}, {"-q:v", "6"}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// An inclusive range of pictures and the way the override should move their quantiser.
struct OverrideRange {
    size_t first, last;  // pictures, coding order (no B-frames here)
    int direction;       // +1 coarser than without the override, -1 finer
};

struct OverrideCase {
    const char* name;
    const char* text;
    std::vector<OverrideRange> ranges;
};

class RateOverride : public ::testing::TestWithParam<OverrideCase> {};

// Under one-pass rate control: the overridden pictures move away from what
// the plain run gave them, the pictures before the first range stay as they
// were. A negative q scales the pictures' bits by -q/100; a positive q is
// taken by libavcodec's rate control in lambda units, so 2 asks for a very
// fine quantiser.
TEST_P(RateOverride, MovesTheQuantiserOfThoseFrames) {
    const OverrideCase& oc = GetParam();
    // Both files are encoded at the same 150000 bit/s; only the override differs.
    const std::string plain = Mpeg4Source("rc-plain", {"-b:v", "150000"});
    const std::string forced =
        Mpeg4Source(std::string("rc-") + oc.name, {"-b:v", "150000", "-rc_override", oc.text});
    const std::vector<CodedPicture> a = DecodePictures(plain), b = DecodePictures(forced);
    ASSERT_EQ(a.size(), 50u);
    ASSERT_EQ(b.size(), 50u);
    // Pictures before the first overridden one must be coded exactly as in the plain run.
    for (size_t i = 0; i < oc.ranges.front().first; i++)
        EXPECT_DOUBLE_EQ(b[i].qscale, a[i].qscale) << i;
    const convprobe::Probe probeA = convprobe::ProbeFile(plain),
                           probeB = convprobe::ProbeFile(forced);
    const convprobe::StreamProbe* pa = probeA.Of(AVMEDIA_TYPE_VIDEO);
    const convprobe::StreamProbe* pb = probeB.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(pa && pb);
    // Packet sizes are in file order. With no B-frames this is also picture order, so sizes[i]
    // belongs to picture i.
    ASSERT_EQ(pb->sizes.size(), 50u);
    for (const OverrideRange& r : oc.ranges) {
        double qa = 0, qb = 0;
        int64_t bytesA = 0, bytesB = 0;
        for (size_t i = r.first; i <= r.last; i++) {
            qa += a[i].qscale;
            qb += b[i].qscale;
            bytesA += pa->sizes.at(i);
            bytesB += pb->sizes.at(i);
        }
        // For range 20..29, n is 10, so the mean quantiser must move more than 2 steps the asked
        // way, for example from 5 to above 7 for direction +1.
        const double n = static_cast<double>(r.last - r.first + 1);
        EXPECT_GT(r.direction * (qb - qa) / n, 2.0) << r.first << ".." << r.last;
        // A coarser quantiser must also cost fewer bytes over the range, and a finer one more.
        EXPECT_GT(r.direction * (bytesA - bytesB), 0) << r.first << ".." << r.last;
    }
}

// By the -q/100 rule, -25 gives factor 0.25 (fewer bits) and -300 gives factor 3 (more bits).
// twogroups checks both kinds in one run, with 5..9 ahead of 20..29.
INSTANTIATE_TEST_SUITE_P(
    Overrides, RateOverride,
    ::testing::Values(OverrideCase{"fewerbits", "20,29,-25", {{20, 29, +1}}},
                      OverrideCase{"morebits", "20,29,-300", {{20, 29, -1}}},
                      OverrideCase{"qscale", "20,29,2", {{20, 29, -1}}},
                      OverrideCase{"twogroups", "5,9,-30/20,29,2", {{5, 9, +1}, {20, 29, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    std::vector<std::string> codec;
};

class FrameLimit : public ::testing::TestWithParam<LimitCase> {};

// -frames:v counts pictures given to the encoder, also for encoders that hand
// their packets out later (MPEG-2's reordering delay, x264's look-ahead).
TEST_P(FrameLimit, WritesExactlyThatManyPictures) {
    const LimitCase& lc = GetParam();
    const std::string out = OutPath(std::string("limit-") + lc.name + ".mkv");
    std::vector<std::string> words{"-i", SmallSource(), "-frames:v", "12"};
    words.insert(words.end(), lc.codec.begin(), lc.codec.end());
    words.push_back(out);
    const enctest::Run r = Convert(words);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const convprobe::Probe p = convprobe::ProbeFile(out);
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->packets, 12);
    std::vector<int> indices;
    for (const fixtures::DecodedVideoFrame& f : fixtures::DecodeVideo(out))
        indices.push_back(f.index);
    std::vector<int> want(12);
    for (int i = 0; i < 12; i++) want[i] = i;
    EXPECT_EQ(indices, want);
    // The whole output stops with the limit: audio ends near the 12th picture.
    const convprobe::StreamProbe* a = p.Of(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(a, nullptr);
    // 12 pictures at the source's 25 fps last 0.48 s. Audio under 1 s of the 2 s source shows it
    // was cut too.
    EXPECT_LT(a->duration, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Encoders, FrameLimit,
                         ::testing::Values(LimitCase{"mpeg4", {"-c:v", "mpeg4"}},
                                           LimitCase{"mpeg2", {"-c:v", "mpeg2video"}},
                                           LimitCase{"x264",
                                                     {"-c:v", "libx264", "-preset", "veryfast"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The quantiser matrices of an MPEG-2 sequence header, in natural order
// (empty when the header does not load one).
struct SequenceMatrices {
    // Set once the start code is located and the fields before the matrix flags can be read.
    bool found = false;
    std::vector<int> intra, inter;
};

// Entry k is the natural-order position of the k-th value as the header sends it; the reading loop
// uses it to undo the scan.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

SequenceMatrices ReadSequenceMatrices(const std::vector<uint8_t>& data) {
    SequenceMatrices m;
    size_t at = 0;
    // Scans byte by byte for the four-byte start code of the sequence header.
    while (at + 4 <= data.size() &&
           !(data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] == 0xB3))
        at++;
    // With no start code, found stays false and the caller's assertion fails.
    if (at + 4 > data.size()) return m;
    // Bit position of the first field after the start code.
    size_t bit = (at + 4) * 8;
    // Reads n bits, most significant first, advancing bit. Running past the data throws instead of
    // reading beyond it.
    auto read = [&](int n) {
        int v = 0;
        for (int i = 0; i < n; i++, bit++) {
            if (bit / 8 >= data.size()) throw std::runtime_error("short sequence header");
            v = (v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    };
    // 62 bits in all, read only to skip them; the next bit is the intra matrix flag.
    read(12 + 12 + 4 + 4 + 18 + 1 + 10 + 1);  // sizes, aspect, rate, bit rate, VBV, constrained
    m.found = true;
    // Intra comes first. Each matrix is a one-bit load flag followed, when set, by 64 8-bit
    // values.
    for (std::vector<int>* matrix : {&m.intra, &m.inter}) {
        // A clear flag leaves the matrix empty, which is what the test expects for an option not
        // given.
        if (!read(1)) continue;
        matrix->assign(64, 0);
        for (int k = 0; k < 64; k++) (*matrix)[kZigzag[k]] = read(8);
    }
    return m;
}

// Intra values 8..71 in natural order.
std::vector<int> IntraValues() {
    std::vector<int> v(64);
    for (int i = 0; i < 64; i++) v[i] = i == 0 ? 8 : 8 + i;
    return v;
}
// Inter values 16..79, distinct from the intra ones so the two cannot be confused.
std::vector<int> InterValues() {
    std::vector<int> v(64);
    for (int i = 0; i < 64; i++) v[i] = 16 + i;
    return v;
}
// Comma-separated, the form -intra_matrix and -inter_matrix take.
std::string MatrixText(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
    return s;
}

struct MatrixCase {
    const char* name;
    bool intra, inter;
};

class QuantMatrix : public ::testing::TestWithParam<MatrixCase> {};

// The .m2v output's first packet must carry the sequence header with exactly the matrices given;
// matrices not given must not be loaded.
TEST_P(QuantMatrix, ReachesTheSequenceHeader) {
    const MatrixCase& mc = GetParam();
    const std::string out = OutPath(std::string("matrix-") + mc.name + ".m2v");
    std::vector<std::string> words{"-i", SmallSource(), "-an",       "-frames:v",
                                   "12", "-c:v",        "mpeg2video"};
    if (mc.intra) words.insert(words.end(), {"-intra_matrix", MatrixText(IntraValues())});
    if (mc.inter) words.insert(words.end(), {"-inter_matrix", MatrixText(InterValues())});
    words.push_back(out);
    const enctest::Run r = Convert(words);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const convprobe::Probe p = convprobe::ProbeFile(out);
    const convprobe::StreamProbe* v = p.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, AV_CODEC_ID_MPEG2VIDEO);
    EXPECT_EQ(v->packets, 12);
    const SequenceMatrices m = ReadSequenceMatrices(v->firstPacket);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.intra, mc.intra ? IntraValues() : std::vector<int>{});
    EXPECT_EQ(m.inter, mc.inter ? InterValues() : std::vector<int>{});
    // The stream still decodes with them.
    EXPECT_EQ(DecodePictures(out).size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Matrices, QuantMatrix,
                         ::testing::Values(MatrixCase{"none", false, false},
                                           MatrixCase{"intra", true, false},
                                           MatrixCase{"inter", false, true},
                                           MatrixCase{"both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// -top with interlaced coding: the field order the decoder reads back.
struct FieldCase {
    const char* name;
    bool topFirstSource;  // source coded top field first, else the progressive fixture
    std::vector<std::string> options;
    bool interlaced, topFirst;
};

class FieldOrder : public ::testing::TestWithParam<FieldCase> {};

// 12 MPEG-2 pictures with interlaced DCT and the top field first, the source for the
// topFirstSource cases.
std::string InterlacedSource() {
    const std::string out = OutPath("field-src.mkv");
    const enctest::Run r = Convert({"-i", SmallSource(), "-an", "-frames:v", "12", "-c:v",
                                    "mpeg2video", "-flags", "+ildct", "-top", "1", out});
    if (r.result.eOutcome != CONVERT_DONE)
        throw std::runtime_error(std::string("source: ") + r.result.szReason);
    return out;
}

// Every decoded picture must carry the case's interlaced and top-first flags.
TEST_P(FieldOrder, FollowsTopOrThePicture) {
    const FieldCase& fc = GetParam();
    const std::string src = fc.topFirstSource ? InterlacedSource() : SmallSource();
    const std::string out = OutPath(std::string("field-") + fc.name + ".mkv");
    std::vector<std::string> words{"-i", src, "-an", "-frames:v", "12", "-c:v", "mpeg2video"};
    words.insert(words.end(), fc.options.begin(), fc.options.end());
    words.push_back(out);
    const enctest::Run r = Convert(words);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const std::vector<CodedPicture> pictures = DecodePictures(out);
    ASSERT_EQ(pictures.size(), 12u);
    for (size_t i = 0; i < pictures.size(); i++) {
        EXPECT_EQ(pictures[i].interlaced, fc.interlaced) << i;
        EXPECT_EQ(pictures[i].topFirst, fc.topFirst) << i;
    }
}

// Without -top, the output follows the source: the progressive fixture gives bottom first, and the
// top-first source stays top first. -top overrides either. Without +ildct, even the interlaced
// source with -top 1 comes out progressive and not top first.
INSTANTIATE_TEST_SUITE_P(
    Orders, FieldOrder,
    ::testing::Values(
        FieldCase{"progressivetop", false, {"-flags", "+ildct", "-top", "1"}, true, true},
        FieldCase{"progressiveauto", false, {"-flags", "+ildct"}, true, false},
        FieldCase{"sourceauto", true, {"-flags", "+ildct"}, true, true},
        FieldCase{"sourcebottom", true, {"-flags", "+ildct", "-top", "0"}, true, false},
        FieldCase{"progressiveout", true, {"-top", "1"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
