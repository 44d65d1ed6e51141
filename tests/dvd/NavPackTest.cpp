// The pack parser on sectors built byte by byte: which sectors are kept,
// time stamps, sequence-header rewriting, reports and the name tables; and
// its payload hooks on an authored VOB against libavformat's packets.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "DvdFixtures.h"
#include "Fixtures.h"
#include "nav/PackParser.h"
#include "nav/TitleList.h"

namespace {

using dvd::PackParser;

// Builds one 2048-byte program stream sector. It starts with a fixed 14-byte pack header, adds PES
// packets in call order, and ends with a padding packet that fills the rest.
struct Sector {
    std::vector<uint8_t> b;
    Sector() {
        const uint8_t pack[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
        b.assign(pack, pack + 14);
    }
    // A PES packet here is the start code, the stream id, a 16-bit big-endian body length, and
    // then the body.
    void Pes(uint8_t id, const std::vector<uint8_t>& body) {
        b.insert(b.end(), {0, 0, 1, id, uint8_t(body.size() >> 8), uint8_t(body.size())});
        b.insert(b.end(), body.begin(), body.end());
    }
    // Appends an 18-byte system header: start code 0xBB followed by a 12-byte body.
    void SystemHeader() {
        b.insert(b.end(), {0, 0, 1, 0xBB, 0, 12, 0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF, 0xB9, 0xE0,
                           0xE8, 0xB8, 0xC0, 0x20});
    }
    std::vector<uint8_t> Finish() {
        // Finish must be the last call, since the padding packet's own 6-byte header is counted to
        // make exactly 2048 bytes. A video sector (14 + 6 + 1500 bytes) gets 522 padding bytes,
        // while a navigation sector is already full and gets an empty padding packet.
        const size_t pad = 2048 - b.size() - 6;
        Pes(0xBE, std::vector<uint8_t>(pad, 0xFF));
        return b;
    }
};

// Builds a navigation sector holding a system header, then a PCI and a DSI packet on stream 0xBF.
// The DSI's first byte, 1, is its sub-stream id, and bytes 25-26 and 28 carry the VOB id and cell
// id the parser matches against the wanted cells.
std::vector<uint8_t> Nav(int vob, int cell) {
    Sector s;
    s.SystemHeader();
    std::vector<uint8_t> pci(0x3D4, 0), dsi(0x3FA, 0);
    dsi[0] = 1;
    dsi[25] = uint8_t(vob >> 8);
    dsi[26] = uint8_t(vob);
    dsi[28] = uint8_t(cell);
    s.Pes(0xBF, pci);
    s.Pes(0xBF, dsi);
    return s.Finish();
}

// A video sector: MPEG-2 PES header with a PTS and a payload that may start with a sequence header.
std::vector<uint8_t> Video(uint64_t pts, bool sequence, uint8_t marker) {
    Sector s;
    // The PES header is a flags byte set for a PTS only, a header data length of 5, and the 33-bit
    // PTS split into five bytes with marker bits. TimesCountsAndReports sets all 33 bits to check
    // that no bit is lost.
    std::vector<uint8_t> body = {0x81,
                                 0x80,
                                 5,
                                 uint8_t(0x21 | ((pts >> 29) & 0x0E)),
                                 uint8_t(pts >> 22),
                                 uint8_t(((pts >> 14) & 0xFE) | 1),
                                 uint8_t(pts >> 7),
                                 uint8_t(((pts << 1) & 0xFE) | 1)};
    // The optional sequence header is what the parser reads its width, height, aspect and
    // frame-rate reports from.
    if (sequence) body.insert(body.end(), {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0xFF, 0xFF});
    // Filling the body to 1500 bytes with the marker puts that marker in the last body byte, which
    // identifies the sector once it is kept.
    body.resize(1500, marker);
    s.Pes(0xE0, body);
    return s.Finish();
}

// Records every sector the parser hands to the title buffer and returns n to report everything as
// written.
struct KeptRecorder : dvd::KeptSectorSink {
    std::vector<uint8_t>
        markers;  // the marker byte of each kept sector (its last byte before padding)
    std::vector<std::vector<uint8_t>> sectors;
    size_t TitleBufferWrite(const uint8_t* bytes, size_t n) override {
        sectors.emplace_back(bytes, bytes + n);
        // The 14 pack bytes, plus the 6 PES header bytes, plus 1499 reach the last byte of a video
        // sector's 1500-byte body.
        markers.push_back(bytes[14 + 6 + 1499]);
        return n;
    }
};

std::string WriteSectors(const std::vector<std::vector<uint8_t>>& sectors,
                         const std::string& name) {
    std::vector<uint8_t> all;
    for (const auto& s : sectors) all.insert(all.end(), s.begin(), s.end());
    const std::string path = dvdfix::NewFolder("packs") + "/" + name;
    dvdfix::WriteFile(path, all);
    return path;
}

std::vector<dvd::DVDCellInfo> Cells(std::initializer_list<std::pair<int, int>> ids) {
    std::vector<dvd::DVDCellInfo> cells;
    for (auto [vob, cell] : ids) {
        dvd::DVDCellInfo c;
        c.wVobId = uint16_t(vob);
        c.bCellId = uint8_t(cell);
        cells.push_back(c);
    }
    return cells;
}

// Walks a whole file with a fresh or caller-given parser and returns the marker of each kept
// sector. The guard stops the loop after 10000 reads if the parser never ends, and a clean walk
// must end with kEnd.
std::vector<uint8_t> Parse(const std::string& path, const std::vector<dvd::DVDCellInfo>* cells,
                           bool check, std::vector<std::string>* messages = nullptr,
                           PackParser* out = nullptr) {
    PackParser local;
    PackParser& p = out ? *out : local;
    p.PackParserReset({path});
    if (messages)
        p.SetMessageCallback([messages](const char* t, int) {
            messages->push_back(t);
            return 0;
        });
    KeptRecorder kept;
    EXPECT_EQ(p.PackParserOpen(&kept), 0);
    int r = 0;
    for (int guard = 0; guard < 10000 && (r = p.PackParserReadPack(cells, check)) == 0; ++guard) {
    }
    EXPECT_EQ(r, PackParser::kEnd);
    p.PackParserClose();
    return kept.markers;
}

// The file holds, in order, VOB 1 cell 1 (markers 1 and 2), cell 2 (3), VOB 2 cell 1 (4), then VOB
// 1 cell 1 again (5).
TEST(PackParser, KeepsTheSectorsOfWantedCells) {
    const std::string path = WriteSectors(
        {Nav(1, 1), Video(0, true, 1), Video(3600, false, 2), Nav(1, 2), Video(7200, false, 3),
         Nav(2, 1), Video(9000, false, 4), Nav(1, 1), Video(9900, false, 5)},
        "cells.vob");
    struct Case {
        std::vector<dvd::DVDCellInfo> cells;
        bool check;
        std::vector<uint8_t> kept;  // video markers; nav sectors read as 0xFF-padded
    };
    // Cell id 255 keeps every cell of VOB 1, VOB id 0xFFFF keeps cell 1 of every VOB, and a cell
    // that matches nothing keeps nothing. Passing check as false, or an empty cell list, keeps
    // every sector.
    const Case cases[] = {
        {Cells({{1, 1}}), true, {0, 1, 2, 0, 5}},
        {Cells({{1, 2}}), true, {0, 3}},
        {Cells({{1, 255}}), true, {0, 1, 2, 0, 3, 0, 5}},
        {Cells({{0xFFFF, 1}}), true, {0, 1, 2, 0, 4, 0, 5}},
        {Cells({{3, 1}}), true, {}},
        {Cells({{3, 1}}), false, {0, 1, 2, 0, 3, 0, 4, 0, 5}},
        {{}, true, {0, 1, 2, 0, 3, 0, 4, 0, 5}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> kept = Parse(path, &c.cells, c.check);
        // 0xFF is mapped to 0 so that a kept non-video sector compares as 0.
        for (uint8_t& m : kept) m = m == 0xFF ? 0 : m;
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(PackParser, TimesCountsAndReports) {
    // With all 33 PTS bits set, firstTime is 8589934591 / 90 in milliseconds, which is the
    // 26:30:43.718 shown in the report below.
    const uint64_t allBits = (uint64_t(1) << 33) - 1;
    const std::string path =
        WriteSectors({Nav(1, 1), Video(allBits, true, 1), Video(90, false, 2)}, "times.vob");
    std::vector<std::string> messages;
    PackParser p;
    const auto cells = Cells({{1, 1}});
    Parse(path, &cells, true, &messages, &p);
    EXPECT_DOUBLE_EQ(p.Streams()[0xE0].firstTime, 8589934591.0 / 90.0);
    EXPECT_EQ(p.Streams()[0xE0].packets, 2u);
    // Each video packet's counted bytes leave out 8 header bytes (two flag bytes, the length byte
    // and 5 PTS bytes): 2 × 1492 = 2984.
    EXPECT_EQ(p.Streams()[0xE0].bytes, 2u * (1500 - 8));
    // The one navigation sector holds two 0xBF packets, and three packs and one system header were
    // read in all.
    EXPECT_EQ(p.Streams()[0xBF].packets, 2u);
    EXPECT_EQ(p.PackCount(), 3u);
    EXPECT_EQ(p.SystemHeaderCount(), 1u);
    auto has = [&](const std::string& text) {
        for (const std::string& m : messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("  Found VOB-ID: 01/CELL-ID: 01 [@LBA 1]"));
    EXPECT_TRUE(has("Saving 0xE0 = Video 0 [PTS 26:30:43.718 @LBA 2]"));
    EXPECT_TRUE(has("  Width = 720"));
    EXPECT_TRUE(has("  Height = 576"));
    EXPECT_TRUE(has("  Aspect-ratio = [2] 4:3 display"));
    EXPECT_TRUE(has("  Frame-rate = [3] 25 fps"));
    messages.clear();
    // The summary goes out through the message callback, so the callback is set again before
    // PackParserSummary.
    p.SetMessageCallback([&](const char* t, int) {
        messages.push_back(t);
        return 0;
    });
    p.PackParserSummary();
    EXPECT_EQ(messages[0], "Summary:");
    EXPECT_TRUE(has("MPEG Packs = 3"));
    EXPECT_TRUE(has("Video 0 packets = 2, total bytes = 2984"));
}

TEST(PackParser, OverridesRewriteTheSequenceHeader) {
    const std::string path = WriteSectors({Nav(1, 1), Video(0, true, 1)}, "override.vob");
    PackParser p;
    p.PackParserReset({path});
    // The overrides are set between reset and open so they apply to the sequence headers of the
    // kept sectors.
    p.Config().frameRateOverride = 4;
    p.Config().aspectOverride = 3;
    KeptRecorder kept;
    ASSERT_EQ(p.PackParserOpen(&kept), 0);
    while (p.PackParserReadPack(nullptr, false) == 0) {
    }
    ASSERT_EQ(kept.sectors.size(), 2u);
    const std::vector<uint8_t>& v = kept.sectors[1];
    const uint8_t seq[4] = {0, 0, 1, 0xB3};
    const auto at = std::search(v.begin(), v.end(), seq, seq + 4) - v.begin();
    // Byte 7 after the sequence header start code holds the aspect code in its high nibble and the
    // frame-rate code in its low one, so overrides 3 and 4 give 0x34.
    EXPECT_EQ(v[size_t(at) + 7], 0x34);
}

TEST(PackParser, StrayBytesCloseTheParser) {
    std::vector<uint8_t> junk = Video(0, false, 1);
    // Byte 14 is the first byte of the PES start code, right after the 14-byte pack header.
    junk[14] = 0x12;  // the PES start code is gone
    const std::string path = WriteSectors({Nav(1, 1), junk}, "junk.vob");
    PackParser p;
    p.PackParserReset({path});
    KeptRecorder kept;
    ASSERT_EQ(p.PackParserOpen(&kept), 0);
    int r = 0;
    while ((r = p.PackParserReadPack(nullptr, false)) == 0) {
    }
    // Bad data ends the walk with kBadData and closes the parser, so a further read gives
    // kNotOpen. A missing file fails at open with kOpenFailed.
    EXPECT_EQ(r, PackParser::kBadData);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(p.PackParserReadPack(nullptr, false), PackParser::kNotOpen);
    PackParser none;
    none.PackParserReset({fixtures::TempDir() + "/none.vob"});
    EXPECT_EQ(none.PackParserOpen(&kept), PackParser::kOpenFailed);
}

// The payload hooks of a walk over the authored VOB for one title's cell
// hand out, stream by stream, the packets libavformat demuxes from that
// cell's sectors: every navigation packet (PCI and DSI) of the cell and none
// of the others, and each private-stream-1 payload from the byte after its
// sub-stream id to its end.
TEST(PackParser, PayloadHooksHandOutWhatLibavformatDemuxes) {
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    dvd::TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(set.ifo));
    // Title 1 of the authored set has one cell. Its sectors, first to last inclusive, are cut into
    // a file of their own so libavformat demuxes only that cell.
    const std::vector<dvd::DVDCellInfo> cells = list.DVDGetTitleList().at(1).pCells;
    ASSERT_EQ(cells.size(), 1u);
    const std::vector<uint8_t> vob = dvdfix::ReadFile(set.vobs[0]);
    const std::string cellFile = dvdfix::NewFolder("cell") + "/cell.vob";
    dvdfix::WriteFile(cellFile,
                      std::vector<uint8_t>(vob.begin() + long(cells[0].llFirstSector * 2048),
                                           vob.begin() + long((cells[0].llLastSector + 1) * 2048)));
    const dvdfix::Demuxed ref = dvdfix::DemuxWithLibav({cellFile});

    PackParser p;
    p.PackParserReset({set.vobs[0]});
    std::map<int, std::vector<std::vector<uint8_t>>> got;
    // Builds a hook that appends each payload under its key and returns true.
    auto hook = [&got](int key) {
        return [&got, key](const uint8_t* data, size_t n, int) {
            got[key].emplace_back(data, data + n);
            return true;
        };
    };
    // Hooks go on the stream ids for navigation, video and MPEG audio, and on sub-stream ids 0x80,
    // 0xA0 and 0x20 under private stream 1. The walk reads the full VOB and keeps only the cell.
    for (int id : {0xBF, 0xE0, 0xC0}) p.Streams()[size_t(id)].callback = hook(id);
    for (int sub : {0x80, 0xA0, 0x20}) p.SubStreams()[size_t(sub)].callback = hook(sub);
    KeptRecorder kept;
    ASSERT_EQ(p.PackParserOpen(&kept), 0);
    int r = 0;
    for (int guard = 0; guard < 100000 && (r = p.PackParserReadPack(&cells, true)) == 0; ++guard) {
    }
    EXPECT_EQ(r, PackParser::kEnd);
    p.PackParserClose();

    // libavformat leaves out the 3 bytes of frame count and first access
    // unit pointer that follow the sub-stream id of AC-3 and LPCM packets.
    const std::map<int, size_t> skipped = {{0xBF, 0}, {0xE0, 0}, {0xC0, 0},
                                           {0x80, 3}, {0xA0, 3}, {0x20, 0}};
    for (const auto& [key, skip] : skipped) {
        SCOPED_TRACE("stream " + std::to_string(key));
        ASSERT_TRUE(ref.packets.count(key));
        const auto& want = ref.packets.at(key);
        std::vector<std::vector<uint8_t>> ours = got[key];
        for (auto& packet : ours) {
            ASSERT_GE(packet.size(), skip);
            packet.erase(packet.begin(), packet.begin() + long(skip));
        }
        ASSERT_EQ(ours.size(), want.size());
        for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], want[i]) << "packet " << i;
    }
    // The cell starts with a navigation pack: its PCI is the first packet.
    ASSERT_FALSE(got[0xBF].empty());
    // PCI's sub-stream id is 0 and DSI's is 1.
    EXPECT_EQ(got[0xBF].front()[0], 0);
}

TEST(PackParser, Names) {
    // Times are in milliseconds and print as h:mm:ss.mmm rounded to the nearest millisecond, so
    // 0.5 gives .001. Negative values get a leading minus.
    EXPECT_EQ(PackParser::PackParserFormatTime(3723004.4), "1:02:03.004");
    EXPECT_EQ(PackParser::PackParserFormatTime(-1500), "-0:00:01.500");
    EXPECT_EQ(PackParser::PackParserFormatTime(0.5), "0:00:00.001");
    EXPECT_EQ(PackParser::PackParserStreamName(0xC3), "MPEG1 Audio 3");
    EXPECT_EQ(PackParser::PackParserStreamName(0xE7), "Video 7");
    EXPECT_EQ(PackParser::PackParserStreamName(0xF8), "ITU-T Rec. H.222.1 type E");
    EXPECT_EQ(PackParser::PackParserStreamName(0x42), "other");
    // Codes outside the known tables give a name marked "[?]".
    EXPECT_EQ(PackParser::FrameRateName(4), "[4] 29.97 (30000/1001) fps");
    EXPECT_EQ(PackParser::FrameRateName(9), "[?] unknown frame-rate");
    EXPECT_EQ(PackParser::AspectRatioName(3), "[3] 16:9 display");
    EXPECT_EQ(PackParser::AspectRatioName(0), "[?] unknown aspect-ratio");
}

}  // namespace
