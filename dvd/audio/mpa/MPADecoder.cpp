// MPEG audio decoder: frame search and gathering, layer dispatch and output.
#include "MPADecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace mpa;

MPADecoder::MPADecoder() : m_output(kOutputValues, 0) { MPADecInit(); }

// The start hook and the dropped-byte count are left as they are.
void MPADecoder::MPADecInit() {
    m_window = kEmptyWindow;
    m_haveHeader = false;
    m_header = FrameHeader{};
    m_filled = 0;
    m_synthesis.Reset();
    m_requantiser.BuildTables();
    m_backlog.clear();
    m_outCount = 0;
}

// The bytes are read as big-endian 4-byte windows. After an invalid one the scan moves on by
// SkipCount bytes. It stops at the first valid header and returns 1 even when text is null or
// textSize is 0.
int MPADecoder::MPADecDescribe(char* text, int textSize, const unsigned char* data,
                               int length) const {
    if (!data) return 0;
    int pos = 0;
    while (pos + 4 <= length) {
        const uint32_t w = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) |
                           (uint32_t(data[pos + 2]) << 8) | uint32_t(data[pos + 3]);
        if (IsValidHeader(w)) {
            const FrameHeader h = ParseHeader(w);
            if (text && textSize > 0)
                std::snprintf(text, static_cast<size_t>(textSize), "%dHz %s", h.sampleRate,
                              h.channels == 1 ? "Mono" : "Stereo");
            return 1;
        }
        pos += SkipCount(w);
    }
    return 0;
}

// Output is rewritten from the start on every call. Null data or a negative length counts as no
// input.
int MPADecoder::MPADecDecode(const unsigned char* data, int length, int* sampleRate, int* notify) {
    m_outCount = 0;
    if (!data || length < 0) length = 0;
    if (m_backlog.empty()) {
        const int used = Consume(data, length, notify);
        if (used < length) m_backlog.assign(data + used, data + length);
    } else {
        // New bytes are appended only up to kMaxBacklog, and the rest are lost. For example, a
        // backlog of 262,000 bytes leaves room for 144, so a 1,000-byte call drops 856 bytes.
        const int room = kMaxBacklog - static_cast<int>(m_backlog.size());
        const int add = std::min(length, std::max(room, 0));
        m_droppedBytes += length - add;
        if (add > 0) m_backlog.insert(m_backlog.end(), data, data + add);
        const int used = Consume(m_backlog.data(), static_cast<int>(m_backlog.size()), notify);
        m_backlog.erase(m_backlog.begin(), m_backlog.begin() + used);
    }
    if (sampleRate) *sampleRate = m_haveHeader ? m_header.sampleRate : 0;
    // m_outCount counts 16-bit values, so the byte count is twice that. One stereo layer II frame
    // yields 2,304 values, or 4,608 bytes.
    return m_outCount * 2;
}

int MPADecoder::Consume(const unsigned char* data, int length, int* notify) {
    int pos = 0;
    while (pos < length) {
        // m_window holds a header once its four bytes have been shifted in. The body that follows
        // is gathered into m_frame, and m_filled carries a partly gathered body from call to call.
        if (IsValidHeader(m_window)) {
            const FrameHeader h = ParseHeader(m_window);
            if (HasFrameBody(h)) {
                m_header = h;
                m_haveHeader = true;
                const int missing = h.bodySize - m_filled;
                const int avail = length - pos;
                // The room test is made only when the frame would be completed in this call. On a
                // stop, the header stays in m_window and the partial body in m_frame, so the next
                // call resumes at the same byte.
                if (avail >= missing && m_outCount + SamplesPerFrame(h) * 2 > kOutputValues)
                    return pos;  // no room for this frame: it waits for the next call
                // The hook fires only at the first body byte of a frame, and it clears *notify, so
                // each setting of the flag reports at most one frame.
                if (m_filled == 0 && notify && *notify) {
                    if (m_startHook) m_startHook(h.sampleRate, m_outCount / 2);
                    *notify = 0;
                }
                if (avail < missing) {
                    std::memcpy(m_frame + m_filled, data + pos, static_cast<size_t>(avail));
                    m_filled += avail;
                    return length;
                }
                std::memcpy(m_frame + m_filled, data + pos, static_cast<size_t>(missing));
                pos += missing;
                // After a frame, the next header must be built from four fresh bytes.
                m_window = kEmptyWindow;
                m_filled = 0;
                DecodeFrame();
                continue;
            }
            // Free format: no frame size to gather by; search on.
        }
        // The search shifts in SkipCount bytes at once, but never more than remain in data.
        const int take = std::min(SkipCount(m_window), length - pos);
        for (int i = 0; i < take; ++i) m_window = (m_window << 8) | data[pos++];
    }
    return pos;
}

void MPADecoder::DecodeFrame() {
    // Layer III frames are gathered and then dropped, so they write no samples.
    if (m_header.layer == 3) return;
    const int skip = m_header.crc ? 2 : 0;
    m_bits.Load(m_frame + skip, m_header.bodySize - skip);
    if (m_header.layer == 1)
        DecodeLayer1();
    else
        DecodeLayer2();
}

void MPADecoder::DecodeLayer1() {
    ReadLayer1SideInfo(m_bits, m_header, m_side);
    float sb[2][32];
    // Twelve blocks of 32 subband samples give 384 samples per channel.
    for (int block = 0; block < 12; ++block) {
        m_requantiser.ReadLayer1Block(m_bits, m_side, sb);
        PutBlock(sb);
    }
}

void MPADecoder::DecodeLayer2() {
    if (!ReadLayer2SideInfo(m_bits, m_header, m_side)) return;  // no allocation table: skipped
    float granule[2][3][32];
    float sb[2][32];
    // Twelve granules of three rows give 1,152 samples per channel. gr >> 2 passes 0 for granules
    // 0 to 3, 1 for 4 to 7 and 2 for 8 to 11.
    for (int gr = 0; gr < 12; ++gr) {
        m_requantiser.ReadLayer2Granule(m_bits, m_side, gr >> 2, granule);
        for (int row = 0; row < 3; ++row) {
            std::memcpy(sb[0], granule[0][row], sizeof(sb[0]));
            std::memcpy(sb[1], granule[1][row], sizeof(sb[1]));
            PutBlock(sb);
        }
    }
}

void MPADecoder::PutBlock(const float sb[2][32]) {
    int16_t* out = m_output.data() + m_outCount;
    // Left and right are written at stride 2, which interleaves 32 stereo pairs. A mono stream
    // copies each left value into the right slot.
    m_synthesis.Run(0, sb[0], out, 2);
    if (m_header.channels == 2) {
        m_synthesis.Run(1, sb[1], out + 1, 2);
    } else {
        for (int j = 0; j < 32; ++j) out[2 * j + 1] = out[2 * j];
    }
    m_outCount += 64;
}
