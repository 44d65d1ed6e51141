// Frame search of the AC-3 decoder: finds sync words, reads the frame header
// (syncinfo), collects the frame across calls and checks its CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "audio/ac3/Ac3Types.h"

namespace ac3 {

class FrameSync {
public:
    static constexpr size_t kBufferSize = 4096;

    FrameSync() { Reset(); }

    // Drops a partly collected frame and forgets the last frame size.
    void Reset();

    // Takes bytes from data (advancing it and decreasing left) until one whole
    // frame with a good CRC has been collected: then true, with Frame() holding
    // the bytes after its sync word. false when the data ended first (what was
    // collected is kept for the next call). onSync runs at every sync word
    // found, before any byte of its frame is collected.
    bool ac3_sync_frame(const uint8_t*& data, size_t& left, const std::function<void()>& onSync);

    // The header of the last frame collected.
    const SyncInfo& Info() const { return m_info; }
    // The frame after its sync word (crc1 first), padded with zero bytes.
    const uint8_t* Frame() const { return m_buffer; }
    size_t FrameSize() const { return m_need; }
    // True once when the frame just collected had the reserved sample-rate code.
    bool TakeRateError() {
        const bool e = m_rateError;
        m_rateError = false;
        return e;
    }

private:
    enum class Phase { Search, Header, Body };

    // One byte in the search or the header phase. A header without a usable
    // frame size sends its bytes through the search again.
    void SearchByte(uint8_t b, const std::function<void()>& onSync);
    void HeaderByte(uint8_t b, const std::function<void()>& onSync);

    Phase m_phase = Phase::Search;
    uint16_t m_shift = 0xffff;  // last two bytes seen
    size_t m_count = 0;         // bytes collected after the sync word
    size_t m_need = 0;          // frame bytes after the sync word
    int m_lastWords = 0;        // size of the last frame with a valid header; 0 none
    bool m_rateError = false;
    SyncInfo m_info;
    uint8_t m_buffer[kBufferSize + 8] = {};
};

}  // namespace ac3
