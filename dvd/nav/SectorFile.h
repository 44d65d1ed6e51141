// A list of files read as one stream of 2048-byte sectors through a
// 32 KiB read buffer. Sizes and offsets are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dvd {

class SectorFile {
public:
    static constexpr size_t kSectorSize = 2048;
    static constexpr size_t kReadBlock = 32768;

    ~SectorFile();
    SectorFile(const SectorFile&) = delete;
    SectorFile& operator=(const SectorFile&) = delete;

    // Null when no name is given or, for a single name, when it cannot be
    // opened. The names of a list are opened as the reading reaches them.
    static std::unique_ptr<SectorFile> SectorFileOpen(const std::vector<std::string>& names);

    // Points *out at up to n bytes inside the buffer (fewer at the end of the
    // buffered data). 0 ok, -1 end of the list, -2 read failure.
    int SectorFileRead(size_t n, uint8_t** out, size_t* count);
    // Positions within the open file at a byte offset; false on failure.
    bool SectorFileSeek(int64_t offset);
    // Opens file `index` of the list (when not already open) and positions
    // it at a byte offset; false when it cannot be opened or positioned.
    bool OpenFileAt(int index, int64_t offset);
    void SectorFileClose();

    // Sector of the next unread byte within the open file.
    int64_t CurrentSector() const;
    // Index of the open file in the list (the last one opened).
    int FileIndex() const { return m_index; }
    // Size in bytes of the open file (-1 when none is open).
    int64_t FileSize() const { return m_size; }
    const std::string& FileName() const;
    // errno of the last failed read or open (0 none).
    int LastErrno() const { return m_errno; }

private:
    SectorFile() = default;
    bool OpenIndex(int index);
    int Fill();

    std::vector<std::string> m_names;
    int m_index = -1;  // file open or last opened
    int m_fd = -1;
    int64_t m_size = -1;
    int64_t m_bufferStart = 0;  // file offset of m_buffer[0]
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kReadBlock);
    size_t m_valid = 0;
    size_t m_consumed = 0;
    int m_errno = 0;
};

// Size of a file in bytes, or -1 when it cannot be opened.
int64_t FileSizeOf(const std::string& path);

}  // namespace dvd
