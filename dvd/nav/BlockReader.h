// The pack parser's view of the sector stream: one 2048-byte block at a
// time, read byte by byte, with a keep mark that copies the block into the
// title buffer when the reader leaves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SectorFile.h"

namespace dvd {

// Receives the kept blocks; returns how many bytes it took.
class KeptSectorSink {
public:
    virtual ~KeptSectorSink() = default;
    virtual size_t TitleBufferWrite(const uint8_t* bytes, size_t n) = 0;
};

class BlockReader {
public:
    enum State { kReading = 0, kEndOfList = 1, kBufferFull = 2, kReadFailure = 3 };
    static constexpr size_t kBlockSize = SectorFile::kSectorSize;

    // Opens the files and reads the first block; null when they cannot be opened.
    static std::unique_ptr<BlockReader> BlockReaderOpen(const std::vector<std::string>& names,
                                                        KeptSectorSink* sink);

    // Leaves the current block (appending it when kept) and takes the next.
    void BlockReaderNext();
    // n <= 4: the next n bytes as a big-endian number, crossing blocks;
    // n > 4: skips n bytes and gives 0.
    uint32_t BlockReaderGet(size_t n);
    void Skip(uint64_t n);
    // The byte at an offset from the position; 0 outside the block.
    uint8_t BlockReaderPeek(long offset) const;
    bool BlockReaderPoke(long offset, uint8_t value);
    uint32_t BlockReaderPeekValue(long offset, size_t n) const;
    // Pointer to `n` bytes at an offset from the position, null unless they
    // lie in the block.
    const uint8_t* PeekBytes(long offset, size_t n) const;
    void BlockReaderFlush();
    void BlockReaderClose();

    // Repositions the underlying files at file `index`, byte `offset`, and
    // reads the block there. 0 ok, -1 end, -2 read failure, -3 cannot open.
    int Reposition(int index, int64_t offset);

    void SetKeep(bool keep) { m_keep = keep; }
    bool Keep() const { return m_keep; }
    // Every block is kept (no navigation check).
    void SetKeepAll(bool all) { m_keepAll = all; }
    State GetState() const { return m_state; }
    uint32_t BlocksRead() const { return m_blocksRead; }
    const uint8_t* Block() const { return m_block; }
    size_t Available() const { return m_available; }
    size_t Position() const { return m_position; }
    SectorFile& File() { return *m_file; }
    // A system header was met in the current block.
    bool SystemHeaderNote() const { return m_systemHeader; }
    void SetSystemHeaderNote() { m_systemHeader = true; }

private:
    BlockReader() = default;
    void TakeBlock();

    std::unique_ptr<SectorFile> m_file;
    KeptSectorSink* m_sink = nullptr;
    uint8_t* m_block = nullptr;  // inside the sector file's buffer
    size_t m_position = 0;
    size_t m_available = 0;
    uint32_t m_blocksRead = 0;
    State m_state = kReading;
    bool m_keep = false;
    bool m_keepAll = false;
    bool m_systemHeader = false;
};

}  // namespace dvd
