// The title buffer and its sector bookkeeping.
#include "DVDReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SectorFile.h"

namespace dvd {

namespace {

// Size of one DVD sector; every buffer keeps one spare sector beyond its nominal size.
constexpr size_t kSector = 2048;
// TitleBufferWrite stops at this size unless the whole title is buffered. A sixteen-sector refill
// needs only 32 KiB of it.
constexpr size_t kRefillLimit = 1u << 20;  // bytes held without whole-title buffering
// On disk the buffer is only a window over the temporary file: Refill reads at most 2 MiB from the
// file at a time, and this adds the spare sector.
constexpr size_t kDiskWindow = (2u << 20) + kSector;
// A refill without a title stops taking blocks once this many bytes are buffered; the last block
// or pack taken may pass it.
constexpr size_t kScanFill = 512u * 1024;
// Streaming refill size: 16 sectors, or 32768 bytes.
constexpr int64_t kRefillSectors = 16;

}  // namespace

// Closing releases the parser, the buffer and the temporary file descriptor.
DVDReader::~DVDReader() { DVDReaderClose(); }

// The reader and its parser report through the same callback; the copy is stored before cb is
// moved into the parser.
void DVDReader::DVDReaderSetMessageCallback(MessageCallback cb) {
    m_message = cb;
    m_parser.SetMessageCallback(std::move(cb));
}

// Returns -1 when no callback is set.
int DVDReader::DVDReaderMessage(const std::string& text, int level) const {
    return m_message ? m_message(text.c_str(), level) : -1;
}

// Records the text for LastError and reports it. Returning false lets callers write `return
// Fail(...)`.
bool DVDReader::Fail(const std::string& text, int level) {
    m_error = text;
    DVDReaderMessage(text, level);
    return false;
}

// Restores the parser's configuration to its defaults and gives it the current VOB list.
void DVDReader::PackParserReset() { m_parser.PackParserReset(m_vobs); }

// PackParserOpen does nothing while already open, so the close comes first. That forces a new
// BlockReader over m_vobs, with this object as the sink of kept blocks.
int DVDReader::PackParserReopen() {
    m_parser.PackParserClose();
    PackParserReset();
    return m_parser.PackParserOpen(this);
}

bool DVDReader::AllocateBuffer() {
    // Example: bufferMB 4 in memory gives 4194304 + 2048 = 4196352 bytes; on disk the size is
    // always 2 MiB + 2048.
    const size_t size = m_onDisk ? kDiskWindow : m_bufferBytes + kSector;
    m_buffer.reset(new (std::nothrow) uint8_t[size]);
    m_bufferSize = m_buffer ? size : 0;
    if (!m_buffer) return Fail("Cannot allocate memory for the temporary buffer.");
    // A new buffer starts empty. On failure the size stays 0.
    m_filled = m_readPos = 0;
    return true;
}

bool DVDReader::OpenTempFile() {
    // A temporary file left from an earlier open is closed first.
    if (m_tempFd >= 0) ::close(m_tempFd);
    m_tempFd = -1;
    std::string folder = m_tempFolder;
    // Folder order: the set folder, then a non-empty TMPDIR, then /tmp.
    if (folder.empty()) {
        const char* env = std::getenv("TMPDIR");
        folder = env && *env ? env : "/tmp";
    }
    std::string name = folder + "/qbdvd-title-XXXXXX";
    // mkstemp rewrites the X's in place, so the name needs a writable, NUL-terminated copy.
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back('\0');
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return Fail("Cannot open temporary file.");
    // Nobody else needs the name: the file goes away with the descriptor.
    ::unlink(tmpl.data());
    m_tempFd = fd;
    m_tempLength = m_tempRead = 0;
    return true;
}

bool DVDReader::DVDReaderOpen(const std::vector<std::string>& vobs, int readMode, int /*reserve*/,
                              int angle, TitleList* list, int titleIndex, int bufferMB, bool onDisk,
                              int reserved) {
    // Closing first lets one object be reopened; the earlier buffer, parser and temporary file are
    // dropped.
    DVDReaderClose();
    m_error.clear();
    m_vobs.clear();
    m_readMode = readMode;
    m_reserved = reserved;
    m_wholeTitle = false;
    m_onDisk = onDisk;
    m_list = list;
    m_title = list ? list->Title(titleIndex) : nullptr;
    // A missing title fails only for a non-negative index; -1 leaves m_title null and every pack
    // is kept.
    if (list && titleIndex >= 0 && !m_title)
        return Fail("The title set has no title " + std::to_string(titleIndex) + ".");
    // Values below 1 become 1 MiB; for example, 8 becomes 8388608 bytes.
    m_bufferBytes = size_t(std::max(bufferMB, 1)) << 20;
    if (!AllocateBuffer()) return false;
    if (onDisk && !OpenTempFile()) return false;
    m_cancel = false;

    m_fileSectors.clear();
    for (const std::string& v : vobs) {
        // Integer division drops a partial last sector; for example, a 5000-byte file counts as 2
        // sectors.
        const int64_t size = FileSizeOf(v);
        if (size < 0 || ::access(v.c_str(), R_OK) != 0)
            return Fail("Cannot open the VOB file \"" + v + "\".");
        m_fileSectors.push_back(size / int64_t(kSector));
    }
    // Tested after the loop, which does nothing for an empty list.
    if (vobs.empty()) return Fail("No VOB file to read.");
    m_vobs = vobs;

    // For each cell, the high nibble of bAngle gives a count and the low nibble a number. Cells
    // whose count reaches the angle but whose number differs get zeroed ids and duration, so the
    // duration sum leaves them out. Example: 0x32 is dropped for angle 1, kept for angle 2, and
    // kept for angle 4 because 3 < 4.
    if (m_title && angle > 0) {
        for (DVDCellInfo& c : m_title->pCells) {
            const int count = c.bAngle >> 4, number = c.bAngle & 15;
            if (count >= angle && number != angle) {
                c.wVobId = 0;
                c.bCellId = 0;
                c.dbDuration = 0.0;
            }
        }
    }
    int64_t start = 0;
    if (m_title) {
        m_title->dbDuration = TitleCellDuration(*m_title);
        if (!m_title->pCells.empty()) start = m_title->pCells[0].llFirstSector;
    }
    // DVDReaderSeek refuses unless m_opened is set, so the flag is raised before the seek and
    // lowered again if the seek fails.
    m_opened = true;
    if (DVDReaderSeek(start) < 0) {
        m_opened = false;
        return Fail(m_error.empty() ? "Cannot position the reading at the title's first sector."
                                    : m_error);
    }
    return true;
}

// Linear search for the first cell that contains the sector. With no title or no match the result
// is 0, the same as a match in the first cell.
int DVDReader::DVDReaderFindCell(int64_t sector) const {
    if (!m_title) return 0;
    for (size_t i = 0; i < m_title->pCells.size(); ++i)
        if (m_title->pCells[i].llFirstSector <= sector && sector <= m_title->pCells[i].llLastSector)
            return int(i);
    return 0;
}

int DVDReader::DVDReaderSeek(int64_t sector) {
    if (!m_opened) return -1;
    // Every seek starts a new block reader, and the parser's counters are reset.
    if (PackParserReopen() != 0) {
        m_error = "Cannot open the VOB files.";
        return -1;
    }
    m_failedSector = -1;
    int index = -1;
    int64_t first = 0;
    // Finds the file by running sector totals. Example: with files of 1000 and 500 sectors, sector
    // 1200 gives index 1, first 1000 and byte offset 200 * 2048 = 409600.
    for (size_t i = 0; i < m_fileSectors.size(); ++i) {
        if (sector >= first && sector < first + m_fileSectors[i]) {
            index = int(i);
            break;
        }
        first += m_fileSectors[i];
    }
    if (sector < 0 || index < 0) {
        m_error = "Sector " + std::to_string(sector) + " lies outside the VOB files.";
        return -1;
    }
    const int r = m_parser.Reader()->Reposition(index, (sector - first) * int64_t(kSector));
    // Only an open failure aborts here. A read failure (-2) records the sector, and -1 is passed
    // on; both still reset the position below.
    if (r == -3) {
        Fail("Cannot open the VOB file \"" + m_vobs[size_t(index)] + "\".");
        return -1;
    }
    if (r == -2) m_failedSector = sector;
    // Drops buffered bytes so the next read starts at the new sector.
    m_filled = m_readPos = 0;
    m_lba = sector;
    if (m_title) {
        // Example: sector 1200 in a cell that starts at 1100 gives m_cellTaken 100, which
        // BufferSectors compares with the cell's length.
        m_cell = DVDReaderFindCell(sector);
        m_cellTaken =
            m_title->pCells.empty() ? 0 : sector - m_title->pCells[size_t(m_cell)].llFirstSector;
    }
    // Temporary file content from the old position is dropped. Setting both counters to 0 makes
    // the next Refill rebuild the file.
    if (m_tempFd >= 0) {
        ::lseek(m_tempFd, 0, SEEK_SET);
        m_tempLength = m_tempRead = 0;
    }
    return r;
}

int64_t DVDReader::DVDReaderRead(uint8_t* dst, size_t n) {
    size_t got = 0;
    while (got < n) {
        // Refills only when the buffer is drained. A failed sector ends the call with -1, and an
        // empty refill means the end.
        if (m_readPos >= m_filled) {
            Refill();
            if (m_failedSector >= 0) return -1;
            if (m_filled == 0) break;
        }
        const size_t take = std::min(n - got, m_filled - m_readPos);
        std::memcpy(dst + got, m_buffer.get() + m_readPos, take);
        m_readPos += take;
        got += take;
    }
    // Counts only whole sectors; for example, 3000 bytes advance the LBA by 1. In title mode,
    // Refill sets it again from the files.
    m_lba += int64_t(got / kSector);
    return int64_t(got);
}

// Absolute sector: the sectors of the files before the open one plus the sector within it.
// Reader() is not const, hence the cast. Without a reader the last known LBA is used.
int64_t DVDReader::OpenFileSector() const {
    BlockReader* r = const_cast<PackParser&>(m_parser).Reader();
    if (!r) return m_lba;
    int64_t first = 0;
    for (int i = 0; i < r->File().FileIndex() && size_t(i) < m_fileSectors.size(); ++i)
        first += m_fileSectors[size_t(i)];
    return first + r->File().CurrentSector();
}

int DVDReader::DVDReaderGetFileIndex() const {
    BlockReader* r = const_cast<PackParser&>(m_parser).Reader();
    // A negative file index is reported as 0.
    return r ? std::max(0, r->File().FileIndex()) : 0;
}

int64_t DVDReader::DVDReaderGetFileSectors(int i) const {
    return i >= 0 && size_t(i) < m_fileSectors.size() ? m_fileSectors[size_t(i)] : 0;
}

int64_t DVDReader::DVDReaderFileStart() const {
    int64_t first = 0;
    for (int i = 0; i < DVDReaderGetFileIndex() && size_t(i) < m_fileSectors.size(); ++i)
        first += m_fileSectors[size_t(i)];
    return first;
}

// Sink for the blocks the BlockReader keeps. With whole-title buffering on disk, bytes go to the
// temporary file, retrying short writes and EINTR; any other write error reports and returns 0.
size_t DVDReader::TitleBufferWrite(const uint8_t* bytes, size_t n) {
    if (m_wholeTitle && m_onDisk) {
        size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(m_tempFd, bytes + done, n - done);
            if (w <= 0) {
                if (w < 0 && errno == EINTR) continue;
                DVDReaderMessage("Cannot write to temporary file.", 1);
                return 0;
            }
            done += size_t(w);
        }
    } else {
        // In memory, whole-title buffering may fill the entire buffer. Otherwise the cap is the
        // smaller of 1 MiB and the buffer; a block that does not fit is refused whole with 0.
        const size_t limit = m_wholeTitle ? m_bufferSize : std::min(kRefillLimit, m_bufferSize);
        if (m_filled + n > limit) return 0;
        std::memcpy(m_buffer.get() + m_filled, bytes, n);
        m_filled += n;
    }
    // BufferSectors turns the growth of m_appended into a sector count. m_cellTaken grows by one
    // for each accepted call, whatever n is.
    m_appended += n;
    ++m_cellTaken;
    return n;
}

int64_t DVDReader::Refill() {
    m_filled = m_readPos = 0;
    if (!m_parser.IsOpen()) return 0;
    if (!m_title) {
        // A plain file: everything goes in, up to 512 KiB. The parser closes
        // itself on bad data, so its reader is looked up anew each time.
        while (m_filled < kScanFill && m_parser.IsOpen()) {
            BlockReader& reader = *m_parser.Reader();
            // Raw mode copies each block unparsed. Clearing keep before BlockReaderNext stops the
            // reader from handing the same block to TitleBufferWrite a second time.
            if (m_readMode == kRawSectors) {
                if (reader.GetState() != BlockReader::kReading || !reader.Block()) break;
                if (TitleBufferWrite(reader.Block(), reader.Available()) == 0) break;
                reader.SetKeep(false);
                reader.BlockReaderNext();
            } else {
                const int r = m_parser.PackParserReadPack(nullptr, false);
                // The parser has closed itself, so recording the sector is all that is left.
                if (r == PackParser::kBadData) {
                    m_failedSector = OpenFileSector();
                    break;
                }
                if (r != PackParser::kContinue) break;
            }
        }
        // A read failure that ended the loop is recorded as the failed sector.
        if (m_parser.IsOpen() && m_parser.Reader()->GetState() == BlockReader::kReadFailure)
            m_failedSector = OpenFileSector();
        return int64_t(m_filled);
    }
    // In title mode the LBA is resynchronised from the position of the open file.
    m_lba = OpenFileSector();
    if (!m_wholeTitle) return BufferSectors(kRefillSectors);
    // Whole title in memory: the buffer minus its spare sector. Example: 8 MiB + 2048 bytes gives
    // 4096 sectors.
    if (!m_onDisk) return BufferSectors(int64_t(m_bufferSize - kSector) / int64_t(kSector));
    // On disk, once the file content is consumed, the file is emptied and refilled with up to
    // bufferMB of sectors through TitleBufferWrite. Its length is taken from the write offset, and
    // it is rewound for reading.
    if (m_tempRead >= m_tempLength) {
        ::lseek(m_tempFd, 0, SEEK_SET);
        if (::ftruncate(m_tempFd, 0) != 0) return 0;
        const int64_t n = BufferSectors(int64_t(m_bufferBytes / kSector));
        m_tempLength = ::lseek(m_tempFd, 0, SEEK_CUR);
        ::lseek(m_tempFd, 0, SEEK_SET);
        m_tempRead = 0;
        m_filled = 0;
        if (n <= 0 || m_tempLength <= 0) return 0;
    }
    // At most 2 MiB per refill, which fits the kDiskWindow buffer. The result is in sectors.
    const size_t want = size_t(std::min<int64_t>(m_tempLength - m_tempRead, int64_t(2u << 20)));
    size_t got = 0;
    while (got < want) {
        const ssize_t r = ::read(m_tempFd, m_buffer.get() + got, want - got);
        if (r <= 0) break;
        got += size_t(r);
    }
    m_tempRead += int64_t(got);
    m_filled = got;
    return int64_t(got / kSector);
}

// Parses packs from the cell m_cell at m_cellTaken until k sectors have been appended, moving on
// to the next cell when one is used up, or until the data or the buffer ends. It returns the
// sectors appended.
int64_t DVDReader::BufferSectors(int64_t k) {
    const std::vector<DVDCellInfo>& cells = m_title->pCells;
    if (m_cell < 0 || size_t(m_cell) >= cells.size()) return 0;
    // Progress is shown only for requests of 10240 sectors (20 MiB) or more.
    const bool announce = k >= 10240;
    const char* text = m_onDisk ? "Buffering vob file on HD" : "Buffering vob file in RAM";
    void* handle = announce && m_progress.begin ? m_progress.begin(text) : nullptr;
    auto endProgress = [&] {
        if (announce && m_progress.end) m_progress.end(handle);
    };
    const uint64_t startBytes = m_appended;
    int64_t count = 0;
    bool ended = false;
    // Nav-pack cell checks run only while the title is not yet scanned. Without them the parser
    // keeps every block.
    const bool check = !m_title->bScanned;
    while (count < k && !ended) {
        const DVDCellInfo& cell = cells[size_t(m_cell)];
        // Bounds are inclusive; for example, sectors 100..149 make 50.
        const int64_t length = cell.llLastSector - cell.llFirstSector + 1;
        int64_t passes = 0;
        // The passes limit ends the loop after 1000 * k iterations, even when no sector is
        // appended.
        while (count < k && m_cellTaken < length && !ended && passes < 1000 * k) {
            ++passes;
            const int64_t before = count;
            if (m_readMode == kRawSectors) {
                BlockReader& reader = *m_parser.Reader();  // raw reading never closes the parser
                if (reader.GetState() != BlockReader::kReading || !reader.Block() ||
                    !reader.Available()) {
                    if (reader.GetState() == BlockReader::kReadFailure)
                        m_failedSector = OpenFileSector();
                    ended = true;
                    break;
                }
                // On disk, a refused write is a write error and aborts. In memory it means the
                // buffer is full, which ends this fill.
                if (TitleBufferWrite(reader.Block(), reader.Available()) == 0) {
                    if (m_wholeTitle && m_onDisk) {
                        endProgress();
                        return 0;
                    }
                    ended = true;
                    break;
                }
                reader.SetKeep(false);
                reader.BlockReaderNext();
            } else {
                const int r = m_parser.PackParserReadPack(&cells, check);
                if (r == PackParser::kBadData) {
                    m_failedSector = OpenFileSector();
                    // Whole-title buffering keeps what was gathered. Streaming reports the sector
                    // and discards the buffer, so DVDReaderRead returns -1.
                    if (m_wholeTitle) break;
                    DVDReaderMessage("Invalid or unreadable sector at LBA " +
                                         std::to_string(m_failedSector) + ".",
                                     1);
                    endProgress();
                    m_filled = 0;
                    return 0;
                }
                if (r != PackParser::kContinue) ended = true;
            }
            // Example: 32768 bytes appended since the start makes count 16.
            count = int64_t((m_appended - startBytes) / kSector);
            // Runs every 1024 sectors (2 MiB) of progress, and only when progress is shown. The
            // cancel flag is checked only here.
            if (announce && count != before && count % 1024 == 0) {
                if (m_progress.update) {
                    char line[128];
                    std::snprintf(line, sizeof line, "%s [%d MB]", text, int(m_tempLength >> 20));
                    m_progress.update(handle, line, int(count * 100 / k), double(count) / double(k),
                                      double(k));
                }
                if (m_tick) m_tick();
                if (m_cancel) {
                    endProgress();
                    return 0;
                }
            }
        }
        if (m_failedSector >= 0) break;
        // Moves to the next cell once the current one is used up; passing the last cell ends the
        // fill.
        if (m_cellTaken >= length && count < k && !ended) {
            ++m_cell;
            m_cellTaken = 0;
            if (size_t(m_cell) >= cells.size()) ended = true;
        } else if (passes >= 1000 * k) {
            break;
        }
    }
    endProgress();
    return count;
}

bool DVDReader::DVDReaderReopen() {
    // Needs an earlier successful open. It rebuilds the buffer and temporary file and seeks to the
    // title's first sector.
    if (!m_opened) return false;
    if (!AllocateBuffer()) return false;
    if (m_onDisk && !OpenTempFile()) return false;
    m_cancel = false;
    const int64_t start =
        m_title && !m_title->pCells.empty() ? m_title->pCells[0].llFirstSector : 0;
    return DVDReaderSeek(start) >= 0;
}

void DVDReader::DVDReaderClose() {
    // Clearing m_opened makes Seek and Reopen refuse until DVDReaderOpen runs again.
    m_parser.PackParserClose();
    m_buffer.reset();
    m_bufferSize = 0;
    m_filled = m_readPos = 0;
    if (m_tempFd >= 0) ::close(m_tempFd);
    m_tempFd = -1;
    m_opened = false;
}

}  // namespace dvd
