// Bit reader of the video decoder.
#include "BitReader.h"

#include <cstring>

#include "DecodeStatus.h"

namespace dvdvideo {

namespace {
// What the reader hands out once the source has ended: a sequence end code,
// so that the last picture's final slice completes, then zeros.
constexpr uint8_t kEndPadding[16] = {0x00, 0x00, 0x01, 0xB7};
constexpr uint8_t kZeros[16] = {};
}  // namespace

void VideoBitReader::video_bitreader_init() {
    m_cursor = m_end = m_buffer;
    m_window = 0;
    m_count = 0;
    m_last = 0;
    m_ended = false;
    TopUp();
}

void VideoBitReader::Refill() {
    const int n = m_source ? m_source->Refill(m_buffer, kBufferSize) : 0;
    if (n > 0) {
        m_cursor = m_buffer;
        m_end = m_buffer + n;
        return;
    }
    if (n < 0) {
        if (m_status < kStatusStopLevel) m_status = kStatusReadFailure;
        m_ended = true;
        m_cursor = kZeros;
        m_end = kZeros + sizeof kZeros;
        return;
    }
    if (!m_ended) {
        m_ended = true;
        m_cursor = kEndPadding;
        m_end = kEndPadding + sizeof kEndPadding;
        return;
    }
    if (m_status < kStatusStopLevel) m_status = kStatusEndOfInput;
    m_cursor = kZeros;
    m_end = kZeros + sizeof kZeros;
}

uint32_t VideoBitReader::next_start_code() {
    if (m_count & 7) flush_bits(m_count & 7);
    while (show_bits(24) != 1 && m_status < kStatusStopLevel) flush_bits(8);
    return show_bits(32);
}

}  // namespace dvdvideo
