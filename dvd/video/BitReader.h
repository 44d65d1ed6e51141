// Bit reader of the video decoder: a left-aligned window over a 4096-byte
// buffer refilled from a VideoByteSource, and the start-code search.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "ByteSource.h"

namespace dvdvideo {

class VideoBitReader {
public:
    static constexpr int kBufferSize = 4096;

    // status: the decode status the reader sets at the end of input (101) and
    // on a read failure (102); it is read by every loop.
    explicit VideoBitReader(int& status) : m_status(status) {}
    VideoBitReader(const VideoBitReader&) = delete;
    VideoBitReader& operator=(const VideoBitReader&) = delete;

    void SetSource(VideoByteSource* source) { m_source = source; }

    // Empties the buffer and loads the window from the source's first bytes.
    void video_bitreader_init();

    // The next n bits (1 to 32) without consuming them.
    uint32_t show_bits(int n) const { return uint32_t(m_window >> (64 - n)); }
    // The next n bits (1 to 24) as an unsigned value, consumed.
    uint32_t get_bits(int n) {
        const uint32_t v = show_bits(n);
        flush_bits(n);
        m_last = v;
        return v;
    }
    uint32_t get_bit() { return get_bits(1); }
    void flush_bits(int n) {
        m_window <<= n;
        m_count -= n;
        if (m_count < 32) TopUp();
    }
    // Discards bits to the next byte boundary, then bytes up to the next start
    // code (or until the status reaches 50); leaves the start code in the
    // window and returns its 32 bits.
    uint32_t next_start_code();

    // The value of the last get_bits.
    uint32_t last_value() const { return m_last; }
    bool byte_aligned() const { return (m_count & 7) == 0; }
    // True once the source has reported its end (the window then holds a
    // sequence end code and zeros).
    bool input_ended() const { return m_ended; }

private:
    friend class LocalBits;

    // Tops a window of count bits up to 57 to 64 with whole bytes of one
    // big-endian load; false when fewer than 8 bytes are buffered.
    static bool TopUpFromBuffer(uint64_t& window, int& count, const uint8_t*& cursor,
                                const uint8_t* end) {
        if (end - cursor < 8) return false;
        const int bytes = (64 - count) >> 3;
        window |= (LoadBigEndian64(cursor) & (~uint64_t(0) << (64 - 8 * bytes))) >> count;
        cursor += bytes;
        count += 8 * bytes;
        return true;
    }
    void TopUp() {
        if (TopUpFromBuffer(m_window, m_count, m_cursor, m_end)) return;
        while (m_count <= 56) {
            m_window |= uint64_t(FetchByte()) << (56 - m_count);
            m_count += 8;
        }
    }
    static uint64_t LoadBigEndian64(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        return v;
    }
    uint8_t FetchByte() {
        if (m_cursor == m_end) Refill();
        return *m_cursor++;
    }
    void Refill();

    int& m_status;
    VideoByteSource* m_source = nullptr;
    uint8_t m_buffer[kBufferSize];
    const uint8_t* m_cursor = m_buffer;
    const uint8_t* m_end = m_buffer;
    uint64_t m_window = 0;  // next bit of the stream in bit 63
    int m_count = 0;        // valid bits in the window
    uint32_t m_last = 0;
    bool m_ended = false;
};

// The reader's window and cursor copied into locals for a tight decoding
// loop, so they stay in registers; written back by Store (and on
// destruction). Nothing else may use the reader while a copy is live.
class LocalBits {
public:
    explicit LocalBits(VideoBitReader& reader)
        : m_reader(reader),
          m_window(reader.m_window),
          m_cursor(reader.m_cursor),
          m_end(reader.m_end),
          m_count(reader.m_count) {}
    LocalBits(const LocalBits&) = delete;
    LocalBits& operator=(const LocalBits&) = delete;
    ~LocalBits() { Store(); }

    uint32_t show_bits(int n) const { return uint32_t(m_window >> (64 - n)); }
    void flush_bits(int n) {
        m_window <<= n;
        m_count -= n;
        if (m_count < 32 && !VideoBitReader::TopUpFromBuffer(m_window, m_count, m_cursor, m_end)) {
            // The buffer's end: the reader refills.
            Store();
            m_reader.TopUp();
            m_window = m_reader.m_window;
            m_count = m_reader.m_count;
            m_cursor = m_reader.m_cursor;
            m_end = m_reader.m_end;
        }
    }
    void Store() {
        m_reader.m_window = m_window;
        m_reader.m_count = m_count;
        m_reader.m_cursor = m_cursor;
    }

private:
    VideoBitReader& m_reader;
    uint64_t m_window;
    const uint8_t* m_cursor;
    const uint8_t* m_end;
    int m_count;
};

}  // namespace dvdvideo
