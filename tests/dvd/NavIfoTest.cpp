// The title list against libdvdread on authored title sets, the IFO edge
// cases on files built in memory, and damaged IFO files.
#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "DvdFixtures.h"
#include "Fixtures.h"
#include "IfoBuilder.h"
#include "nav/Languages.h"
#include "nav/TitleList.h"
#include "nav/VtsIfo.h"

namespace {

using dvd::DVDTitleInfo;
using dvd::TitleList;

// Decodes one byte of two BCD digits, high nibble tens and low nibble units, so 0x59 gives 59. The
// playback times in the IFO are stored this way.
int Bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

// Packs libdvdread's user-operation bitfields into one word for comparison with dwProhibitedOps.
// The listed fields take bits 0 to 24 in order, and the field named zero goes to bit 25.
uint32_t OpsWord(const user_ops_t& u) {
    uint32_t w = 0;
    const unsigned bits[25] = {u.title_or_time_play,
                               u.chapter_search_or_play,
                               u.title_play,
                               u.stop,
                               u.go_up,
                               u.time_or_chapter_search,
                               u.prev_or_top_pg_search,
                               u.next_pg_search,
                               u.forward_scan,
                               u.backward_scan,
                               u.title_menu_call,
                               u.root_menu_call,
                               u.subpic_menu_call,
                               u.audio_menu_call,
                               u.angle_menu_call,
                               u.chapter_menu_call,
                               u.resume,
                               u.button_select_or_activate,
                               u.still_off,
                               u.pause_on,
                               u.audio_stream_change,
                               u.subpic_stream_change,
                               u.angle_change,
                               u.karaoke_audio_pres_mode_change,
                               u.video_pres_mode_change};
    // Each field is masked to its low bit before shifting, so a field wider than one bit cannot
    // spill into the next position.
    for (int i = 0; i < 25; ++i) w |= uint32_t(bits[i] & 1) << i;
    return w | uint32_t(u.zero) << 25;
}

// Holds the libdvdread reference reading of title set 1 for the lifetime of a scope. Either
// pointer is left null when its open fails, and the tests check the pointers because the
// constructor reports nothing.
struct DvdRead {
    dvd_reader_t* dvd = nullptr;
    ifo_handle_t* ifo = nullptr;
    explicit DvdRead(const std::string& videoTs) {
        // DVDOpen is given the parent of the VIDEO_TS folder, and ifoOpen with 1 reads the first
        // title set's IFO only when the disc opened.
        dvd = DVDOpen(std::filesystem::path(videoTs).parent_path().c_str());
        if (dvd) ifo = ifoOpen(dvd, 1);
    }
    ~DvdRead() {
        // The IFO handle is closed before the reader it was read through.
        if (ifo) ifoClose(ifo);
        if (dvd) DVDClose(dvd);
    }
};

// Reads the authored title set with both the parser and libdvdread and rebuilds each expected
// field from libdvdread's structures, so a difference names its title and cell through the scoped
// traces.
TEST(TitleList, EqualsLibdvdreadFieldByField) {
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(set.ifo)) << list.LastError();
    DvdRead ref(set.folder);
    ASSERT_NE(ref.ifo, nullptr);
    const vtsi_mat_t* mat = ref.ifo->vtsi_mat;
    const pgcit_t* pgcit = ref.ifo->vts_pgcit;
    // The title count has to match the number of program chain search pointers before titles can
    // be compared by index.
    ASSERT_EQ(list.DVDGetTitleList().size(), size_t(pgcit->nr_of_pgci_srp));
    ASSERT_EQ(list.DVDGetTitleList().size(), 3u);
    for (size_t t = 0; t < list.DVDGetTitleList().size(); ++t) {
        SCOPED_TRACE("title " + std::to_string(t));
        const DVDTitleInfo& title = list.DVDGetTitleList()[t];
        const pgc_t* pgc = pgcit->pgci_srp[t].pgc;
        char label[64];
        // The label uses the zero-based title index and the chain's whole playback time, leaving
        // out its frame byte.
        std::snprintf(label, sizeof label, "[%02u] Length:%02u:%02u:%02u", unsigned(t),
                      Bcd(pgc->playback_time.hour), Bcd(pgc->playback_time.minute),
                      Bcd(pgc->playback_time.second));
        EXPECT_EQ(title.szLabel, label);
        EXPECT_EQ(title.bScanned, 0);
        EXPECT_EQ(title.dwProhibitedOps, OpsWord(pgc->prohibited_ops));
        ASSERT_EQ(title.nCells, pgc->nr_of_cells);
        for (int c = 0; c < title.nCells; ++c) {
            SCOPED_TRACE("cell " + std::to_string(c));
            const cell_playback_t& pb = pgc->cell_playback[c];
            const dvd::DVDCellInfo& cell = title.pCells[size_t(c)];
            EXPECT_EQ(cell.llFirstSector, int64_t(pb.first_sector));
            EXPECT_EQ(cell.llLastSector, int64_t(pb.last_sector));
            EXPECT_EQ(cell.wVobId, pgc->cell_position[c].vob_id_nr);
            EXPECT_EQ(cell.bCellId, pgc->cell_position[c].cell_nr);
            EXPECT_EQ(pb.block_mode, 0u);
            // The fixture has no angle block (block mode 0 is checked above), so every cell is
            // expected to carry 0x11.
            EXPECT_EQ(cell.bAngle, 0x11);
            // The top two bits of the frame byte select the rate, 1 meaning 25 fps and anything
            // else 30. The low six bits are BCD frames, so 0x50 gives 25 fps and 10 frames, which
            // is 0.4 s.
            const double fps = ((pb.playback_time.frame_u >> 6) == 1) ? 25.0 : 30.0;
            const double d = Bcd(pb.playback_time.hour) * 3600.0 +
                             Bcd(pb.playback_time.minute) * 60.0 + Bcd(pb.playback_time.second) +
                             Bcd(pb.playback_time.frame_u & 0x3F) / fps;
            EXPECT_DOUBLE_EQ(cell.dbDuration, d);
            // The chapter: the last program whose first cell is at or before this one.
            int64_t chapter = 0;
            // Program map entries are one-based first cells, hence the minus one. With map {1, 3,
            // 5}, cells 0 and 1 fall in chapter 0, cells 2 and 3 in chapter 1, and cell 4 in
            // chapter 2.
            for (int p = 0; p < pgc->nr_of_programs; ++p)
                if (pgc->program_map[p] - 1 <= c) chapter = p;
            EXPECT_EQ(cell.llChapter, chapter);
        }
        // Audio: one track per coding and stream number among the available
        // controls, in stream order (control order within a number).
        std::vector<std::pair<int, int>> streams;
        // Stream numbers are scanned outermost so that tracks come out in stream order. A control
        // counts only when bit 15 is set, and bits 8 to 10 give its stream number.
        for (int s = 0; s < 8; ++s)
            for (int i = 0; i < mat->nr_of_vts_audio_streams; ++i) {
                if (!(pgc->audio_control[i] & 0x8000) || ((pgc->audio_control[i] >> 8) & 7) != s)
                    continue;
                bool seen = false;
                // A control with the same stream number and coding as an earlier track replaces
                // that track's attribute index instead of adding a track. The last such control
                // therefore supplies the label.
                for (auto& [stream, entry] : streams)
                    if (stream == s && mat->vts_audio_attr[entry].audio_format ==
                                           mat->vts_audio_attr[i].audio_format) {
                        entry = i;
                        seen = true;
                    }
                if (!seen) streams.emplace_back(s, i);
            }
        ASSERT_EQ(title.nAudio, int(streams.size()));
        // dvdauthor numbers the streams within each coding: 0x80, 0xC0 and
        // 0xA0 are all stream 0, and all three are tracks.
        EXPECT_EQ(title.nAudio, 3);
        // Both tables are indexed by audio coding: names gives the label text, and base gives the
        // id added to the stream number. AC3 stream 1 thus prints as 0x81 and LPCM stream 0 as
        // 0xA0.
        static const char* const names[8] = {"AC3",  "???", "MPEG1", "MPEG2x",
                                             "LPCM", "???", "DTS",   ""};
        static const int base[8] = {0x80, 0, 0xC0, 0xC8, 0xA0, 0x88, 0x88, 0};
        for (int k = 0; k < title.nAudio; ++k) {
            const audio_attr_t& a = mat->vts_audio_attr[streams[size_t(k)].second];
            char text[128];
            // The channel count is the attribute's field plus one, and the language comes from the
            // two bytes of lang_code, high byte first.
            std::snprintf(text, sizeof text, "%s %s %dch (0x%02X)",
                          dvd::LanguageName(uint8_t(a.lang_code >> 8), uint8_t(a.lang_code)),
                          names[a.audio_format], a.channels + 1,
                          streams[size_t(k)].first + base[a.audio_format]);
            EXPECT_EQ(title.szAudioLabel[size_t(k)], text);
            EXPECT_EQ(title.iAudioCoding[size_t(k)], int(a.audio_format));
            EXPECT_EQ(title.iAudioStream[size_t(k)], streams[size_t(k)].first);
        }
        EXPECT_EQ(title.szAudioLabel[0], "English AC3 2ch (0x80)");
        EXPECT_EQ(title.szAudioLabel[1], "Deutsch MPEG1 2ch (0xC0)");
        EXPECT_EQ(title.szAudioLabel[2], "Francais LPCM 2ch (0xA0)");
        // Subpictures and the palette.
        ASSERT_GE(mat->nr_of_vts_subp_streams, 1);
        std::vector<int> marked;
        // Each subpicture stream number from 0 to 31 is marked at most once, by the first
        // available control (bit 31) that names it. The break keeps later controls from marking it
        // again.
        for (int s = 0; s < 32; ++s)
            for (int i = 0; i < mat->nr_of_vts_subp_streams; ++i) {
                const uint32_t ctl = pgc->subp_control[i];
                if (!(ctl & 0x80000000u)) continue;
                // When bit 0 of permitted_df is set, only the field at bits 24 to 28 counts.
                // Otherwise the fields at bits 16 and 8 count, and so does the field at bits 0 to
                // 4 unless bit 1 is set.
                const bool noLetterbox = mat->vts_video_attr.permitted_df & 1;
                const bool noPanScan = mat->vts_video_attr.permitted_df & 2;
                bool hit = noLetterbox ? int((ctl >> 24) & 31) == s
                                       : int((ctl >> 16) & 31) == s || int((ctl >> 8) & 31) == s ||
                                             (!noPanScan && int(ctl & 31) == s);
                if (hit) {
                    marked.push_back(s);
                    break;
                }
            }
        ASSERT_EQ(title.nSubpictures, int(marked.size()));
        ASSERT_GE(title.nSubpictures, 1);
        EXPECT_EQ(title.iSubpictureStream[0], marked[0]);
        EXPECT_EQ(title.szSubpictureLabel[0], "[0] English (0x20)");
        for (int i = 0; i < 16; ++i) {
            // The three low bytes of each 32-bit palette entry, most significant first, become the
            // three components of the title's palette row.
            EXPECT_EQ(title.palette[size_t(i)][0], uint8_t(pgc->palette[i] >> 16));
            EXPECT_EQ(title.palette[size_t(i)][1], uint8_t(pgc->palette[i] >> 8));
            EXPECT_EQ(title.palette[size_t(i)][2], uint8_t(pgc->palette[i]));
        }
    }
    // Title 0 has two chapters, title 2 two VOBs.
    const auto& titles = list.DVDGetTitleList();
    // Title 0 is expected to have two chapters, so its last cell lies in chapter 1. Title 2 spans
    // two VOBs, so its first and last cells differ in VOB id.
    EXPECT_EQ(titles[0].pCells.back().llChapter, 1);
    EXPECT_NE(titles[2].pCells.front().wVobId, titles[2].pCells.back().wVobId);
}

// A missing file must fail with no title set and leave the title list empty. It must also send
// exactly two messages at level 1 through the callback, in this order.
TEST(TitleList, ParseTitleSetReportsFailure) {
    TitleList list;
    std::vector<std::string> messages;
    list.SetMessageCallback([&](const char* text, int level) {
        messages.push_back(std::to_string(level) + ":" + text);
        return 0;
    });
    EXPECT_EQ(list.DVDParseTitleSet(fixtures::TempDir() + "/no-such.IFO"), nullptr);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("1:Unable to parse as an IFO-File."), std::string::npos);
    EXPECT_EQ(messages[1], "1:IFO parsing failed.");
    EXPECT_TRUE(list.DVDGetTitleList().empty());
    EXPECT_TRUE(list.VTSParseIFO(""));
}

// --- Edge cases on built IFO files -----------------------------------------

const DVDTitleInfo& Parse(TitleList& list, const dvdtest::IfoSpec& spec) {
    // Uses EXPECT rather than ASSERT so the calling case goes on after a failed parse. When no
    // title came out, a static default title is returned so callers can still read zero counts;
    // the reference is valid only while the list lives.
    EXPECT_TRUE(list.ParseIFOBytes(dvdtest::BuildIfo(spec))) << list.LastError();
    static const DVDTitleInfo none;
    return list.DVDGetTitleList().empty() ? none : list.DVDGetTitleList()[0];
}

// Each case sets the audio attributes and the first chain's audio controls, then checks track
// count, labels and codings in output order.
TEST(TitleListEdges, AudioTracksAndLabels) {
    struct Case {
        std::vector<dvdtest::AudioAttr> attrs;
        std::vector<uint16_t> controls;
        int tracks;
        std::vector<std::string> labels;
        std::vector<int> codings;
    };
    // In the fourth case stream 1 (MPEG1, code two spaces) sorts before stream 3 (DTS, unknown
    // code giving an empty name, hence the leading space). In the sixth, all controls name stream
    // 1: French LPCM makes a track, English AC3 a second, then German LPCM replaces the French. In
    // the last, the 0x8200 control sits at index 1 with only one attribute, so the scan never
    // reaches it.
    const Case cases[] = {
        {{{0, 2, {'e', 'n'}}, {0, 2, {'e', 'n'}}},
         {0x8000, 0x8000},
         1,
         {"English AC3 2ch (0x80)"},
         {0}},
        {{{0, 6, {'e', 'n'}}}, {0x8100}, 1, {"English AC3 6ch (0x81)"}, {0}},
        {{{4, 2, {'d', 'e'}}}, {0x8000}, 1, {"Deutsch LPCM 2ch (0xA0)"}, {4}},
        {{{6, 6, {'x', 'q'}}, {2, 2, {' ', ' '}}},
         {0x8300, 0x8100},
         2,
         {"Not Specified MPEG1 2ch (0xC1)", " DTS 6ch (0x8B)"},
         {2, 6}},
        // Codings sharing a stream number are tracks of their own, in
        // control order within the number.
        {{{0, 2, {'e', 'n'}}, {2, 2, {'d', 'e'}}, {4, 2, {'f', 'r'}}, {0, 6, {'e', 's'}}},
         {0x8000, 0x8000, 0x8000, 0x8100},
         4,
         {"English AC3 2ch (0x80)", "Deutsch MPEG1 2ch (0xC0)", "Francais LPCM 2ch (0xA0)",
          "Espanol AC3 6ch (0x81)"},
         {0, 2, 4, 0}},
        {{{4, 2, {'f', 'r'}}, {0, 2, {'e', 'n'}}, {4, 2, {'d', 'e'}}},
         {0x8100, 0x8100, 0x8100},
         2,
         {"Deutsch LPCM 2ch (0xA1)", "English AC3 2ch (0x81)"},
         {4, 0}},
        // Unavailable controls and controls beyond the attribute count are not tracks.
        {{{0, 2, {'e', 'n'}}}, {0x0000, 0x8200}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        dvdtest::IfoSpec spec;
        spec.audio = c.attrs;
        spec.chains[0].audioControl = c.controls;
        TitleList list;
        const DVDTitleInfo& t = Parse(list, spec);
        ASSERT_EQ(t.nAudio, c.tracks);
        for (int k = 0; k < c.tracks; ++k) {
            EXPECT_EQ(t.szAudioLabel[size_t(k)], c.labels[size_t(k)]);
            EXPECT_EQ(t.iAudioCoding[size_t(k)], c.codings[size_t(k)]);
        }
    }
}

// The single control 0x80010203 names streams 0, 1, 2 and 3 in its four fields, high to low. The
// video byte decides which fields count, so the marked streams are 1 to 3, then 1 and 2, then 0
// alone; labels show 0x20 plus the stream.
TEST(TitleListEdges, SubpictureMarking) {
    struct Case {
        uint8_t video;
        std::vector<std::string> labels;
        std::vector<int> streams;
    };
    const Case cases[] = {
        {0x00, {"[0] English (0x21)", "[1] English (0x22)", "[2] English (0x23)"}, {1, 2, 3}},
        {0x02, {"[0] English (0x21)", "[1] English (0x22)"}, {1, 2}},  // no automatic pan-and-scan
        {0x01, {"[0] English (0x20)"}, {0}},  // no automatic letterbox: 4:3 only
    };
    for (const Case& c : cases) {
        dvdtest::IfoSpec spec;
        spec.videoByte = c.video;
        spec.subpictureLangs = {"en"};
        spec.chains[0].subpictureControl = {0x80010203u};
        TitleList list;
        const DVDTitleInfo& t = Parse(list, spec);
        ASSERT_EQ(t.nSubpictures, int(c.labels.size()));
        for (size_t k = 0; k < c.labels.size(); ++k) {
            EXPECT_EQ(t.szSubpictureLabel[k], c.labels[k]);
            EXPECT_EQ(t.iSubpictureStream[k], c.streams[k]);
        }
        EXPECT_EQ(t.palette[3][0], 48);
        EXPECT_EQ(t.palette[3][1], 131);
    }
    // A spec with no subpicture streams gives no subpicture tracks, and the palette stays zero.
    dvdtest::IfoSpec none;
    TitleList list;
    const DVDTitleInfo& t = Parse(list, none);
    EXPECT_EQ(t.nSubpictures, 0);
    EXPECT_EQ(t.palette[3][0], 0);  // no tracks: no palette
}

// Uses five cells with categories 0 to 3 and then 0. The test checks the angle byte for each
// category, chapters from program map {1, 3, 5}, sector ranges i*100 to i*100+99, and two cell
// durations.
TEST(TitleListEdges, AngleBytesChaptersAndDurations) {
    dvdtest::IfoSpec spec;
    dvdtest::ChainSpec& ch = spec.chains[0];
    ch.cells.assign(5, dvdtest::CellSpec{});
    const int categories[5] = {0, 1, 2, 3, 0};
    for (int i = 0; i < 5; ++i) {
        ch.cells[size_t(i)].category = categories[i];
        ch.cells[size_t(i)].first = uint32_t(i * 100);
        ch.cells[size_t(i)].last = uint32_t(i * 100 + 99);
        ch.cells[size_t(i)].cell = uint8_t(i + 1);
    }
    // 0x30 is 30 seconds, and 0xD2 has top bits 3, meaning 30 fps, with 12 frames: 90 + 12/30 =
    // 90.4 s.
    const uint8_t t9012[4] = {0x00, 0x01, 0x30, 0xD2};  // 00:01:30 and 12 frames at 30 fps
    std::memcpy(ch.cells[0].time, t9012, 4);
    // In 0x50, top bits 1 select 25 fps with 10 frames: 2 + 10/25 = 2.4 s.
    const uint8_t t25[4] = {0x00, 0x00, 0x02, 0x50};  // 2 s and 10 frames at 25 fps
    std::memcpy(ch.cells[1].time, t25, 4);
    ch.programMap = {1, 3, 5};
    // The chain's total time gives the label 01:02:03, and its frame byte does not appear.
    const uint8_t total[4] = {0x01, 0x02, 0x03, 0x40};
    std::memcpy(ch.time, total, 4);
    // The prohibited operations are expected back unchanged in dwProhibitedOps.
    ch.prohibited = 0x01020304;
    TitleList list;
    const DVDTitleInfo& t = Parse(list, spec);
    ASSERT_EQ(t.nCells, 5);
    const uint8_t angles[5] = {0x11, 0x31, 0x32, 0x33, 0x11};
    const int64_t chapters[5] = {0, 0, 1, 1, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.pCells[size_t(i)].bAngle, angles[i]) << i;
        EXPECT_EQ(t.pCells[size_t(i)].llChapter, chapters[i]) << i;
        EXPECT_EQ(t.pCells[size_t(i)].llFirstSector, i * 100);
        EXPECT_EQ(t.pCells[size_t(i)].llLastSector, i * 100 + 99);
    }
    EXPECT_DOUBLE_EQ(t.pCells[0].dbDuration, 90.4);
    EXPECT_DOUBLE_EQ(t.pCells[1].dbDuration, 2.4);
    EXPECT_EQ(t.szLabel, "[00] Length:01:02:03");
    EXPECT_EQ(t.dwProhibitedOps, 0x01020304u);
}

// Offsets and counts that point past the loaded tables never index outside them.
TEST(TitleListEdges, OutOfRangeTablesAreAbsent) {
    {
        // A program map entry 0 (first cell "0") starts at the first cell.
        dvdtest::IfoSpec spec;
        spec.chains[0].cells.assign(2, dvdtest::CellSpec{});
        // Entry 0 minus one is -1, which is at or before every cell, so cell 0 is in chapter 0.
        // Entry 2 puts cell 1 in chapter 1.
        spec.chains[0].programMap = {0, 2};
        TitleList list;
        const DVDTitleInfo& t = Parse(list, spec);
        ASSERT_EQ(t.nCells, 2);
        EXPECT_EQ(t.pCells[0].llChapter, 0);
        EXPECT_EQ(t.pCells[1].llChapter, 1);
    }
    {
        // A chain offset beyond the table: the chain has no cells or tracks.
        std::vector<uint8_t> bytes = dvdtest::BuildIfo(dvdtest::IfoSpec{});
        // The chain table starts at byte 2048, with an 8-byte header followed by 8-byte search
        // pointers. Offset 4 into the first pointer is its chain offset, set here far past the
        // file; the file must still parse, with one title of no cells.
        dvdtest::Put32(bytes, 2048 + 8 + 4, 0x7FFFFFF0u);
        TitleList list;
        ASSERT_TRUE(list.ParseIFOBytes(bytes));
        ASSERT_EQ(list.DVDGetTitleList().size(), 1u);
        EXPECT_EQ(list.DVDGetTitleList()[0].nCells, 0);
    }
    {
        // A cell table offset pointing outside.
        std::vector<uint8_t> bytes = dvdtest::BuildIfo(dvdtest::IfoSpec{});
        // The first chain starts after the table's 8-byte header and one 8-byte pointer. Offset
        // 0xE8 into a chain holds the 16-bit cell playback table offset, which is pointed outside
        // here.
        const size_t chain = 2048 + 16;
        dvdtest::Put16(bytes, chain + 0xE8, 0xFFF0);
        TitleList list;
        ASSERT_TRUE(list.ParseIFOBytes(bytes));
        ASSERT_EQ(list.DVDGetTitleList().size(), 1u);
        EXPECT_EQ(list.DVDGetTitleList()[0].nCells, 0);
    }
}

// A count larger than the table it counts refuses the file, with the reason.
TEST(TitleListDamage, CountsBeyondTheirTablesAreRefused) {
    // A file with two chains, the first holding two cells, must parse cleanly first, so each case
    // below differs from a good file by one count.
    dvdtest::IfoSpec two;
    two.chains.assign(2, dvdtest::ChainSpec{});
    two.chains[0].cells.assign(2, dvdtest::CellSpec{});
    const std::vector<uint8_t> good = dvdtest::BuildIfo(two);
    TitleList check;
    ASSERT_TRUE(check.ParseIFOBytes(good)) << check.LastError();
    // chain0 is the table start plus its 8-byte header and two 8-byte pointers. Inside a chain,
    // byte 2 is the program count and byte 3 the cell count.
    const size_t table = 2048, chain0 = table + 8 + 2 * 8;
    struct Case {
        const char* what;
        size_t at;
        int bytes;  // 1 or 2
        uint32_t value;
        const char* reason;  // part of the reason given
    };
    // A chain count of 3 makes a third search pointer overlap the first chain's bytes. Bytes 0x202
    // and 0x254 are the title set's audio and subpicture stream counts, set here to 9 and 33.
    const Case cases[] = {
        {"chain count 0xFFFF", table, 2, 0xFFFF, "65535 program chains listed"},
        {"one chain more", table, 2, 3, "runs into program chain 0"},
        {"nine audio streams", 0x202, 2, 9, "9 audio streams"},
        {"33 subpicture streams", 0x254, 2, 33, "33 subpicture streams"},
        {"200 cells in a table of 2", chain0 + 3, 1, 200, "lists 200 cells"},
        {"3 cells in a table of 2", chain0 + 3, 1, 3, "lists 3 cells"},
        {"5 programs in a map of 4 bytes", chain0 + 2, 1, 5, "lists 5 programs"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.bytes == 2)
            dvdtest::Put16(bytes, c.at, c.value);
        else
            bytes[c.at] = uint8_t(c.value);
        TitleList list;
        // A refused file must leave no titles and give a reason that contains the case's text.
        EXPECT_FALSE(list.ParseIFOBytes(bytes)) << c.what;
        EXPECT_TRUE(list.DVDGetTitleList().empty()) << c.what;
        EXPECT_NE(list.LastError().find(c.reason), std::string::npos)
            << c.what << ": " << list.LastError();
    }
}

// The authored title set with 0xFFFF program chains: libdvdread refuses it,
// and so does the parser (by the file, with the reason).
TEST(TitleListDamage, OutOfRangeChainCountIsRefusedLikeLibdvdread) {
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    const std::string folder = dvdfix::NewFolder("chains") + "/VIDEO_TS";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> bytes = dvdfix::ReadFile(set.ifo);
    // Bytes 0xCC to 0xCF hold the chain table's sector number, big-endian. Multiplying by 2048
    // gives its byte offset, where the 16-bit chain count is overwritten.
    const size_t table =
        size_t(bytes[0xCC] << 24 | bytes[0xCD] << 16 | bytes[0xCE] << 8 | bytes[0xCF]) * 2048;
    ASSERT_LT(table + 2, bytes.size());
    dvdtest::Put16(bytes, table, 0xFFFF);
    // The IFO and its backup get the same damage, so neither copy can be read. The VIDEO_TS files
    // and one VOB are copied so the folder still opens as a disc.
    for (const char* name : {"/VTS_01_0.IFO", "/VTS_01_0.BUP"})
        dvdfix::WriteFile(folder + name, bytes);
    for (const char* name : {"/VIDEO_TS.IFO", "/VIDEO_TS.BUP"})
        std::filesystem::copy_file(set.folder + name, folder + name);
    std::filesystem::copy_file(set.vobs[0], folder + "/VTS_01_1.VOB");
    {
        DvdRead ref(folder);
        ASSERT_NE(ref.dvd, nullptr);
        EXPECT_EQ(ref.ifo, nullptr);
    }
    TitleList list;
    std::vector<std::string> messages;
    list.SetMessageCallback([&](const char* text, int) {
        messages.push_back(text);
        return 0;
    });
    EXPECT_EQ(list.DVDParseTitleSet(folder + "/VTS_01_0.IFO"), nullptr);
    EXPECT_TRUE(list.DVDGetTitleList().empty());
    EXPECT_NE(list.LastError().find("65535 program chains listed"), std::string::npos)
        << list.LastError();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "IFO parsing failed.");
}

TEST(TitleListEdges, RefusesWhatIsNoIfo) {
    std::vector<uint8_t> bytes = dvdtest::BuildIfo(dvdtest::IfoSpec{});
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // Each copy breaks one thing: the first identifier byte, the chain table sector at 0xCC (set
    // beyond the file), or the table's 32-bit end field at 2048 + 4 (set past the file). The two
    // short copies end before the header is complete or exactly where the table would begin.
    std::vector<uint8_t> noId = bytes;
    noId[0] = 'X';
    std::vector<uint8_t> farTable = bytes;
    dvdtest::Put32(farTable, 0xCC, 0x00FFFFFF);
    std::vector<uint8_t> longTable = bytes;
    dvdtest::Put32(longTable, 2048 + 4, 0x7FFFFFFF);
    const Case cases[] = {{"empty", {}},
                          {"short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000)},
                          {"no identifier", noId},
                          {"table outside the file", farTable},
                          {"table longer than the file", longTable},
                          {"no table", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2048)}};
    // Every case must fail with a reason and leave the title list empty.
    for (const Case& c : cases) {
        TitleList list;
        EXPECT_FALSE(list.ParseIFOBytes(c.data)) << c.what;
        EXPECT_FALSE(list.LastError().empty()) << c.what;
        EXPECT_TRUE(list.DVDGetTitleList().empty()) << c.what;
    }
}

TEST(TitleListEdges, Languages) {
    EXPECT_STREQ(dvd::LanguageName(' ', ' '), "Not Specified");
    EXPECT_STREQ(dvd::LanguageName(0, 0), "???");
    EXPECT_STREQ(dvd::LanguageName('b', 'n'), "Bengali; Bangla");
    EXPECT_STREQ(dvd::LanguageName('z', 'u'), "Zulu");
    EXPECT_STREQ(dvd::LanguageName('q', 'q'), "");
}

// Truncated and bit-flipped copies of an authored IFO end with a result, never a crash.
TEST(TitleListDamage, TruncatedAndBitFlippedFiles) {
    const std::string ifo = dvdfix::AuthoredSet().ifo;
    const int64_t size = int64_t(std::filesystem::file_size(ifo));
    // Cuts before byte 2048 + 8 leave no complete chain table header and must fail. Longer cuts
    // may parse, but any failure must still come with a reason.
    for (int64_t cut : {int64_t(0), int64_t(100), int64_t(2047), int64_t(2048), int64_t(2100),
                        size / 2, size - 1}) {
        TitleList list;
        const bool ok = list.VTSParseIFO(fixtures::TruncatedCopy(ifo, cut));
        if (cut < 2048 + 8) {
            EXPECT_FALSE(ok) << cut;
        }
        if (!ok) {
            EXPECT_FALSE(list.LastError().empty());
        }
    }
    // The forty bit-flipped copies need not parse. Any titles that do come out must keep the cell
    // count equal to the cell vector's size and stay within 8 audio and 32 subpicture tracks.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TitleList list;
        list.VTSParseIFO(fixtures::BitFlippedCopy(ifo, seed, 24, 0));
        for (const DVDTitleInfo& t : list.DVDGetTitleList()) {
            EXPECT_EQ(size_t(t.nCells), t.pCells.size());
            EXPECT_LE(t.nAudio, 8);
            EXPECT_LE(t.nSubpictures, 32);
        }
    }
}

// VTSSummary reports the chain count, cell count and longest duration of an IFO, and the authored
// set has 3 chains. A missing file fails with the same message the title list gives.
TEST(TitleListDamage, Summary) {
    double longest = 0;
    int cells = 0, chains = 0;
    std::string error;
    ASSERT_TRUE(dvd::VTSSummary(dvdfix::AuthoredSet().ifo, &longest, &cells, &chains, &error))
        << error;
    EXPECT_EQ(chains, 3);
    EXPECT_GE(cells, 4);
    EXPECT_GE(longest, 2.0);
    EXPECT_FALSE(
        dvd::VTSSummary(fixtures::TempDir() + "/none.IFO", &longest, &cells, &chains, &error));
    EXPECT_NE(error.find("Unable to parse as an IFO-File."), std::string::npos);
}

}  // namespace
