// The dialogue-line parser, the recoder and the byte-order-mark sniffing of
// the decoder's libass side.
#include <cstring>

#include "DecoderTestUtil.h"
#include "FileDecoderImpl.h"

namespace {

// Each test gets a new library and a track from AssNewDialogueTrack; TearDown frees the track
// before shutting down the library that made it.
class AssParser : public ::testing::Test {
protected:
    void SetUp() override {
        lib = ass_library_init();
        ASSERT_NE(lib, nullptr);
        track = AssNewDialogueTrack(lib);
        ASSERT_NE(track, nullptr);
    }
    void TearDown() override {
        if (track) ass_free_track(track);
        ass_library_done(lib);
    }
    ASS_Library* lib = nullptr;
    ASS_Track* track = nullptr;
};

TEST_F(AssParser, DialogueLineWithFallbackFormat) {
    // With no Format line the values are Layer, Start, End and Text; Text takes the rest, comma
    // included, without the CRLF. Duration is 3500 - 1000 = 2500 ms.
    AssProcessEventLine(track, "Dialogue: 0,0:00:01.00,0:00:03.50,Some words, with a comma\r\n");
    ASSERT_EQ(track->n_events, 1);
    const ASS_Event& e = track->events[0];
    EXPECT_EQ(e.Layer, 0);
    EXPECT_EQ(e.Start, 1000);
    EXPECT_EQ(e.Duration, 2500);
    EXPECT_EQ(e.Style, 0);
    EXPECT_STREQ(e.Text, "Some words, with a comma");
    // The default style was made for it.
    ASSERT_EQ(track->n_styles, 1);
    EXPECT_STREQ(track->styles[0].Name, "Default");
    EXPECT_STREQ(track->styles[0].FontName, "Arial");
    EXPECT_EQ(track->styles[0].FontSize, 18);
    EXPECT_EQ(track->styles[0].PrimaryColour, 0xFFFFFF00u);
    EXPECT_EQ(track->styles[0].Alignment, 2);
}

TEST_F(AssParser, FfmpegDialogueFields) {
    // The Format line is stored in event_format; its field order then maps the values of later
    // Dialogue lines.
    AssProcessEventLine(
        track, "Format: ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
    EXPECT_STREQ(track->event_format,
                 "ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
    // ReadOrder takes 3, so Layer is 1; the override tags stay in Text and the trailing \r is
    // dropped.
    AssProcessEventLine(track, "Dialogue: 3,1,Default,Speaker,10,20,30,,{\\i1}Hello{\\i0}\r");
    ASSERT_EQ(track->n_events, 1);
    const ASS_Event& e = track->events[0];
    EXPECT_EQ(e.Layer, 1);
    EXPECT_STREQ(e.Name, "Speaker");
    EXPECT_EQ(e.MarginL, 10);
    EXPECT_EQ(e.MarginR, 20);
    EXPECT_EQ(e.MarginV, 30);
    EXPECT_STREQ(e.Text, "{\\i1}Hello{\\i0}");
}

TEST_F(AssParser, BadTimestampGivesZero) {
    // "0:00:05" lacks the fraction part and gives Start 0, while End still parses, so Duration is
    // 7000 - 0.
    AssProcessEventLine(track, "Dialogue: 2,0:00:05,0:00:07.00,Text");
    ASSERT_EQ(track->n_events, 1);
    EXPECT_EQ(track->events[0].Layer, 2);
    EXPECT_EQ(track->events[0].Start, 0);
    EXPECT_EQ(track->events[0].Duration, 7000);
}

TEST_F(AssParser, StyleLookup) {
    AssProcessEventLine(track, "Format: Layer, Style, Text");
    AssProcessEventLine(track, "Dialogue: 0,Default,a");  // makes the default style
    int sid = ass_alloc_style(track);
    track->styles[sid].Name = strdup("Main");
    track->styles[sid].FontName = strdup("Sans");
    // The leading '*' is skipped when the name is matched, so this event gets sid.
    AssProcessEventLine(track, "Dialogue: 0,*Main,b");
    // An unknown style name falls back to track->default_style.
    AssProcessEventLine(track, "Dialogue: 0,Nowhere,c");
    ASSERT_EQ(track->n_events, 3);
    EXPECT_EQ(track->events[1].Style, sid);
    EXPECT_EQ(track->events[2].Style, track->default_style);
}

// Lines that are not dialogue add nothing; a line that runs out of values
// before its text leaves no event behind (the renderer would crash on one
// without text).
TEST_F(AssParser, LinesThatAddNoEvent) {
    AssProcessEventLine(track, "Comment: 0,0:00:01.00,0:00:02.00,hidden");
    AssProcessEventLine(track, "Dialogue: 0,0:00:01.00");
    AssProcessEventLine(track, "Dialogue:");
    EXPECT_EQ(track->n_events, 0);
    AssProcessEventLine(track, "Dialogue: 0,0:00:01.00,0:00:02.00,kept");
    ASSERT_EQ(track->n_events, 1);
    EXPECT_STREQ(track->events[0].Text, "kept");
    // Rendering the track works.
    ASS_Renderer* r = ass_renderer_init(lib);
    ass_set_frame_size(r, 320, 240);
    ass_set_fonts(r, nullptr, nullptr, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    int change = 0;
    ASS_Image* img = ass_render_frame(r, track, 1500, &change);
    EXPECT_NE(img, nullptr);
    ass_renderer_done(r);
}

TEST_F(AssParser, RecodeGrowsPastItsInput) {
    const char latin1[] =
        "Gr\xFC\xDF\x65 \xE4\xF6\xFC\xC4\xD6\xDC";  // every letter but 'Gr', 'e' and ' ' grows
    // The result is a heap string freed by the caller with free.
    char* out = AssRecodeToUtf8(lib, latin1, std::strlen(latin1), "ISO-8859-1");
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "Grüße äöüÄÖÜ");
    free(out);
    // Empty input gives an empty string, not null.
    char* empty = AssRecodeToUtf8(lib, "", 0, "ISO-8859-1");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    free(empty);
    // An unknown code page and bytes invalid in the named code page both give null.
    EXPECT_EQ(AssRecodeToUtf8(lib, "abc", 3, "NO-SUCH-CODEPAGE"), nullptr);
    const char bad[] = "ok \xFF\xFE broken";  // not UTF-8
    EXPECT_EQ(AssRecodeToUtf8(lib, bad, std::strlen(bad), "UTF-8"), nullptr);
    const char cyr[] = "\xCF\xF0\xE8\xE2\xE5\xF2";
    char* ru = AssRecodeToUtf8(lib, cyr, 6, "CP1251");
    ASSERT_NE(ru, nullptr);
    EXPECT_STREQ(ru, "Привет");
    free(ru);
}

TEST(AssCodePage, ByteOrderMarks) {
    struct Case {
        unsigned char b[4];
        const char* cp;
    } cases[] = {
        {{0xFE, 0xFF, 0x00, 0x5B}, "UTF-16BE"}, {{0xFF, 0xFE, 0x00, 0x00}, "UTF-32LE"},
        {{0xFF, 0xFE, 0x5B, 0x00}, "UTF-16LE"}, {{0x00, 0x00, 0xFE, 0xFF}, "UTF-32BE"},
        {{0xEF, 0xBB, 0xBF, 0x5B}, nullptr},    {{'[', 'S', 'c', 'r'}, nullptr},
        {{0xFF, 0xFE, 0x7F, 0x7F}, "UTF-16LE"}, {{0x7F, 0x7F, 0x7F, 0x7F}, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = AssCodePageFromBom(c.b);
        if (c.cp)
            EXPECT_STREQ(got, c.cp);
        else
            EXPECT_EQ(got, nullptr);
    }
}

}  // namespace
