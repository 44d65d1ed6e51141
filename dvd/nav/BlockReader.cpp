// Block-by-block reading for the pack parser.
#include "BlockReader.h"

#include <algorithm>

namespace dvd {

// The first block is taken straight away, so the reader is ready on return. A null sink is
// allowed, because BlockReaderFlush checks for it.
std::unique_ptr<BlockReader> BlockReader::BlockReaderOpen(const std::vector<std::string>& names,
                                                          KeptSectorSink* sink) {
    std::unique_ptr<SectorFile> file = SectorFile::SectorFileOpen(names);
    if (!file) return nullptr;
    std::unique_ptr<BlockReader> r(new BlockReader);
    r->m_file = std::move(file);
    r->m_sink = sink;
    r->TakeBlock();
    return r;
}

// Position, size and block are cleared before reading. After the end, a failure or a full buffer,
// m_block is therefore null and m_available 0. Any state other than kReading persists until
// Reposition.
void BlockReader::TakeBlock() {
    m_position = 0;
    m_available = 0;
    m_block = nullptr;
    m_systemHeader = false;
    if (m_state != kReading) return;
    const int r = m_file->SectorFileRead(kBlockSize, &m_block, &m_available);
    if (r == -2)
        m_state = kReadFailure;
    else if (r == -1)
        m_state = kEndOfList;
    else
        ++m_blocksRead;
}

// A block goes to the sink when marked with m_keep (for this block only) or m_keepAll. A short
// write sets kBufferFull, and TakeBlock then reads no more.
void BlockReader::BlockReaderFlush() {
    if ((m_keep || m_keepAll) && m_block && m_available && m_sink) {
        const size_t took = m_sink->TitleBufferWrite(m_block, m_available);
        if (took < m_available) m_state = kBufferFull;
    }
    m_keep = false;
}

void BlockReader::BlockReaderNext() {
    BlockReaderFlush();
    TakeBlock();
}

// Reads n bytes big-endian across block boundaries: 00 00 01 BA with n=4 gives 0x000001BA. For n
// above 4 it skips n bytes and returns 0.
uint32_t BlockReader::BlockReaderGet(size_t n) {
    if (n > 4) {
        Skip(n);
        return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        while (m_state == kReading && m_position >= m_available) BlockReaderNext();
        // Past the end the missing bytes read as 0.
        v = v << 8 | (m_state == kReading ? m_block[m_position++] : 0);
    }
    return uint32_t(v);
}

void BlockReader::Skip(uint64_t n) {
    while (n > 0 && m_state == kReading) {
        if (m_position >= m_available) {
            BlockReaderNext();
            continue;
        }
        const size_t step = size_t(std::min<uint64_t>(n, m_available - m_position));
        m_position += step;
        n -= step;
    }
}

// Looks only inside the current block. Out of range reads as 0, the same as a real zero byte.
uint8_t BlockReader::BlockReaderPeek(long offset) const {
    const long at = long(m_position) + offset;
    if (!m_block || at < 0 || size_t(at) >= m_available) return 0;
    return m_block[at];
}

bool BlockReader::BlockReaderPoke(long offset, uint8_t value) {
    const long at = long(m_position) + offset;
    if (!m_block || at < 0 || size_t(at) >= m_available) return false;
    // The block lies in the sector file's buffer: the title buffer gets the
    // rewritten byte.
    m_block[at] = value;
    return true;
}

// Checking at against m_available first keeps m_available - at from wrapping.
const uint8_t* BlockReader::PeekBytes(long offset, size_t n) const {
    const long at = long(m_position) + offset;
    if (!m_block || at < 0 || size_t(at) > m_available || n > m_available - size_t(at))
        return nullptr;
    return m_block + at;
}

uint32_t BlockReader::BlockReaderPeekValue(long offset, size_t n) const {
    const uint8_t* p = PeekBytes(offset, n);
    if (!p || n > 4) return 0;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// State is reset to kReading first, so a reader stopped by the end, a failure or a full buffer can
// go on. Returns -3 when the file cannot be opened there, -2 for a failure, -1 for the end and 0
// when a block was read.
int BlockReader::Reposition(int index, int64_t offset) {
    m_keep = false;
    m_state = kReading;
    if (!m_file->OpenFileAt(index, offset)) return -3;
    TakeBlock();
    if (m_state == kReadFailure) return -2;
    if (m_state == kEndOfList) return -1;
    return 0;
}

// Flushes first, so a kept current block still reaches the sink.
void BlockReader::BlockReaderClose() {
    BlockReaderFlush();
    m_file->SectorFileClose();
}

}  // namespace dvd
