// The DVD reader and title buffer on authored title sets: the sectors kept
// are the title's cells', split and lower-case sets read like the whole,
// positioning, buffering modes, and damaged or unreadable VOB files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "DvdFixtures.h"
#include "Fixtures.h"
#include "nav/DVDReader.h"
#include "nav/TitleList.h"
#include "nav/VobFiles.h"

namespace fs = std::filesystem;

namespace {

using dvd::DVDReader;
using dvd::TitleList;

// Reads the authored set's first VOB once into a function-local static and returns a copy on each
// call, so repeated CellBytes calls do not reread the file.
std::vector<uint8_t> WholeVob() {
    static const std::vector<uint8_t> bytes = dvdfix::ReadFile(dvdfix::AuthoredSet().vobs[0]);
    return bytes;
}

// The bytes of the title's cells, in cell order.
std::vector<uint8_t> CellBytes(const dvd::DVDTitleInfo& t, int64_t from = -1) {
    // Each cell contributes sectors llFirstSector through llLastSector inclusive, at 2048 bytes a
    // sector; with `from` set, cells ending before it are skipped and the cell holding it starts
    // at it, so a cell of sectors 10 to 19 with from 15 gives sectors 15 to 19, 5 * 2048 = 10240
    // bytes.
    const std::vector<uint8_t> vob = WholeVob();
    std::vector<uint8_t> out;
    for (const dvd::DVDCellInfo& c : t.pCells) {
        int64_t first = c.llFirstSector;
        if (from >= 0 && c.llLastSector < from) continue;
        if (from > first) first = from;
        out.insert(out.end(), vob.begin() + long(first * 2048),
                   vob.begin() + long((c.llLastSector + 1) * 2048));
    }
    return out;
}

// Reads the title to its end in chunks of `chunk` bytes (not a sector multiple,
// so the last chunk is partial).
std::vector<uint8_t> ReadAll(DVDReader& r, size_t chunk = 10000, int64_t* last = nullptr) {
    std::vector<uint8_t> out, buf(chunk);
    // The guard caps the loop at 100000 reads, so a reader that never returns zero or less cannot
    // hang the test.
    for (int guard = 0; guard < 100000; ++guard) {
        const int64_t n = r.DVDReaderRead(buf.data(), buf.size());
        // The final return is kept so callers can tell a clean end (0) from a failed read (-1).
        if (last) *last = n;
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// The title list is declared before the reader, so it is constructed first and destroyed after it;
// the reader is opened with the list's address and the chosen title index.
struct OpenTitle {
    TitleList list;
    DVDReader reader;
    OpenTitle(const dvdfix::TitleSet& set, int title, int readMode = 0, int bufferMB = 1,
              bool onDisk = false) {
        EXPECT_TRUE(list.VTSParseIFO(set.ifo)) << list.LastError();
        ok = reader.DVDReaderOpen(set.vobs, readMode, 0, 0, &list, title, bufferMB, onDisk, 0);
        EXPECT_TRUE(ok) << reader.LastError();
    }
    bool ok = false;
};

TEST(DvdReader, KeptSectorsAreTheCells) {
    for (int title = 0; title < 3; ++title) {
        SCOPED_TRACE("title " + std::to_string(title));
        OpenTitle o(dvdfix::AuthoredSet(), title);
        ASSERT_TRUE(o.ok);
        const std::vector<uint8_t> expected = CellBytes(*o.reader.Title());
        ASSERT_FALSE(expected.empty());
        const std::vector<uint8_t> got = ReadAll(o.reader);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_DOUBLE_EQ(o.reader.Title()->dbDuration, dvd::TitleCellDuration(*o.reader.Title()));
        EXPECT_GT(o.reader.Title()->dbDuration, 0.9);
    }
}

// With the raw-sector read mode, title 1 must still yield exactly its cells' bytes, as in the
// default mode.
TEST(DvdReader, RawSectorModeReadsTheCellRanges) {
    OpenTitle o(dvdfix::AuthoredSet(), 1, DVDReader::kRawSectors);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(ReadAll(o.reader) == CellBytes(*o.reader.Title()));
}

// FindVobFiles given only the IFO path must find the same VOB lists the fixtures built, for a set
// split over two files and for a folder named with lower case; then each title read from either
// set must equal the read of the whole set.
TEST(DvdReader, SplitAndLowerCaseSetsReadAsTheWhole) {
    const dvdfix::TitleSet& split = dvdfix::SplitSet();
    ASSERT_EQ(split.vobs.size(), 2u);
    EXPECT_EQ(dvd::FindVobFiles(split.ifo), split.vobs);
    const dvdfix::TitleSet& lower = dvdfix::LowerCaseSet();
    EXPECT_NE(lower.folder.find("my.dvd"), std::string::npos);
    ASSERT_EQ(dvd::FindVobFiles(lower.ifo), lower.vobs);
    for (int title = 0; title < 3; ++title) {
        SCOPED_TRACE("title " + std::to_string(title));
        OpenTitle whole(dvdfix::AuthoredSet(), title);
        const std::vector<uint8_t> expected = ReadAll(whole.reader);
        OpenTitle s(split, title);
        EXPECT_TRUE(ReadAll(s.reader) == expected);
        OpenTitle l(lower, title);
        EXPECT_TRUE(ReadAll(l.reader) == expected);
    }
}

// SplitSector is where the second VOB begins, so file 0 holds cut sectors; an index outside the
// file list reports 0 sectors.
TEST(DvdReader, SeekFindsTheFileAndTheCell) {
    const dvdfix::TitleSet& split = dvdfix::SplitSet();
    const int64_t cut = dvdfix::SplitSector();
    OpenTitle o(split, 1);
    ASSERT_TRUE(o.ok);
    const dvd::DVDTitleInfo& t = *o.reader.Title();
    ASSERT_LE(t.pCells.front().llFirstSector, cut);
    ASSERT_GE(t.pCells.back().llLastSector, cut);
    EXPECT_EQ(o.reader.DVDReaderGetFileSectors(0), cut);
    EXPECT_EQ(o.reader.DVDReaderGetFileSectors(-1), 0);

    // The last sector of the first file, then the first of the second.
    ASSERT_GE(o.reader.DVDReaderSeek(cut - 1), 0);
    EXPECT_EQ(o.reader.DVDReaderGetFileIndex(), 0);
    EXPECT_EQ(o.reader.DVDReaderGetLBA(), cut - 1);
    ASSERT_GE(o.reader.DVDReaderSeek(cut), 0);
    EXPECT_EQ(o.reader.DVDReaderGetFileIndex(), 1);
    EXPECT_EQ(o.reader.DVDReaderFileStart(), cut);
    EXPECT_EQ(o.reader.DVDReaderFindCell(cut), o.reader.CurrentCell());
    // From the nearest navigation pack at or after the sector on, the cells' bytes.
    const std::vector<uint8_t> got = ReadAll(o.reader);
    const std::vector<uint8_t> tail = CellBytes(t, cut);
    ASSERT_FALSE(got.empty());
    ASSERT_LE(got.size(), tail.size());
    // Reverse iterators make std::equal check that got is the tail of tail; the ASSERT_LE above
    // keeps tail's range long enough.
    EXPECT_TRUE(std::equal(got.rbegin(), got.rend(), tail.rbegin()));

    // end is one past the last sector of both files, so seeking there and to a negative sector
    // must fail, and looking up a cell past the end gives 0.
    const int64_t end = o.reader.DVDReaderGetFileSectors(0) + o.reader.DVDReaderGetFileSectors(1);
    EXPECT_LT(o.reader.DVDReaderSeek(end), 0);
    EXPECT_LT(o.reader.DVDReaderSeek(-5), 0);
    EXPECT_EQ(o.reader.DVDReaderFindCell(end + 100), 0);
}

// VOB numbers 1, 2 and 4 exist but 3 does not, so the search keeps only 1 and 2; a path not ending
// in the IFO name, and an empty path, both give no files.
TEST(DvdReader, FindVobFilesStopsAtTheFirstGap) {
    const std::string folder = dvdfix::NewFolder("gap.set");
    for (const char* n : {"VTS_02_0.IFO", "VTS_02_1.VOB", "VTS_02_2.VOB", "VTS_02_4.VOB"})
        dvdfix::WriteFile(folder + "/" + n, {1, 2, 3});
    const std::vector<std::string> vobs = dvd::FindVobFiles(folder + "/VTS_02_0.IFO");
    ASSERT_EQ(vobs.size(), 2u);
    EXPECT_EQ(vobs[1], folder + "/VTS_02_2.VOB");
    EXPECT_TRUE(dvd::FindVobFiles(folder + "/ifo").empty());
    EXPECT_TRUE(dvd::FindVobFiles("").empty());
}

// Expected capacity is the megabyte count in MiB plus one 2048-byte sector; 0 MB gives 1 MiB, and
// on disk 10 MB gives 2 MiB; 2048 << 20 is 2^31, one past what an int holds, so these are computed
// in size_t.
TEST(DvdReader, BufferSizes) {
    struct Case {
        int mb;
        bool onDisk;
        size_t capacity;
    };
    const Case cases[] = {{0, false, (1u << 20) + 2048},
                          {10, false, (10u << 20) + 2048},
                          {2048, false, (size_t(2048) << 20) + 2048},  // past what an int holds
                          {4096, false, (size_t(4096) << 20) + 2048},
                          {10, true, (2u << 20) + 2048}};
    for (const Case& c : cases) {
        OpenTitle o(dvdfix::AuthoredSet(), 1, 0, c.mb, c.onDisk);
        EXPECT_EQ(o.reader.BufferCapacity(), c.capacity) << c.mb;
    }
}

// Prebuffering is turned on after open and before the first read; in both modes, reading in
// 4096-byte chunks must still give exactly the cell bytes.
TEST(DvdReader, WholeTitleBufferingInMemoryAndOnDisk) {
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        const std::string folder = dvdfix::NewFolder("titlebuf");
        TitleList list;
        ASSERT_TRUE(list.VTSParseIFO(dvdfix::AuthoredSet().ifo));
        DVDReader r;
        r.DVDReaderSetTempPath(folder);
        ASSERT_TRUE(r.DVDReaderOpen(dvdfix::AuthoredSet().vobs, 0, 0, 0, &list, 0, 1, onDisk, 0))
            << r.LastError();
        // The temporary file has no name in the folder while it is in use.
        EXPECT_TRUE(fs::is_empty(folder));
        r.DVDReaderSetPrebuffer(true);
        EXPECT_TRUE(ReadAll(r, 4096) == CellBytes(*r.Title()));
        EXPECT_TRUE(fs::is_empty(folder));
        r.DVDReaderClose();
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST(DvdReader, PartialLastChunkIsReturned) {
    OpenTitle o(dvdfix::AuthoredSet(), 1);
    const size_t expected = CellBytes(*o.reader.Title()).size();
    // Seven sectors, 14336 bytes; the assertion below makes sure the title is not a multiple of
    // it, so the last read must be partial.
    const size_t chunk = 7 * 2048;
    ASSERT_NE(expected % chunk, 0u);
    std::vector<uint8_t> buf(chunk);
    size_t total = 0;
    int64_t n = 0, previous = 0;
    // The loop stops on the first non-positive read, which must be exactly 0; previous keeps the
    // last positive count, the partial tail, for example 5000 bytes if expected is 3 * 14336 +
    // 5000.
    while ((n = o.reader.DVDReaderRead(buf.data(), chunk)) > 0) {
        previous = n;
        total += size_t(n);
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(size_t(previous), expected % chunk);
    EXPECT_EQ(total, expected);
}

// Five one-sector cells are built by hand with the angle bytes below; opening with 2 as the fourth
// argument must blank cells 1 and 3 (vob id, cell id and duration set to zero) and keep the
// others, so the title lasts 3 × 1.0 = 3.0 seconds.
TEST(DvdReader, AngleFilter) {
    TitleList list;
    list.Titles().resize(1);
    dvd::DVDTitleInfo& t = list.Titles()[0];
    const uint8_t angles[5] = {0x11, 0x31, 0x32, 0x33, 0x11};
    for (int i = 0; i < 5; ++i) {
        dvd::DVDCellInfo c;
        c.llFirstSector = i;
        c.llLastSector = i;
        c.wVobId = 1;
        c.bCellId = uint8_t(i + 1);
        c.bAngle = angles[i];
        c.dbDuration = 1.0;
        t.pCells.push_back(c);
    }
    t.nCells = 5;
    DVDReader r;
    ASSERT_TRUE(r.DVDReaderOpen(dvdfix::AuthoredSet().vobs, 0, 0, 2, &list, 0, 1, false, 0))
        << r.LastError();
    const bool dropped[5] = {false, true, false, true, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.pCells[size_t(i)].wVobId, dropped[i] ? 0 : 1) << i;
        EXPECT_EQ(t.pCells[size_t(i)].bCellId, dropped[i] ? 0 : i + 1) << i;
        EXPECT_EQ(t.pCells[size_t(i)].dbDuration, dropped[i] ? 0.0 : 1.0) << i;
    }
    EXPECT_DOUBLE_EQ(t.dbDuration, 3.0);
}

TEST(DvdReader, OpenFailures) {
    TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(dvdfix::AuthoredSet().ifo));
    std::vector<std::string> messages;
    DVDReader r;
    // The callback prefixes each message with its level in decimal, so the first character of a
    // level-1 message is '1'.
    r.DVDReaderSetMessageCallback([&](const char* text, int level) {
        messages.push_back(std::to_string(level) + text);
        return 0;
    });
    EXPECT_FALSE(
        r.DVDReaderOpen({fixtures::TempDir() + "/none.VOB"}, 0, 0, 0, &list, 0, 1, false, 0));
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("none.VOB"), std::string::npos);
    EXPECT_EQ(messages.back()[0], '1');
    // Title index 7 does not exist in the parsed list, and an empty VOB list cannot be opened;
    // after these failures Reopen fails and Seek returns a negative value.
    EXPECT_FALSE(r.DVDReaderOpen(dvdfix::AuthoredSet().vobs, 0, 0, 0, &list, 7, 1, false, 0));
    EXPECT_FALSE(r.DVDReaderOpen({}, 0, 0, 0, &list, 0, 1, false, 0));
    EXPECT_FALSE(r.DVDReaderReopen());
    EXPECT_LT(r.DVDReaderSeek(0), 0);
}

// A VOB that cannot be read: the failed sector is recorded and the read says so.
TEST(DvdReader, UnreadableSectorIsRecorded) {
    const dvdfix::TitleSet& split = dvdfix::SplitSet();
    const std::string folder = dvdfix::NewFolder("unreadable");
    // Only the first file is a real copy; the second name is a directory, which the comment below
    // says opens but cannot be read.
    fs::copy_file(split.vobs[0], folder + "/VTS_01_1.VOB");
    fs::create_directory(folder + "/VTS_01_2.VOB");  // opens, but every read fails
    TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(split.ifo));
    DVDReader r;
    ASSERT_TRUE(r.DVDReaderOpen({folder + "/VTS_01_1.VOB", folder + "/VTS_01_2.VOB"}, 0, 0, 0,
                                &list, 1, 1, false, 0))
        << r.LastError();
    // Before any read, no sector has failed, shown as -1.
    EXPECT_EQ(r.DVDReaderGetFailedSector(), -1);
    int64_t last = 0;
    ReadAll(r, 4096, &last);
    // Reading on into the second file ends with -1, and the failed sector lies at or after the
    // split point, that is, in the file that cannot be read.
    EXPECT_EQ(last, -1);
    EXPECT_GE(r.DVDReaderGetFailedSector(), dvdfix::SplitSector());
    // Positioning clears the word.
    ASSERT_GE(r.DVDReaderSeek(list.Titles()[1].pCells[0].llFirstSector), 0);
    EXPECT_EQ(r.DVDReaderGetFailedSector(), -1);
    // Reopen succeeds after the failure.
    EXPECT_TRUE(r.DVDReaderReopen());
}

// Truncated and bit-flipped VOB files end the title with a result, never a crash.
TEST(DvdReaderDamage, TruncatedAndBitFlippedVobs) {
    const dvdfix::TitleSet& set = dvdfix::AuthoredSet();
    std::vector<std::string> damaged;
    // Cuts at fractions 0.0 to 0.93, including an empty file, plus bit-flipped copies from seeds 1
    // to 8.
    for (double f : {0.0, 0.1, 0.37, 0.5, 0.93})
        damaged.push_back(fixtures::TruncatedFractionCopy(set.vobs[0], f));
    for (uint32_t seed = 1; seed <= 8; ++seed)
        damaged.push_back(fixtures::BitFlippedCopy(set.vobs[0], seed, 200, 0));
    for (const std::string& vob : damaged) {
        for (int title = 0; title < 3; ++title) {
            TitleList list;
            ASSERT_TRUE(list.VTSParseIFO(set.ifo));
            DVDReader r;
            // Open may reject a damaged file; that is accepted, and only opened titles are read.
            if (!r.DVDReaderOpen({vob}, 0, 0, 0, &list, title, 1, false, 0)) continue;
            int64_t last = 0;
            const std::vector<uint8_t> got = ReadAll(r, 4096, &last);
            // A damaged file may yield fewer bytes, never more than the title's cells, and the
            // last read is 0 or -1.
            EXPECT_LE(got.size(), CellBytes(list.Titles()[size_t(title)]).size());
            EXPECT_TRUE(last == 0 || last == -1);
        }
    }
}

}  // namespace
