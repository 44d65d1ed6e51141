// Subtitles burnt into the delivered pictures: DVD bitmaps, embedded SubRip,
// outer SubRip files in a code page, and ASS/SSA scripts read by libass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "DecoderTestUtil.h"
#include "FileDecoderImpl.h"

using namespace dectest;

namespace {

// Reads `count` pictures of a file with and without subtitles from a second
// decoder and counts, per picture, the pixels that differ by more than 40 in
// some channel.
std::vector<int> ChangedPixels(CFileDecoder* withSubs, const std::string& path, int w, int h,
                               int cf, int count, std::vector<Picture>* pictures = nullptr) {
    auto plain = OpenDecoder(path);
    EXPECT_TRUE(plain);
    Picture a = MakePicture(w, h, cf), b = MakePicture(w, h, cf);
    EXPECT_EQ(withSubs->SetOutputFormat(&a.fmt, nullptr, AM_STRETCH), 0);
    EXPECT_EQ(plain->SetOutputFormat(&b.fmt, nullptr, AM_STRETCH), 0);
    std::vector<int> changed;
    for (int i = 0; i < count; ++i) {
        SFrameInfo ia{}, ib{};
        if (ReadVideo(withSubs, a, &ia) != 0 || ReadVideo(plain.get(), b, &ib) != 0) break;
        int n = 0;
        const int bpp = GetColorFormatBytesPerPixel(cf);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* pa = a.data.data() + y * a.fmt.iLineSize[0] + x * bpp;
                const uint8_t* pb = b.data.data() + y * b.fmt.iLineSize[0] + x * bpp;
                for (int c = 0; c < bpp; ++c)
                    if (std::abs(pa[c] - pb[c]) > 40) {
                        ++n;
                        break;
                    }
            }
        changed.push_back(n);
        if (pictures) pictures->push_back(a);
    }
    return changed;
}

// Frame i of a 25 fps file starting at `first` is shown while t in [start, end).
bool Within(int i, double first, double start, double end) {
    double t = first + i / 25.0;
    return t >= start - 1e-6 && t < end - 1e-6;
}

std::string WriteUtf8Srt(const std::vector<fixtures::TextCue>& cues, const char* name) {
    const std::string path = fixtures::TempDir() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    auto stamp = [](double t) {
        char s[32];
        int ms = static_cast<int>(std::lround(t * 1000));
        std::snprintf(s, sizeof(s), "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        return std::string(s);
    };
    for (size_t i = 0; i < cues.size(); ++i)
        f << i + 1 << "\r\n"
          << stamp(cues[i].start) << " --> " << stamp(cues[i].end) << "\r\n"
          << cues[i].text << "\r\n\r\n";
    return path;
}

// --- bitmaps -----------------------------------------------------------------

// The colour the DVD subpicture decoder gives the rectangle (the program stream
// carries no palette, so it is the decoder's own, not the writer's).
void DecodedDvdColour(uint8_t rgb[3]) {
    AVFormatContext* f = nullptr;
    ASSERT_EQ(avformat_open_input(&f, fixtures::Mpeg2DvdSub().c_str(), nullptr, nullptr), 0);
    const qbav::InputFormatPtr fOwner(f);
    avformat_find_stream_info(f, nullptr);
    int ss = av_find_best_stream(f, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    const AVCodec* c = avcodec_find_decoder(f->streams[ss]->codecpar->codec_id);
    const qbav::CodecContextPtr ctxOwner(avcodec_alloc_context3(c));
    AVCodecContext* ctx = ctxOwner.get();
    avcodec_parameters_to_context(ctx, f->streams[ss]->codecpar);
    avcodec_open2(ctx, c, nullptr);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    bool done = false;
    while (!done && av_read_frame(f, pkt) >= 0) {
        if (pkt->stream_index == ss) {
            AVSubtitle sub;
            int got = 0;
            avcodec_decode_subtitle2(ctx, &sub, &got, pkt);
            if (got && sub.num_rects) {
                const AVSubtitleRect* r = sub.rects[0];
                uint32_t col;
                std::memcpy(&col, r->data[1] + 4 * r->data[0][0], 4);
                rgb[0] = (col >> 16) & 0xFF, rgb[1] = (col >> 8) & 0xFF, rgb[2] = col & 0xFF;
                done = true;
            }
            if (got) avsubtitle_free(&sub);
        }
        av_packet_unref(pkt);
    }
    ASSERT_TRUE(done);
}

// Pixels of the colour inside the cue rectangle (x 40, y 512, 640 x 48).
int RectPixels(const Picture& pic, const uint8_t rgb[3], int roff, int goff, int boff) {
    const int bpp = GetColorFormatBytesPerPixel(pic.fmt.enumColorFormat);
    int n = 0;
    for (int y = 512; y < 560; ++y)
        for (int x = 40; x < 680; ++x) {
            const uint8_t* p = pic.data.data() + y * pic.fmt.iLineSize[0] + x * bpp;
            if (p[roff] == rgb[0] && p[goff] == rgb[1] && p[boff] == rgb[2]) ++n;
        }
    return n;
}

struct BitmapCase {
    int cf;
    int roff, goff, boff;
};

class BitmapSubtitles : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapSubtitles, ShownAtTheirTimesAndGoneAfter) {
    const BitmapCase& c = GetParam();
    uint8_t rgb[3] = {0, 0, 0};
    DecodedDvdColour(rgb);
    auto dec = OpenDecoder(fixtures::Mpeg2DvdSub());
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->SetSubtitleStream(0, nullptr), 0);
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(dec.get())->SubtitleKind(), 1);
    Picture pic = MakePicture(720, 576, c.cf);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, AM_STRETCH), 0);
    // The subtitle packets carry the program stream's 0.54 s preload like the pictures.
    const double first = 0.54;
    int shown = 0;
    for (int i = 0; i < 75; ++i) {
        SFrameInfo info{};
        ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
        const bool bCue =
            Within(i, first, 1.04, 1.04 + 0.989) || Within(i, first, 2.54, 2.54 + 0.796);
        const int n = RectPixels(pic, rgb, c.roff, c.goff, c.boff);
        if (bCue) {
            EXPECT_EQ(n, 640 * 48) << "frame " << i;
            ++shown;
        } else {
            EXPECT_LT(n, 640 * 48 / 10) << "frame " << i;
        }
    }
    EXPECT_EQ(shown, 25 + 20);
}

INSTANTIATE_TEST_SUITE_P(PackedFormats, BitmapSubtitles,
                         ::testing::Values(BitmapCase{CF_RGBA, 0, 1, 2},
                                           BitmapCase{CF_RGB24, 0, 1, 2},
                                           BitmapCase{CF_BGR24, 2, 1, 0},
                                           BitmapCase{CF_ARGB, 1, 2, 3}),
                         [](const ::testing::TestParamInfo<BitmapCase>& i) {
                             return "format" + std::to_string(i.param.cf);
                         });

TEST(FileDecoderSubtitles, BitmapsOnlyOnUnscaledFrames) {
    auto dec = OpenDecoder(fixtures::Mpeg2DvdSub());
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->SetSubtitleStream(0, nullptr), 0);
    // Scaled and planar pictures are left as decoded.
    auto changedScaled = ChangedPixels(dec.get(), fixtures::Mpeg2DvdSub(), 360, 288, CF_RGB24, 30);
    for (int n : changedScaled) EXPECT_EQ(n, 0);
}

// --- text in the file --------------------------------------------------------

// The 125 pictures of a file laid out as MkvSrt, read with its first
// subtitle stream: SrtCues() show on exactly the frames they cover.
void ExpectSrtCuesOnTheirFrames(const std::string& path) {
    auto dec = OpenDecoder(path);
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->SetSubtitleStream(0, nullptr), 0);
    auto changed = ChangedPixels(dec.get(), path, 320, 240, CF_RGB24, 125);
    ASSERT_EQ(changed.size(), 125u);
    for (int i = 0; i < 125; ++i) {
        bool bCue = false;
        for (const auto& cue : fixtures::SrtCues()) bCue |= Within(i, 0, cue.start, cue.end);
        if (bCue)
            EXPECT_GT(changed[i], 150) << "frame " << i;
        else
            EXPECT_EQ(changed[i], 0) << "frame " << i;
    }
}

TEST(FileDecoderSubtitles, EmbeddedSubRipShownAtItsTimes) {
    ExpectSrtCuesOnTheirFrames(fixtures::MkvSrt());
}

TEST(FileDecoderSubtitles, SubtitlesOffLeavesPicturesAlone) {
    auto dec = OpenDecoder(fixtures::MkvSrt());
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->SetSubtitleStream(0, nullptr), 0);
    ASSERT_EQ(dec->SetSubtitleStream(-1, nullptr), 0);
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(dec.get())->SubtitleKind(), 0);
    for (int n : ChangedPixels(dec.get(), fixtures::MkvSrt(), 320, 240, CF_RGB24, 40))
        EXPECT_EQ(n, 0);
}

TEST(FileDecoderSubtitles, StreamSelection) {
    auto dec = OpenDecoder(fixtures::MkvTwoSubtitles());
    ASSERT_TRUE(dec);
    auto* impl = static_cast<CFileDecoderImpl*>(dec.get());
    SMediaFileInfoEx ex;
    dec->GetMediaFileInfoEx(&ex);
    EXPECT_EQ(dec->SetSubtitleStream(2, nullptr), -1);  // beyond the list
    EXPECT_EQ(impl->SubtitleKind(), 0);
    EXPECT_EQ(dec->SetSubtitleStream(1, nullptr), 0);
    EXPECT_EQ(impl->SubtitleKind(), 1);
    EXPECT_EQ(impl->SubtitleStreamIndex(), ex.vecSubtitleStreams[1]);
    EXPECT_EQ(dec->SetSubtitleStream(1, nullptr), 0);
    // The second stream's cues: [1.0, 2.0) and [3.0, 4.0).
    auto changed = ChangedPixels(dec.get(), fixtures::MkvTwoSubtitles(), 320, 240, CF_RGB24, 110);
    EXPECT_EQ(changed[12], 0);  // 0.48 s: the first stream would show here, not this one
    EXPECT_EQ(changed[20], 0);
    EXPECT_GT(changed[30], 150);  // 1.2 s
    EXPECT_EQ(changed[60], 0);
    EXPECT_GT(changed[80], 150);  // 3.2 s
}

// An embedded stream chosen after an outer file: only its own pictures show.
TEST(FileDecoderSubtitles, EmbeddedAfterOuterFile) {
    const std::string srt = WriteUtf8Srt(fixtures::SrtCues(), "before-embedded.srt");
    auto dec = OpenDecoder(fixtures::MkvTwoSubtitles());
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->SetSubtitleStream(-1, srt.c_str()), 0);
    ASSERT_EQ(dec->SetSubtitleStream(1, nullptr), 0);
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(dec.get())->SubtitleKind(), 1);
    auto changed = ChangedPixels(dec.get(), fixtures::MkvTwoSubtitles(), 320, 240, CF_RGB24, 110);
    EXPECT_EQ(changed[15], 0);    // 0.6 s: the outer file's first cue
    EXPECT_GT(changed[30], 150);  // 1.2 s: the second stream's
}

// A file whose streams start at 1.4 s: subtitles keep step with the pictures,
// whose times count from the whole second before.
TEST(FileDecoderSubtitles, StartTimeAppliesToSubtitlesToo) {
    fixtures::MediaSpec spec = fixtures::MkvSrtSpec();
    spec.startTime = 1.4;
    spec.audioCodec.clear();
    ExpectSrtCuesOnTheirFrames(fixtures::WriteMedia(spec, "srt-start14"));
}

// After a seek the pictures shown are those of the new place.
TEST(FileDecoderSubtitles, SeekKeepsSubtitlesInStep) {
    auto dec = OpenDecoder(fixtures::MkvSrt());
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->SetSubtitleStream(0, nullptr), 0);
    auto plain = OpenDecoder(fixtures::MkvSrt());
    Picture a = MakePicture(320, 240, CF_RGB24), b = MakePicture(320, 240, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&a.fmt, nullptr, 0), 0);
    ASSERT_EQ(plain->SetOutputFormat(&b.fmt, nullptr, 0), 0);
    auto differs = [&](double t) {
        EXPECT_GE(dec->Seek(t), 0);
        EXPECT_GE(plain->Seek(t), 0);
        SFrameInfo ia{}, ib{};
        EXPECT_EQ(ReadVideo(dec.get(), a, &ia), 0);
        EXPECT_EQ(ReadVideo(plain.get(), b, &ib), 0);
        return a.data != b.data;
    };
    EXPECT_TRUE(differs(3.9));   // third cue
    EXPECT_FALSE(differs(3.2));  // between cues, sought backwards
    EXPECT_TRUE(differs(2.5));   // second cue
    EXPECT_FALSE(differs(4.7));
}

// --- cues that overlap, and a stream chosen while reading -----------------

// Four cues over 9 s of pictures, each text in a colour of its own, two of
// them with the same times: [2, 6), [3, 4) twice and [3.5, 8).
struct ColourCue {
    double start, end;
    const char* text;
    uint8_t r, g, b;
};
const ColourCue kOverlapCues[] = {
    {2.0, 6.0, "ALPHA ONE", 255, 0, 255},
    {3.0, 4.0, "BRAVO TWO", 0, 255, 255},
    {3.0, 4.0, "DELTA", 128, 128, 255},
    {3.5, 8.0, "CHARLIE", 255, 128, 0},
};
constexpr int kOverlapCueCount = 4;
constexpr int kOverlapFrames = 225;

fixtures::MediaSpec OverlapSpec() {
    fixtures::MediaSpec spec = fixtures::MkvSrtSpec();
    spec.frameCount = kOverlapFrames;
    spec.audioCodec.clear();
    std::vector<fixtures::TextCue> cues;
    for (const ColourCue& c : kOverlapCues) {
        char text[80];
        std::snprintf(text, sizeof(text), "{\\c&H%02X%02X%02X&}%s", c.b, c.g, c.r, c.text);
        cues.push_back({c.start, c.end, text});
    }
    spec.subtitles = {fixtures::SubtitleSpec{"subrip", "eng", cues, {}}};
    return spec;
}

std::string OverlapMkv() { return fixtures::WriteMedia(OverlapSpec(), "overlap"); }

std::string OverlapSrt() {
    std::vector<fixtures::TextCue> cues;
    for (const ColourCue& c : kOverlapCues) {
        char text[80];
        std::snprintf(text, sizeof(text), "<font color=\"#%02X%02X%02X\">%s</font>", c.r, c.g, c.b,
                      c.text);
        cues.push_back({c.start, c.end, text});
    }
    return WriteUtf8Srt(cues, "overlap.srt");
}

// The cues covering t, in order of their start.
std::vector<int> CuesAt(double t) {
    std::vector<int> cues;
    for (int i = 0; i < kOverlapCueCount; ++i)
        if (t >= kOverlapCues[i].start - 1e-6 && t < kOverlapCues[i].end - 1e-6) cues.push_back(i);
    return cues;
}

// The text lines of a picture against the same picture without subtitles:
// for every cue whose colour shows, the rows of its text, bottom line first;
// and the rows of everything the subtitles changed.
struct TextLine {
    int cue, top, bottom;
};
struct TextRows {
    std::vector<TextLine> lines;
    int top = -1, bottom = -1;
    std::vector<int> Cues() const {
        std::vector<int> c;
        for (const TextLine& l : lines) c.push_back(l.cue);
        return c;
    }
    int Height() const { return top < 0 ? 0 : bottom - top + 1; }
};

TextRows MeasureText(const Picture& with, const Picture& plain) {
    TextRows rows;
    TextLine cue[kOverlapCueCount];
    int count[kOverlapCueCount] = {};
    for (int i = 0; i < kOverlapCueCount; ++i) cue[i] = {i, -1, -1};
    for (int y = 0; y < with.fmt.iHeight; ++y)
        for (int x = 0; x < with.fmt.iWidth; ++x) {
            const uint8_t* p = with.data.data() + y * with.fmt.iLineSize[0] + x * 3;
            const uint8_t* q = plain.data.data() + y * plain.fmt.iLineSize[0] + x * 3;
            if (std::abs(p[0] - q[0]) <= 40 && std::abs(p[1] - q[1]) <= 40 &&
                std::abs(p[2] - q[2]) <= 40)
                continue;
            if (rows.top < 0) rows.top = y;
            rows.bottom = y;
            for (int i = 0; i < kOverlapCueCount; ++i) {
                const ColourCue& c = kOverlapCues[i];
                if (std::abs(p[0] - c.r) > 24 || std::abs(p[1] - c.g) > 24 ||
                    std::abs(p[2] - c.b) > 24)
                    continue;
                if (cue[i].top < 0) cue[i].top = y;
                cue[i].bottom = y;
                ++count[i];
            }
        }
    for (int i = 0; i < kOverlapCueCount; ++i)
        if (count[i] >= 20) rows.lines.push_back(cue[i]);
    std::sort(rows.lines.begin(), rows.lines.end(),
              [](const TextLine& a, const TextLine& b) { return a.bottom > b.bottom; });
    return rows;
}

// A decoder showing subtitles beside one that does not, on the same file.
struct SubtitlePair {
    std::unique_ptr<CFileDecoder> subs, plain;
    // Twice the file's size: the text is drawn at the picture's size.
    Picture a = MakePicture(640, 480, CF_RGB24), b = MakePicture(640, 480, CF_RGB24);
    double time = -1;

    explicit SubtitlePair(const std::string& path)
        : subs(OpenDecoder(path)), plain(OpenDecoder(path)) {
        EXPECT_TRUE(subs && plain);
        if (!subs || !plain) return;
        EXPECT_EQ(subs->SetOutputFormat(&a.fmt, nullptr, AM_STRETCH), 0);
        EXPECT_EQ(plain->SetOutputFormat(&b.fmt, nullptr, AM_STRETCH), 0);
    }
    bool Read() {
        SFrameInfo ia{}, ib{};
        if (ReadVideo(subs.get(), a, &ia) != 0 || ReadVideo(plain.get(), b, &ib) != 0) return false;
        EXPECT_NEAR(ia.dbTime, ib.dbTime, 1e-6);
        time = ia.dbTime;
        return true;
    }
    bool SeekAndRead(double t) {
        EXPECT_GE(subs->Seek(t), 0) << t;
        EXPECT_GE(plain->Seek(t), 0) << t;
        return Read();
    }
    TextRows Text() const { return MeasureText(a, b); }
};

// One picture of text: the cues covering its time show, stacked from the
// bottom in order of their start, each line one line pitch above the one
// below it; the bottom line where a cue shown alone sits.
struct StackGeometry {
    int singleTop = -1, singleBottom = -1, singleHeight = 0, pitch = 0;
};

void ExpectStacked(const TextRows& rows, double t, const StackGeometry& g) {
    const std::vector<int> want = CuesAt(t);
    ASSERT_EQ(rows.Cues(), want) << "at " << t;
    if (want.empty()) {
        EXPECT_EQ(rows.Height(), 0) << "at " << t;
        return;
    }
    const int n = static_cast<int>(want.size());
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(rows.lines[k].bottom, g.singleBottom - k * g.pitch, 2)
            << "line " << k << " at " << t;
        if (k > 0) {
            EXPECT_LT(rows.lines[k].bottom, rows.lines[k - 1].top) << "line " << k << " at " << t;
        }
    }
    EXPECT_NEAR(rows.Height(), g.singleHeight + (n - 1) * g.pitch, 3) << "at " << t;
}

// The geometry of one line from the frame at 2.52 s (the first cue alone)
// and the pitch from the frame at 3.2 s (three lines).
StackGeometry MeasureGeometry(SubtitlePair& pair) {
    StackGeometry g;
    EXPECT_TRUE(pair.SeekAndRead(2.52));
    TextRows one = pair.Text();
    EXPECT_EQ(one.Cues(), std::vector<int>{0});
    if (one.lines.size() != 1) return g;
    g.singleTop = one.lines[0].top;
    g.singleBottom = one.lines[0].bottom;
    g.singleHeight = one.Height();
    EXPECT_TRUE(pair.SeekAndRead(3.2));
    TextRows three = pair.Text();
    EXPECT_EQ(three.Cues(), CuesAt(3.2));
    if (three.lines.size() >= 2) g.pitch = three.lines[0].bottom - three.lines[1].bottom;
    // A line's pitch holds its text, and less than three times it.
    const int textRows = g.singleBottom - g.singleTop + 1;
    EXPECT_GT(g.pitch, textRows);
    EXPECT_LT(g.pitch, 3 * textRows);
    return g;
}

struct OverlapSource {
    const char* name;
    bool outer;
};

void PrintTo(const OverlapSource& s, std::ostream* os) { *os << s.name; }

class OverlappingCues : public ::testing::TestWithParam<OverlapSource> {};

// Every cue whose time covers a picture shows, stacked as libass stacks the
// events of one track: while reading on, and after seeks back into them.
TEST_P(OverlappingCues, EveryCueShowsStacked) {
    const std::string video = OverlapMkv();
    const std::string srt = OverlapSrt();
    SubtitlePair pair(video);
    ASSERT_TRUE(pair.subs);
    if (GetParam().outer)
        ASSERT_EQ(pair.subs->SetSubtitleStream(-1, srt.c_str()), 0);
    else
        ASSERT_EQ(pair.subs->SetSubtitleStream(0, nullptr), 0);

    // Reading on from the start.
    const double sample[] = {1.52, 2.52, 3.2, 3.72, 5.0, 7.0, 8.52};
    std::vector<TextRows> seen;
    for (int i = 0; i < kOverlapFrames && seen.size() < std::size(sample); ++i) {
        ASSERT_TRUE(pair.Read());
        if (std::fabs(pair.time - sample[seen.size()]) < 0.005) seen.push_back(pair.Text());
    }
    ASSERT_EQ(seen.size(), std::size(sample));
    const StackGeometry g = MeasureGeometry(pair);
    ASSERT_GT(g.pitch, 0);
    for (size_t k = 0; k < seen.size(); ++k) ExpectStacked(seen[k], sample[k], g);
    // The text grows by one pitch for each further line.
    EXPECT_NEAR(seen[3].Height(), g.singleHeight + 3 * g.pitch, 3);  // 3.7 s: four lines
    EXPECT_NEAR(seen[4].Height(), g.singleHeight + g.pitch, 3);      // 5.0 s: two

    // Seeking back into and out of them, latest first.
    for (int k = static_cast<int>(std::size(sample)) - 1; k >= 0; --k) {
        ASSERT_TRUE(pair.SeekAndRead(sample[k]));
        ExpectStacked(pair.Text(), sample[k], g);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, OverlappingCues,
                         ::testing::Values(OverlapSource{"srt", true},
                                           OverlapSource{"embedded", false}),
                         [](const ::testing::TestParamInfo<OverlapSource>& i) {
                             return std::string(i.param.name);
                         });

// How and when a source is chosen: after `seekTo` (none when negative) and
// `framesBefore` pictures read; `twice`: chosen once before the file is read
// and again at that point.
struct ChoiceCase {
    const char* name;
    bool outer;
    double seekTo;
    int framesBefore;
    bool twice;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class SubtitleChoice : public ::testing::TestWithParam<ChoiceCase> {};

// A source chosen at any point shows the cues on show there, and after every
// seek from there, short or far, into cues or out of them, the cues on show
// at the new place.
TEST_P(SubtitleChoice, CuesOnShowAfterChoiceAndEverySeek) {
    const ChoiceCase& c = GetParam();
    const std::string video = OverlapMkv();
    const std::string srt = OverlapSrt();
    SubtitlePair pair(video);
    ASSERT_TRUE(pair.subs);
    auto choose = [&] {
        if (c.outer)
            ASSERT_EQ(pair.subs->SetSubtitleStream(-1, srt.c_str()), 0);
        else
            ASSERT_EQ(pair.subs->SetSubtitleStream(0, nullptr), 0);
    };
    if (c.twice) choose();
    if (c.seekTo >= 0) {
        EXPECT_GE(pair.subs->Seek(c.seekTo), 0);
        EXPECT_GE(pair.plain->Seek(c.seekTo), 0);
    }
    for (int i = 0; i < c.framesBefore; ++i) ASSERT_TRUE(pair.Read());
    choose();

    ASSERT_TRUE(pair.Read());
    EXPECT_EQ(pair.Text().Cues(), CuesAt(pair.time)) << "first picture at " << pair.time;
    // Short steps on, decoded forward, and far seeks on and back that
    // reposition the demuxer, into cues and out of them. A short step stays
    // within 0.9 s of the last picture, so that it is decoded forward however
    // many pictures the decoder's threads hold; a far one leaves it behind by
    // seconds.
    struct Step {
        double t;
        int far;  // 1 far, 0 short, -1 either (from where the choice left the reading)
    } const steps[] = {{5.0, -1}, {5.5, 0}, {6.3, 0}, {7.2, 0}, {7.9, 0}, {8.3, 0}, {3.7, 1},
                       {1.0, 1},  {1.8, 0}, {2.2, 0}, {3.1, 0}, {3.6, 0}, {8.6, 1}};
    auto* impl = static_cast<CFileDecoderImpl*>(pair.subs.get());
    for (const Step& s : steps) {
        const int seeks = impl->DemuxerSeeks();
        ASSERT_TRUE(pair.SeekAndRead(s.t));
        if (s.far >= 0) {
            EXPECT_EQ(impl->DemuxerSeeks() - seeks, s.far) << "a seek to " << s.t;
        }
        EXPECT_EQ(pair.Text().Cues(), CuesAt(pair.time)) << "after a seek to " << s.t;
    }
    EXPECT_EQ(impl->SubtitleKind(), c.outer ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SubtitleChoice,
    ::testing::Values(ChoiceCase{"embedded_before_reading", false, -1, 0, false},
                      ChoiceCase{"embedded_after_a_seek", false, 4.5, 0, false},
                      ChoiceCase{"embedded_after_a_seek_and_a_picture", false, 4.5, 1, false},
                      ChoiceCase{"embedded_while_reading_on", false, -1, 70, false},
                      ChoiceCase{"embedded_again_while_reading", false, 4.5, 1, true},
                      ChoiceCase{"outer_while_reading_on", true, -1, 70, false},
                      ChoiceCase{"outer_again_while_reading", true, 4.5, 1, true}),
    [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

// Many short cues read ahead from an outer file all end before a short seek
// on: the cue on show there is still read.
TEST(FileDecoderSubtitles, OuterFileKeepsUpWithAShortSeek) {
    std::vector<fixtures::TextCue> cues;
    for (int k = 0; k < 14; ++k) cues.push_back({0.12 + 0.06 * k, 0.16 + 0.06 * k, "short"});
    cues.push_back({1.0, 2.0, "<font color=\"#FF00FF\">ALPHA ONE</font>"});
    const std::string srt = WriteUtf8Srt(cues, "dense.srt");
    SubtitlePair pair(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(pair.subs);
    ASSERT_EQ(pair.subs->SetSubtitleStream(-1, srt.c_str()), 0);
    // Read on until 1.1 s is within the forward reach of the last picture,
    // however many pictures the decoder's threads hold.
    do {
        ASSERT_TRUE(pair.Read());
    } while (pair.time < 0.2);
    const int seeks = static_cast<CFileDecoderImpl*>(pair.subs.get())->DemuxerSeeks();
    ASSERT_TRUE(pair.SeekAndRead(1.1));
    // Decoded forward: the demuxer was not repositioned.
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(pair.subs.get())->DemuxerSeeks(), seeks);
    EXPECT_EQ(pair.Text().Cues(), std::vector<int>{0});
}

// --- outer files ---------------------------------------------------------------

TEST(FileDecoderSubtitles, OuterSubRipInACodePage) {
    const std::string video = fixtures::VideoOnlyMp4();
    const std::string cp1251 = fixtures::SrtCp1251();
    const std::string utf8 = WriteUtf8Srt(fixtures::Cp1251Cues(), "cues-utf8.srt");

    auto reference = OpenDecoder(video);
    ASSERT_EQ(reference->SetSubtitleStream(-1, utf8.c_str()), 0);
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(reference.get())->SubtitleKind(), 2);
    std::vector<Picture> want;
    auto changedRef = ChangedPixels(reference.get(), video, 320, 240, CF_RGB24, 60, &want);

    auto recoded = OpenDecoder(video);
    ASSERT_EQ(recoded->SetSubtitleCodePage("CP1251"), 0);
    ASSERT_EQ(recoded->SetSubtitleStream(-1, cp1251.c_str()), 0);
    std::vector<Picture> got;
    auto changed = ChangedPixels(recoded.get(), video, 320, 240, CF_RGB24, 60, &got);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        bool bCue =
            Within(static_cast<int>(i), 0, 0.5, 1.5) || Within(static_cast<int>(i), 0, 2.0, 3.0);
        if (bCue)
            EXPECT_GT(changed[i], 150) << i;
        else
            EXPECT_EQ(changed[i], 0) << i;
        EXPECT_TRUE(got[i].data == want[i].data) << "frame " << i;
    }

    // Without the code page the same bytes come out as something else.
    auto raw = OpenDecoder(video);
    ASSERT_EQ(raw->SetSubtitleStream(-1, cp1251.c_str()), 0);
    std::vector<Picture> garbled;
    ChangedPixels(raw.get(), video, 320, 240, CF_RGB24, 30, &garbled);
    EXPECT_FALSE(garbled[25].data == want[25].data);
}

TEST(FileDecoderSubtitles, SameOuterFileTwiceIsNotReopened) {
    const std::string srt = WriteUtf8Srt(fixtures::SrtCues(), "twice.srt");
    auto dec = OpenDecoder(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(dec);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dec->SetSubtitleStream(-1, srt.c_str()), 0);
    EXPECT_EQ(dec->SetSubtitleStream(-1, srt.c_str()), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    size_t first = out.find("Open Outer Stream:");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("Open Outer Stream:", first + 1), std::string::npos) << out;
    EXPECT_EQ(dec->SetSubtitleStream(-1, "/nonexistent/subs.srt"), -1);
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(dec.get())->SubtitleKind(), 0);
}

int MagentaPixels(const Picture& pic) {
    int n = 0;
    for (int y = 0; y < pic.fmt.iHeight; ++y)
        for (int x = 0; x < pic.fmt.iWidth; ++x) {
            const uint8_t* p = pic.data.data() + y * pic.fmt.iLineSize[0] + x * 3;
            if (p[0] > 180 && p[1] < 80 && p[2] > 180) ++n;
        }
    return n;
}

class AssScripts : public ::testing::TestWithParam<fixtures::TextEncoding> {};

std::string EncodingName(const ::testing::TestParamInfo<fixtures::TextEncoding>& i) {
    static const char* const names[] = {"utf8",    "utf8_bom", "utf16le",
                                        "utf16be", "utf32le",  "utf32be"};
    return names[static_cast<int>(i.param)];
}

// Every byte-order mark: read by libass with the script's own styles
// (magenta text), at the script's times.
TEST_P(AssScripts, ScriptRenderedAtItsTimes) {
    const std::string script = fixtures::AssScript(GetParam());
    auto dec = OpenDecoder(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(dec);
    Picture pic = MakePicture(320, 240, CF_RGB24);
    ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, 0), 0);
    ASSERT_EQ(dec->SetSubtitleStream(-1, script.c_str()), 0);
    EXPECT_EQ(static_cast<CFileDecoderImpl*>(dec.get())->SubtitleKind(), 3);
    for (int i = 0; i < 100; ++i) {
        SFrameInfo info{};
        ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
        bool bCue = false;
        for (const auto& cue : fixtures::AssCues()) bCue |= Within(i, 0, cue.start, cue.end);
        if (bCue)
            EXPECT_GT(MagentaPixels(pic), 100) << "frame " << i;
        else
            EXPECT_EQ(MagentaPixels(pic), 0) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, AssScripts,
    ::testing::Values(fixtures::TextEncoding::Utf8, fixtures::TextEncoding::Utf8Bom,
                      fixtures::TextEncoding::Utf16LE, fixtures::TextEncoding::Utf16BE,
                      fixtures::TextEncoding::Utf32LE, fixtures::TextEncoding::Utf32BE),
    EncodingName);

// The renderer follows the picture size, and blends stay inside the frame at
// the output's own bytes per pixel.
TEST(FileDecoderSubtitles, AssFollowsOutputSizeAndFormat) {
    const std::string script = fixtures::AssScript(fixtures::TextEncoding::Utf8);
    auto dec = OpenDecoder(fixtures::VideoOnlyMp4());
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->SetSubtitleStream(-1, script.c_str()), 0);
    struct Size {
        int w, h, cf, roff, boff;
    } sizes[] = {{320, 240, CF_RGB24, 0, 2}, {96, 72, CF_RGBA, 0, 2}, {640, 480, CF_BGRA, 2, 0}};
    for (const Size& s : sizes) {
        Picture pic = MakePicture(s.w, s.h, s.cf);
        ASSERT_EQ(dec->SetOutputFormat(&pic.fmt, nullptr, 0), 0);
        ASSERT_GE(dec->Seek(1.0), 0);
        SFrameInfo info{};
        ASSERT_EQ(ReadVideo(dec.get(), pic, &info), 0);
        const int bpp = GetColorFormatBytesPerPixel(s.cf);
        int magenta = 0, lowestRow = -1;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const uint8_t* p = pic.data.data() + y * pic.fmt.iLineSize[0] + x * bpp;
                if (p[s.roff] > 180 && p[1] < 80 && p[s.boff] > 180) {
                    ++magenta;
                    lowestRow = y;
                }
            }
        EXPECT_GT(magenta, s.w / 8) << s.w;
        // Bottom-centred text sits in the lower part of the picture, scaled with it.
        EXPECT_GT(lowestRow, s.h / 2) << s.w;
    }
}

}  // namespace
