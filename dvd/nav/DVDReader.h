// The title buffer over the VOB files of a title set: positions the reading
// at a sector, keeps the packs of the chosen title's cells and refills
// itself sixteen sectors at a time (or buffers the whole title in memory or
// in an unlinked temporary file). One reader per open title.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlockReader.h"
#include "PackParser.h"
#include "TitleInfo.h"
#include "TitleList.h"

namespace dvd {

struct ProgressCallbacks {
    std::function<void*(const char* text)> begin;
    std::function<void(void* handle, const char* text, int percent, double fraction, double total)>
        update;
    std::function<void(void* handle)> end;
};

// Runs on its caller's thread; only Cancel() may come from another.
class DVDReader : private KeptSectorSink {
public:
    static constexpr int kRawSectors = 4;  // read mode: sectors unparsed

    DVDReader() = default;
    ~DVDReader();
    DVDReader(const DVDReader&) = delete;
    DVDReader& operator=(const DVDReader&) = delete;

    // Opens the title `titleIndex` of `list` (-1 or a null list: no title,
    // every pack kept) over the VOB files; applies the angle filter to the
    // title's cells and sets its duration. False with a message on failure.
    bool DVDReaderOpen(const std::vector<std::string>& vobs, int readMode, int reserve, int angle,
                       TitleList* list, int titleIndex, int bufferMB, bool onDisk, int reserved);
    // Positions the reading at a sector; 0 or more ok, negative on failure.
    int DVDReaderSeek(int64_t sector);
    // Copies up to n bytes: n, fewer at the end of the title, 0 when
    // nothing is left, -1 when a sector could not be read (see
    // DVDReaderGetFailedSector).
    int64_t DVDReaderRead(uint8_t* dst, size_t n);
    bool DVDReaderReopen();
    void DVDReaderClose();
    int DVDReaderFindCell(int64_t sector) const;
    void DVDReaderSetPrebuffer(bool wholeTitle) { m_wholeTitle = wholeTitle; }
    int64_t DVDReaderGetLBA() const { return m_lba; }
    int DVDReaderGetFileIndex() const;
    int64_t DVDReaderGetFileSectors(int i) const;
    int64_t DVDReaderFileStart() const;
    // Sector of the last failed or invalid read, -1 none.
    int64_t DVDReaderGetFailedSector() const { return m_failedSector; }
    // Folder for the temporary title file (default $TMPDIR, else /tmp).
    void DVDReaderSetTempPath(const std::string& folder) { m_tempFolder = folder; }
    void DVDReaderSetMessageCallback(MessageCallback cb);
    void DVDReaderSetProgressCallbacks(ProgressCallbacks cbs) { m_progress = std::move(cbs); }
    void DVDReaderSetTickCallback(std::function<void()> cb) { m_tick = std::move(cb); }
    int DVDReaderMessage(const std::string& text, int level) const;
    // Sets the cancel flag (another thread may call it).
    void Cancel() { m_cancel = true; }

    void PackParserReset();
    int PackParserReopen();

    bool IsOpen() const { return m_opened; }
    size_t BufferCapacity() const { return m_bufferSize; }
    const DVDTitleInfo* Title() const { return m_title; }
    int CurrentCell() const { return m_cell; }
    PackParser& Parser() { return m_parser; }
    const std::string& LastError() const { return m_error; }

private:
    size_t TitleBufferWrite(const uint8_t* bytes, size_t n) override;
    bool AllocateBuffer();
    bool OpenTempFile();
    int64_t Refill();
    int64_t BufferSectors(int64_t k);
    int64_t OpenFileSector() const;
    bool Fail(const std::string& text, int level = 1);

    std::vector<std::string> m_vobs;
    std::vector<int64_t> m_fileSectors;
    TitleList* m_list = nullptr;
    DVDTitleInfo* m_title = nullptr;
    int m_readMode = 0;
    int m_reserved = 0;
    size_t m_bufferBytes = 1u << 20;  // N MiB
    bool m_onDisk = false;
    bool m_wholeTitle = false;
    std::string m_tempFolder;
    int m_tempFd = -1;
    int64_t m_tempLength = 0;
    int64_t m_tempRead = 0;

    std::unique_ptr<uint8_t[]> m_buffer;  // pages are touched only as they fill
    size_t m_bufferSize = 0;
    size_t m_filled = 0;
    size_t m_readPos = 0;
    uint64_t m_appended = 0;  // bytes taken by TitleBufferWrite since open

    int64_t m_lba = 0;
    int m_cell = 0;
    int64_t m_cellTaken = 0;
    int64_t m_failedSector = -1;
    bool m_opened = false;
    std::atomic<bool> m_cancel{
        false};  // set by Cancel() from any thread, read by the reading thread

    PackParser m_parser;
    MessageCallback m_message;
    ProgressCallbacks m_progress;
    std::function<void()> m_tick;
    std::string m_error;
};

}  // namespace dvd
