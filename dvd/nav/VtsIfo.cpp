// Reading the video title set IFO: the management table, the program chain
// table, chain times, cells and track labels. Every offset read from the file
// is checked against the bytes loaded.
#include "VtsIfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "Languages.h"

namespace dvd {

namespace {

constexpr size_t kSector = 2048;
// Reading a chain's offset fields, the last at 0xEA and two bytes long, needs this many bytes
// after the chain's start; Chain rejects chains with less.
constexpr size_t kChainHeader = 0xEC;  // bytes of a chain up to its table offsets
// Offsets of a chain's command table, program map, cell playback and cell
// position tables.
constexpr size_t kTableFields[] = {0xE4, 0xE6, 0xE8, 0xEA};

// The coding (the index into kCodingNames) of audio attribute entry i.
int AudioCoding(const std::vector<uint8_t>& mat, size_t i) { return mat[0x204 + 8 * i] >> 5; }

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Two decimal digits packed in one byte: 0x59 gives 59.
int Bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

const char* const kCodingNames[8] = {"AC3", "???", "MPEG1", "MPEG2x", "LPCM", "???", "DTS", ""};
// Added to a track's stream number to form the id shown in its label, indexed like kCodingNames:
// coding 0 with stream 1 gives 0x81.
const int kStreamBase[8] = {0x80, 0, 0xC0, 0xC8, 0xA0, 0x88, 0x88, 0};

// Reads `size` bytes at `offset`; false on a short read.
using ReadAt = std::function<bool(uint64_t offset, size_t size, std::vector<uint8_t>* out)>;

}  // namespace

// An empty cell list gives 0.
double TitleCellDuration(const DVDTitleInfo& title) {
    double sum = 0.0;
    for (const DVDCellInfo& c : title.pCells) sum += c.dbDuration;
    return sum;
}

// Loads both tables; false with the reason in *error.
static bool Load(const ReadAt& read, uint64_t fileSize, std::string* error,
                 std::vector<uint8_t>* mat, std::vector<uint8_t>* pgcit) {
    auto fail = [&](const char* why) {
        *error = why;
        return false;
    };
    // The first sector holds the management table; every later offset into m_mat stays below 2048.
    if (!read(0, kSector, mat)) return fail("the file is shorter than one sector");
    if (std::memcmp(mat->data(), "DVDVIDEO-VTS", 12) != 0)
        return fail("no DVDVIDEO-VTS identifier");
    // The field is a sector number: 3 places the chain table at byte 6144.
    const uint64_t at = uint64_t(Be32(mat->data() + 0xCC)) * kSector;
    if (at >= fileSize) return fail("the program chain table lies outside the file");
    const uint64_t room = fileSize - at;
    // At most one sector is read first, fewer when the file ends sooner, because the table's size
    // is known only from its header; a table shorter than 8 bytes is refused.
    if (!read(at, size_t(std::min<uint64_t>(kSector, room)), pgcit) || pgcit->size() < 8)
        return fail("the program chain table cannot be read");
    // Bytes 4..7 hold the offset of the table's last byte, so one is added: a value of 0x3FF gives
    // a 1024-byte table.
    const uint64_t last = uint64_t(Be32(pgcit->data() + 4)) + 1;
    if (last > kSector) {
        if (last > room) return fail("the program chain table runs past the end of the file");
        if (!read(at, size_t(last), pgcit)) return fail("the program chain table cannot be read");
    } else if (last >= 8) {
        // Only a size of at least 8 is applied; a smaller one leaves the sector as read, so the
        // 8-byte header always stays inside m_pgcit.
        pgcit->resize(size_t(last));  // what lies behind the table is not part of it
    }
    return true;
}

// Room of the table at a chain's offset field: the bytes up to the next of
// the chain's tables, the next chain or the end of the chain table.
size_t VtsIfo::TableRoom(int chain, size_t offsetField) const {
    size_t available = 0;
    const uint8_t* c = Chain(chain, &available);
    if (!c) return 0;
    const size_t base = size_t(c - m_pgcit.data());
    // base is the chain's offset in m_pgcit and off is relative to the chain; off < available
    // keeps base + off inside the table, so the result below cannot go negative.
    const size_t off = Be16(c + offsetField);
    if (off == 0 || off >= available) return 0;
    size_t end = m_pgcit.size();
    for (const size_t field : kTableFields) {
        const size_t other = Be16(c + field);
        // Only tables placed after this one bound it, whatever the order of the fields.
        if (other > off) end = std::min(end, base + other);
    }
    // Any chain starting after the table also bounds it. Example: a chain at 0x100 with cell
    // playback at 0x80 and cell positions at 0xE0 gives 0x60 bytes, room for four 24-byte entries.
    for (int i = 0; i < ChainCount(); ++i) {
        const size_t start = Be32(m_pgcit.data() + 8 + 8 * size_t(i) + 4);
        if (start > base + off) end = std::min(end, start);
    }
    return end - (base + off);
}

// Refuses a file whose counts do not fit: at most 8 audio and 32 subpicture attribute entries, a
// pointer list inside the table that no chain starts within, and per-chain counts within their
// tables.
bool VtsIfo::CheckCounts(std::string* error) const {
    char why[160];
    auto fail = [&] {
        *error = why;
        return false;
    };
    const int audio = int(Be16(m_mat.data() + 0x202));
    if (audio > 8) {
        std::snprintf(why, sizeof why, "%d audio streams listed, the attribute table holds 8",
                      audio);
        return fail();
    }
    const int subpictures = int(Be16(m_mat.data() + 0x254));
    if (subpictures > 32) {
        std::snprintf(why, sizeof why, "%d subpicture streams listed, the attribute table holds 32",
                      subpictures);
        return fail();
    }
    // The chains' search pointers must end before the chains begin.
    const size_t chains = Be16(m_pgcit.data());
    // Each chain has an 8-byte search pointer after the 8-byte header, so 10 chains need 88 bytes.
    const size_t pointersEnd = 8 + 8 * chains;
    if (pointersEnd > m_pgcit.size()) {
        std::snprintf(why, sizeof why,
                      "%zu program chains listed, the program chain table has room for %zu", chains,
                      (m_pgcit.size() - 8) / 8);
        return fail();
    }
    for (size_t i = 0; i < chains; ++i) {
        const size_t start = Be32(m_pgcit.data() + 8 + 8 * i + 4);
        // A chain starting inside the pointer list would have pointer bytes read as chain data.
        if (start < pointersEnd) {
            std::snprintf(why, sizeof why,
                          "%zu program chains listed, their list runs into program chain %zu",
                          chains, i);
            return fail();
        }
    }
    for (int c = 0; c < ChainCount(); ++c) {
        const uint8_t* chain = Chain(c, nullptr);
        if (!chain) continue;
        struct Count {
            const char* what;
            size_t field, entrySize, count;
        };
        // chain[2] is taken as the program count and chain[3] as the cell count, which both the
        // playback and the position tables must hold.
        const Count counts[] = {{"programs", 0xE6, 1, chain[2]},
                                {"cells", 0xE8, 24, chain[3]},
                                {"cell positions", 0xEA, 4, chain[3]}};
        for (const Count& n : counts) {
            // A table whose offset is 0 or lies outside the chain table is absent.
            if (!Table(c, n.field, n.entrySize, nullptr)) continue;
            // Entries that fit before the next table: 96 bytes of playback room hold 4 cells, so a
            // count of 5 fails.
            const size_t room = TableRoom(c, n.field) / n.entrySize;
            if (n.count > room) {
                std::snprintf(why, sizeof why,
                              "program chain %d lists %zu %s, its table has room for %zu", c,
                              n.count, n.what, room);
                return fail();
            }
        }
    }
    return true;
}

std::unique_ptr<VtsIfo> VtsIfo::VTSOpenIFO(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    // pread leaves the descriptor's position alone; a short read, at end of file or on error,
    // stops the loop and yields false.
    ReadAt read = [fd](uint64_t offset, size_t size, std::vector<uint8_t>* out) {
        out->assign(size, 0);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd, out->data() + got, size - got, off_t(offset + got));
            if (n <= 0) break;
            got += size_t(n);
        }
        return got == size;
    };
    std::unique_ptr<VtsIfo> ifo(new VtsIfo);
    std::string why;
    // Everything needed is copied into m_mat and m_pgcit here, so the descriptor is closed whether
    // or not loading succeeded.
    const bool ok = Load(read, uint64_t(st.st_size), &why, &ifo->m_mat, &ifo->m_pgcit) &&
                    ifo->CheckCounts(&why);
    ::close(fd);
    if (!ok) {
        if (error) *error = why;
        return nullptr;
    }
    return ifo;
}

std::unique_ptr<VtsIfo> VtsIfo::FromBytes(std::vector<uint8_t> bytes, std::string* error) {
    ReadAt read = [&bytes](uint64_t offset, size_t size, std::vector<uint8_t>* out) {
        // The comparison is written so that offset + size cannot overflow; bytes is captured by
        // reference and used only before FromBytes returns.
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        out->assign(bytes.begin() + long(offset), bytes.begin() + long(offset + size));
        return true;
    };
    std::unique_ptr<VtsIfo> ifo(new VtsIfo);
    std::string why;
    if (!Load(read, bytes.size(), &why, &ifo->m_mat, &ifo->m_pgcit) || !ifo->CheckCounts(&why)) {
        if (error) *error = why;
        return nullptr;
    }
    return ifo;
}

int VtsIfo::ChainCount() const {
    const int declared = int(Be16(m_pgcit.data()));
    // The count is capped by the pointers that fit: 10 declared with 72 bytes loaded gives 8.
    const int fit = int((m_pgcit.size() - 8) / 8);
    return std::min(declared, fit);
}

const uint8_t* VtsIfo::Chain(int chain, size_t* available) const {
    if (chain < 0 || chain >= ChainCount()) return nullptr;
    const uint32_t off = Be32(m_pgcit.data() + 8 + 8 * size_t(chain) + 4);
    // A chain whose header would run past the loaded table is treated as absent, so fields below
    // kChainHeader can be read without further checks.
    if (off >= m_pgcit.size() || m_pgcit.size() - off < kChainHeader) return nullptr;
    if (available) *available = m_pgcit.size() - off;
    return m_pgcit.data() + off;
}

int VtsIfo::ChainCellCount(int chain) const {
    const uint8_t* c = Chain(chain, nullptr);
    return c ? c[3] : 0;
}

const uint8_t* VtsIfo::Table(int chain, size_t offsetField, size_t entrySize, int* entries) const {
    if (entries) *entries = 0;
    size_t available = 0;
    const uint8_t* c = Chain(chain, &available);
    if (!c) return nullptr;
    const uint32_t off = Be16(c + offsetField);
    if (off == 0 || off >= available) return nullptr;
    // The entry count comes from the room before the next table, not from the chain's declared
    // counts; the callers below cap it themselves.
    if (entries) *entries = int(TableRoom(chain, offsetField) / entrySize);
    return c + off;
}

const uint8_t* VtsIfo::ProgramMap(int chain, int* entries) const {
    const uint8_t* t = Table(chain, 0xE6, 1, entries);
    // Capped by chain[2]; Chain cannot be null here because Table succeeded for the same chain.
    if (t) *entries = std::min(*entries, int(Chain(chain, nullptr)[2]));
    return t;
}

const uint8_t* VtsIfo::CellPlayback(int chain, int* entries) const {
    const uint8_t* t = Table(chain, 0xE8, 24, entries);
    if (t) *entries = std::min(*entries, ChainCellCount(chain));
    return t;
}

const uint8_t* VtsIfo::CellPosition(int chain, int* entries) const {
    const uint8_t* t = Table(chain, 0xEA, 4, entries);
    if (t) *entries = std::min(*entries, ChainCellCount(chain));
    return t;
}

int VtsIfo::AudioAttributeCount() const { return std::min<int>(Be16(m_mat.data() + 0x202), 8); }
int VtsIfo::SubpictureAttributeCount() const {
    return std::min<int>(Be16(m_mat.data() + 0x254), 32);
}

// False only when the chain is absent; time is then left untouched.
bool VtsIfo::VTSChainTime(int chain, ChainTime* time) const {
    const uint8_t* c = Chain(chain, nullptr);
    if (!c) return false;
    time->cells = c[3];
    time->hours = Bcd(c[4]);
    time->minutes = Bcd(c[5]);
    time->seconds = Bcd(c[6]);
    // frames drops the top two bits of byte 7, which VTSChainCells reads as the frame rate.
    time->frames = Bcd(c[7] & 0x3F);
    time->prohibitedOps = Be32(c + 8);
    return true;
}

int VtsIfo::VTSChainCells(int chain, DVDCellInfo* cells, int count) const {
    int playbackEntries = 0, positionEntries = 0;
    const uint8_t* playback = CellPlayback(chain, &playbackEntries);
    const uint8_t* position = CellPosition(chain, &positionEntries);
    if (!playback || !position) return 0;
    // Cells are limited by the caller's room and by both tables, so the result can be below the
    // declared count.
    const int n = std::min({count, playbackEntries, positionEntries});
    int a = 0, s = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t* pb = playback + 24 * size_t(i);
        const uint8_t* pos = position + 4 * size_t(i);
        DVDCellInfo& cell = cells[i];
        cell.llFirstSector = Be32(pb + 8);
        cell.llLastSector = Be32(pb + 20);
        cell.wVobId = uint16_t(Be16(pos));
        cell.bCellId = pos[3];
        // Top two bits of the playback entry's byte 7 equal to 1 select 25 fps, any other value
        // 30: bytes 00 01 30 4C give 90.48 seconds.
        const double fps = (pb[7] >> 6) == 1 ? 25.0 : 30.0;
        cell.dbDuration =
            Bcd(pb[4]) * 3600.0 + Bcd(pb[5]) * 60.0 + Bcd(pb[6]) + Bcd(pb[7] & 0x3F) / fps;
        // Top two bits of byte 0 place the cell in a block: 0 outside one, 1 its first cell, 2 a
        // middle cell, 3 its last; a counts the block's cells so far and s marks its first cell.
        switch (pb[0] >> 6) {
        case 0:
            cell.bAngle = 0x11;
            s = i;
            break;
        case 1:
            cell.bAngle = 0xF1;
            a = 1;
            s = i;
            break;
        case 2:
            cell.bAngle = uint8_t(0xF0 | ((a + 1) & 0x0F));
            ++a;
            break;
        // At the last cell the block size a + 1 is known, so each cell from s still carrying the
        // 0xF0 high nibble gets it there: types 1, 2, 3 end as 0x31, 0x32, 0x33, while plain cells
        // are untouched.
        default:
            cell.bAngle = uint8_t(0xF0 | ((a + 1) & 0x0F));
            for (int j = s; j <= i; ++j)
                if (cells[j].bAngle >= 0xF0)
                    cells[j].bAngle = uint8_t((((a + 1) & 0x0F) << 4) | (cells[j].bAngle & 0x0F));
            break;
        }
    }
    // Chapters: the cells from a program's first cell up to the next program's.
    int programs = 0;
    const uint8_t* map = ProgramMap(chain, &programs);
    for (int p = 0; map && p < programs; ++p) {
        // Program entries hold 1-based first cell numbers: map {1, 4} with 6 cells puts cells 0..2
        // in chapter 0 and 3..5 in chapter 1; cells before the first program keep 0.
        const int first = std::max(0, int(map[p]) - 1);
        const int end = p + 1 < programs ? std::min(n, int(map[p + 1]) - 1) : n;
        for (int i = first; i < end && i < n; ++i) cells[i].llChapter = p;
    }
    return n;
}

// Returns pairs of stream number and attribute index. Only controls with bit 0x80 set count; a
// control repeating a stream number and coding already listed replaces that track's attribute
// index instead of adding a track.
std::vector<std::pair<int, int>> VtsIfo::AudioStreams(int chain) const {
    std::vector<std::pair<int, int>> out;
    const uint8_t* c = Chain(chain, nullptr);
    if (!c) return out;
    // A track is a coding and a stream number: authoring tools number the
    // streams of each coding from 0, so codings share numbers.
    for (int i = 0; i < AudioAttributeCount(); ++i) {
        const uint8_t* ctrl = c + 0x0C + 2 * i;
        if (!(ctrl[0] & 0x80)) continue;
        // The stream number is the low three bits of the control's first byte.
        const int stream = ctrl[0] & 7;
        const int coding = AudioCoding(m_mat, size_t(i));
        auto same = std::find_if(out.begin(), out.end(), [&](const std::pair<int, int>& t) {
            return t.first == stream && AudioCoding(m_mat, size_t(t.second)) == coding;
        });
        if (same != out.end())
            same->second = i;  // the last control of a track names its attributes
        else
            out.emplace_back(stream, i);
    }
    // By stream number, and in control order within one number.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Returns pairs of stream number and attribute index, ordered by stream number; each available
// control writes its index under one to three stream numbers chosen by the two low bits at 0x200,
// and a later control overwrites an earlier one for the same number.
std::vector<std::pair<int, int>> VtsIfo::SubpictureStreams(int chain) const {
    std::vector<std::pair<int, int>> out;
    const uint8_t* c = Chain(chain, nullptr);
    if (!c) return out;
    int entry[32];
    std::fill(std::begin(entry), std::end(entry), -1);
    const bool noLetterbox = m_mat[0x200] & 1;
    const bool noPanScan = m_mat[0x200] & 2;
    for (int i = 0; i < SubpictureAttributeCount(); ++i) {
        const uint8_t* ctrl = c + 0x1C + 4 * i;
        if (!(ctrl[0] & 0x80)) continue;
        if (noLetterbox) {
            entry[ctrl[0] & 0x1F] = i;
        } else {
            entry[ctrl[1] & 0x1F] = i;
            entry[ctrl[2] & 0x1F] = i;
            if (!noPanScan) entry[ctrl[3] & 0x1F] = i;
        }
    }
    for (int s = 0; s < 32; ++s)
        if (entry[s] >= 0) out.emplace_back(s, entry[s]);
    return out;
}

int VtsIfo::VTSAudioCount(int chain) const { return int(AudioStreams(chain).size()); }
int VtsIfo::VTSSubpictureCount(int chain) const { return int(SubpictureStreams(chain).size()); }

bool VtsIfo::VTSAudioLabel(int k, int chain, std::string* label, int* coding, int* stream) const {
    const auto streams = AudioStreams(chain);
    if (k < 0 || k >= int(streams.size())) return false;
    const auto [s, i] = streams[size_t(k)];
    const uint8_t* attr = m_mat.data() + 0x204 + 8 * size_t(i);
    const int c = AudioCoding(m_mat, size_t(i));
    // Low three bits plus one, so 5 gives 6ch.
    const int channels = (attr[1] & 7) + 1;
    char id[8], text[160];
    // The id adds the stream to its coding's base: LPCM stream 2 gives 0xA2.
    std::snprintf(id, sizeof id, "0x%02X", (s + kStreamBase[c]) & 0xFF);
    std::snprintf(text, sizeof text, "%s %s %dch (%s)", LanguageName(attr[2], attr[3]),
                  kCodingNames[c], channels, id);
    *label = text;
    *coding = c;
    *stream = s;
    return true;
}

bool VtsIfo::VTSSubpictureLabel(int k, int chain, std::string* label, int* stream) const {
    const auto streams = SubpictureStreams(chain);
    if (k < 0 || k >= int(streams.size())) return false;
    const auto [s, i] = streams[size_t(k)];
    const uint8_t* attr = m_mat.data() + 0x256 + 6 * size_t(i);
    char text[160];
    // Subpicture ids are 0x20 plus the stream number: stream 3 shows as 0x23.
    std::snprintf(text, sizeof text, "%s (0x%02X)", LanguageName(attr[2], attr[3]), 0x20 + s);
    *label = text;
    *stream = s;
    return true;
}

bool VtsIfo::ChainPalette(int chain, std::array<std::array<uint8_t, 3>, 16>* palette) const {
    const uint8_t* c = Chain(chain, nullptr);
    if (!c) return false;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 3; ++j) (*palette)[size_t(i)][size_t(j)] = c[0xA4 + 4 * i + 1 + j];
    return true;
}

// Opens the file itself; longest uses whole seconds only, and totalCells counts the cells
// VTSChainCells could fill, not the declared counts.
bool VTSSummary(const std::string& path, double* longest, int* totalCells, int* chains,
                std::string* error) {
    std::string why;
    std::unique_ptr<VtsIfo> ifo = VtsIfo::VTSOpenIFO(path, &why);
    if (!ifo) {
        if (error) *error = "Unable to parse as an IFO-File. " + why;
        return false;
    }
    *longest = 0.0;
    *totalCells = 0;
    *chains = ifo->ChainCount();
    for (int c = 0; c < *chains; ++c) {
        ChainTime t;
        if (!ifo->VTSChainTime(c, &t)) continue;
        *longest = std::max(*longest, t.hours * 3600.0 + t.minutes * 60.0 + t.seconds);
        std::vector<DVDCellInfo> cells(size_t(t.cells));
        *totalCells += ifo->VTSChainCells(c, cells.data(), t.cells);
    }
    return true;
}

}  // namespace dvd
