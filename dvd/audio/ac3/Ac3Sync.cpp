// AC-3 frame search, header parsing and CRC check.
#include "audio/ac3/Ac3Sync.h"

#include <algorithm>
#include <cstring>

#include "audio/ac3/Ac3Crc.h"
#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

void FrameSync::Reset() {
    m_phase = Phase::Search;
    m_shift = 0xffff;
    m_count = 0;
    m_need = 0;
    m_lastWords = 0;
    m_rateError = false;
    m_info = SyncInfo{};
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

void FrameSync::SearchByte(uint8_t b, const std::function<void()>& onSync) {
    m_shift = uint16_t((m_shift << 8) | b);
    if (m_shift != 0x0b77) return;
    if (onSync) onSync();
    m_phase = Phase::Header;
    m_count = 0;
}

void FrameSync::HeaderByte(uint8_t b, const std::function<void()>& onSync) {
    m_buffer[m_count++] = b;
    if (m_count < 3) return;

    const int fscod = m_buffer[2] >> 6;
    const int frmsizecod = m_buffer[2] & 0x3f;
    int words = 0;
    bool rateError = false;
    if (fscod == 3) {
        // Reserved rate: the previous frame size stays in force.
        words = m_lastWords;
        rateError = true;
    } else if (frmsizecod < 38) {
        words = kFrameWords[fscod][frmsizecod];
    }
    if (words == 0) {
        // No usable size (reserved size code, or a reserved rate before any
        // valid frame): search again from the byte after the sync word.
        uint8_t header[3];
        std::memcpy(header, m_buffer, 3);
        m_phase = Phase::Search;
        m_shift = 0xffff;
        m_count = 0;
        for (uint8_t h : header) {
            if (m_phase == Phase::Search)
                SearchByte(h, onSync);
            else
                HeaderByte(h, onSync);
        }
        return;
    }
    if (rateError) {
        m_rateError = true;
    } else {
        m_lastWords = words;
        m_info.crc1 = (m_buffer[0] << 8) | m_buffer[1];
        m_info.sampleRateCode = fscod;
        m_info.sampleRate = kSampleRate[fscod];
        m_info.frameSizeCode = frmsizecod;
        m_info.frameWords = words;
        m_info.bitRate = kBitRate[frmsizecod];
    }
    m_need = size_t(words) * 2 - 2;
    m_phase = Phase::Body;
}

bool FrameSync::ac3_sync_frame(const uint8_t*& data, size_t& left,
                               const std::function<void()>& onSync) {
    while (left > 0) {
        if (m_phase == Phase::Body) {
            const size_t take = std::min(left, m_need - m_count);
            std::memcpy(m_buffer + m_count, data, take);
            m_count += take;
            data += take;
            left -= take;
            if (m_count < m_need) return false;
            // Frame complete: the register restarts for the next search.
            m_phase = Phase::Search;
            m_shift = 0xffff;
            m_count = 0;
            std::memset(m_buffer + m_need, 0, sizeof(m_buffer) - m_need);
            if (Crc16(m_buffer, m_need) == 0) return true;
            // Bad CRC: dropped (a reserved-rate frame with it), the search
            // goes on after it.
            m_rateError = false;
            continue;
        }
        const uint8_t b = *data++;
        --left;
        if (m_phase == Phase::Search)
            SearchByte(b, onSync);
        else
            HeaderByte(b, onSync);
    }
    return false;
}

}  // namespace ac3
