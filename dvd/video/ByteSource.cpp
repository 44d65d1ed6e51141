// Memory and file byte sources for the video decoder.
#include "ByteSource.h"

#include <algorithm>
#include <cstring>

namespace dvdvideo {

// A block size below 1 is raised to 1, so a positive capacity always yields a byte while any
// remain. The pointed-to bytes are only referenced here and must outlive the source.
MemoryByteSource::MemoryByteSource(const uint8_t* data, size_t size, int blockSize)
    : m_data(data), m_size(size), m_blockSize(std::max(1, blockSize)) {}

// m_owned is declared before m_data, so it is initialised first and m_data points into the
// moved-in vector.
MemoryByteSource::MemoryByteSource(std::vector<uint8_t> data, int blockSize)
    : m_owned(std::move(data)),
      m_data(m_owned.data()),
      m_size(m_owned.size()),
      m_blockSize(std::max(1, blockSize)) {}

int MemoryByteSource::Refill(uint8_t* buffer, int capacity) {
    // Takes the smallest of the bytes left, the capacity (a negative capacity counts as 0) and the
    // block size. For example, 10000 left, capacity 8192 and block 4096 give 4096. At the end n is
    // 0, which is the end-of-input result.
    const size_t n = std::min({m_size - m_pos, size_t(std::max(0, capacity)), size_t(m_blockSize)});
    if (n) std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return int(n);
}

int FileByteSource::Refill(uint8_t* buffer, int capacity) {
    // A null file or a non-positive capacity is reported as a read failure, not as end of input.
    if (!m_file || capacity <= 0) return -1;
    const size_t n = std::fread(buffer, 1, size_t(capacity), m_file);
    // A short or zero read without the error flag is passed on as it is, so 0 then means end of
    // file.
    if (n == 0 && std::ferror(m_file)) return -1;
    return int(n);
}

}  // namespace dvdvideo
