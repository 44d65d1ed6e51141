// A title whose VOB ends inside an I or P picture: the engine hands out every
// picture completed before the end, each in its place, as libavcodec decodes
// them from the whole VOB.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "DvdFixtures.h"
#include "EngineTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSector = 2048;

// One picture of the video elementary stream: its coding type and the
// sectors holding its first and its last byte.
struct PictureSpan {
    int type = 0;
    int64_t firstSector = 0, lastSector = 0;
};

// The pictures whose start codes lie in sectors [first, last] of a VOB, in
// coding order, from the video packets of its packs.
std::vector<PictureSpan> Pictures(const std::vector<uint8_t>& vob, int64_t first, int64_t last) {
    std::vector<uint8_t> es;
    std::vector<int64_t> sectorOf;  // per elementary stream byte
    for (int64_t s = first; s <= last && size_t(s + 1) * kSector <= vob.size(); ++s) {
        const uint8_t* p = vob.data() + size_t(s) * kSector;
        size_t at = 14 + (p[13] & 7);  // the pack header and its stuffing
        while (at + 6 <= kSector && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
            const size_t length = size_t(p[at + 4]) << 8 | p[at + 5];
            if (p[at + 3] == 0xE0 && at + 9 <= kSector) {
                const size_t payload = at + 9 + p[at + 8];
                for (size_t i = payload; i < at + 6 + length && i < kSector; ++i) {
                    es.push_back(p[i]);
                    sectorOf.push_back(s);
                }
            }
            at += 6 + length;
        }
    }
    std::vector<PictureSpan> out;
    for (size_t i = 0; i + 5 < es.size(); ++i) {
        if (es[i] || es[i + 1] || es[i + 2] != 1 || es[i + 3]) continue;
        if (!out.empty()) out.back().lastSector = sectorOf[i - 1];
        out.push_back({(es[i + 5] >> 3) & 7, sectorOf[i], sectorOf.back()});
    }
    return out;
}

TEST(EngineEnd, AVobEndingInsideAReferencePictureKeepsEveryWholePictureInPlace) {
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    const enginetest::Reference ref = enginetest::DecodeReference(set.vobs[0], 0xE0);
    std::map<int, const enginetest::Frame*> byCode;
    for (const enginetest::Frame& f : ref.frames)
        if (f.index >= 0 && !byCode.count(f.index)) byCode[f.index] = &f;

    // Title 1: bar codes 100 to 124 in one cell.
    dvd::TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(set.ifo));
    const dvd::DVDCellInfo cell = list.DVDGetTitleList().at(1).pCells.at(0);
    const std::vector<uint8_t> vob = dvdfix::ReadFile(set.vobs[0]);
    const std::vector<PictureSpan> pictures = Pictures(vob, cell.llFirstSector, cell.llLastSector);
    ASSERT_EQ(pictures.size(), 25u);

    int cuts = 0;
    for (size_t k = 1; k < pictures.size(); ++k) {
        const PictureSpan& p = pictures[k];
        if (p.type == 3 || p.lastSector <= p.firstSector) continue;
        // Sectors before `end` are kept: the picture's start is there, its end is not.
        for (const int64_t end : {p.firstSector + 1, (p.firstSector + 1 + p.lastSector) / 2}) {
            SCOPED_TRACE("picture " + std::to_string(k) + " cut at sector " + std::to_string(end));
            const std::string folder = dvdfix::NewFolder("cut") + "/VIDEO_TS";
            fs::create_directories(folder);
            fs::copy_file(set.ifo, folder + "/VTS_01_0.IFO");
            dvdfix::WriteFile(folder + "/VTS_01_1.VOB",
                              std::vector<uint8_t>(vob.begin(), vob.begin() + long(end * kSector)));
            auto t = enginetest::Open(folder + "/VTS_01_0.IFO", enginetest::Neutral(1));
            ASSERT_EQ(t->result, 0);
            const enginetest::Output out = enginetest::ReadAll(*t);
            // A picture may stand on while the sound plays out.
            std::vector<const enginetest::Frame*> shown;
            for (const enginetest::Frame& f : out.frames)
                if (shown.empty() || shown.back()->index != f.index) shown.push_back(&f);
            // The k pictures coded before the cut one are the first k shown;
            // the cut one may follow as far as it was decoded.
            ASSERT_GE(shown.size(), k);
            ASSERT_LE(shown.size(), k + 1);
            for (size_t i = 0; i < k; ++i) {
                const enginetest::Frame& f = *shown[i];
                ASSERT_EQ(f.index, int(100 + i)) << "frame " << i;
                EXPECT_GE(enginetest::Psnr(f.y, byCode.at(f.index)->y), 50.0) << "frame " << i;
            }
            ++cuts;
        }
    }
    EXPECT_GE(cuts, 6);
}

}  // namespace
