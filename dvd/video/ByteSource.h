// The byte source the video decoder reads its elementary stream from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace dvdvideo {

// Hands the decoder its bytes in blocks. The DVD stream input layer adapts its
// demultiplexer to this; tests and plain video files use the sources below.
class VideoByteSource {
public:
    virtual ~VideoByteSource() = default;
    // Fills up to capacity bytes of buffer. Returns the count, 0 at the end of
    // the input, -1 when reading failed.
    virtual int Refill(uint8_t* buffer, int capacity) = 0;
};

// An elementary stream held in memory, handed out in blocks of at most
// blockSize bytes (so tests can cut the input at any point).
class MemoryByteSource : public VideoByteSource {
public:
    MemoryByteSource(const uint8_t* data, size_t size, int blockSize = 4096);
    explicit MemoryByteSource(std::vector<uint8_t> data, int blockSize = 4096);
    int Refill(uint8_t* buffer, int capacity) override;
    // Back to the first byte.
    void Rewind() { m_pos = 0; }

private:
    std::vector<uint8_t> m_owned;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    int m_blockSize;
};

// An elementary stream read from an open file; the file stays the caller's.
class FileByteSource : public VideoByteSource {
public:
    explicit FileByteSource(std::FILE* file) : m_file(file) {}
    int Refill(uint8_t* buffer, int capacity) override;

private:
    std::FILE* m_file;
};

}  // namespace dvdvideo
