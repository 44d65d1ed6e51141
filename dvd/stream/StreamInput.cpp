// The input buffer and the walk over a program stream's packs.
#include "StreamInput.h"

#include <algorithm>
#include <cstring>

namespace dvd {

// Gives every time stamp and navigation field its start value. A video stamp of -1 means none yet,
// and VideoPresentationTime reports it that way; a first VOB of -1 lets the next navigation pack
// record a new first VOB.
void StreamInput::Reset() {
    m_pos = m_valid = 0;
    m_status = 0;
    m_videoRemaining = 0;
    m_privateStream2 = 0;
    m_audioPts = 0;
    m_videoPts = -1;
    m_firstVideoPts = 0;
    m_firstPtsOffset = 0;
    m_vob = m_cell = -1;
    m_firstVob = -1;
    m_dispatch.Reset();
}

void StreamInput::StreamRawRefill() {
    // Empties the buffer before reading, so a failed or empty read leaves no stale bytes for
    // NextByte or Skip to hand out again.
    m_pos = m_valid = 0;
    const int64_t n = m_reader ? m_reader->ReadBytes(m_buffer.data(), m_buffer.size()) : 0;
    // Follows the ByteReader contract: 0 means end and a negative count means failure. Both
    // statuses are at least 50, so Ok() turns false and every read loop here stops. The min clamps
    // a reader that reports more than it was asked for.
    if (n == 0)
        m_status = kEndOfInput;
    else if (n < 0)
        m_status = kReadFailure;
    else
        m_valid = size_t(std::min<int64_t>(n, int64_t(m_buffer.size())));
}

// Returns 0 once the input has ended or failed, so callers cannot tell a real 0 byte from the end
// and must check Ok() afterwards.
uint8_t StreamInput::NextByte() {
    if (m_pos >= m_valid) {
        // Once the status has reached 50, no read is tried again.
        if (!Ok()) return 0;
        StreamRawRefill();
        if (!Ok()) return 0;
    }
    return m_buffer[m_pos++];
}

// Reads n bytes big-endian; for example, 0x01 0x2C gives 300.
uint32_t StreamInput::Get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | NextByte();
    return v;
}

void StreamInput::Skip(size_t n) {
    while (n > 0 && Ok()) {
        if (m_pos >= m_valid) {
            StreamRawRefill();
            continue;
        }
        // The continue after a refill rechecks Ok(), so a skip that outruns the input stops short
        // instead of looping.
        const size_t step = std::min(n, m_valid - m_pos);
        m_pos += step;
        n -= step;
    }
}

bool StreamInput::StreamCopyPayload(size_t n, std::vector<uint8_t>* out) {
    out->resize(n);
    size_t got = 0;
    while (got < n && Ok()) {
        if (m_pos >= m_valid) {
            StreamRawRefill();
            continue;
        }
        const size_t step = std::min(n - got, m_valid - m_pos);
        std::memcpy(out->data() + got, m_buffer.data() + m_pos, step);
        m_pos += step;
        got += step;
    }
    // On an early end the caller still gets the bytes that did arrive, and false.
    out->resize(got);
    return got == n;
}

int64_t StreamInput::HeaderPts(uint32_t flags2, const std::vector<uint8_t>& h) {
    if (!(flags2 & 0x80) || h.size() < 5) return -1;
    // Builds the 33-bit stamp from its five bytes, leaving out the marker bits: 3 bits from h[0],
    // 8 from h[1], 7 from h[2], 8 from h[3] and 7 from h[4]. The result is in 90 kHz ticks, and
    // callers divide by 90 to get ms.
    const int64_t pts = (int64_t(h[0] >> 1) & 7) << 30 | int64_t(h[1]) << 22 |
                        int64_t(h[2] >> 1) << 15 | int64_t(h[3]) << 7 | int64_t(h[4] >> 1);
    return pts;
}

size_t StreamInput::Mpeg1Header(int64_t* pts) {
    *pts = -1;
    size_t taken = 0;
    uint8_t b = NextByte();
    ++taken;
    // Passes at most 16 stuffing bytes before the byte that is examined.
    while (b == 0xFF && taken < 17 && Ok()) {
        b = NextByte();
        ++taken;
    }
    // A 01 prefix starts the two STD buffer bytes, so one more byte is discarded and the byte
    // after it is examined.
    if ((b & 0xC0) == 0x40) {
        NextByte();
        b = NextByte();
        taken += 2;
    }
    if ((b & 0xF0) == 0x20 || (b & 0xF0) == 0x30) {
        uint8_t t[5] = {b, 0, 0, 0, 0};
        for (int i = 1; i < 5; ++i) t[i] = NextByte();
        taken += 4;
        *pts = (int64_t(t[0] >> 1) & 7) << 30 | int64_t(t[1]) << 22 | int64_t(t[2] >> 1) << 15 |
               int64_t(t[3]) << 7 | int64_t(t[4] >> 1);
        // A 0011 prefix carries a DTS after the PTS; its 5 bytes are skipped, and taken counts
        // them so the payload length stays right.
        if ((b & 0xF0) == 0x30) {
            Skip(5);
            taken += 5;
        }
    }
    return taken;
}

bool StreamInput::PesPacket(int64_t* pts, int64_t* remaining) {
    const uint32_t length = Get(2);
    size_t taken = 0;
    if (!PesHeader(&taken, pts)) {
        // PesHeader only peeks at the first header byte, so skipping the full length drops exactly
        // this packet.
        Skip(length);
        return false;
    }
    *remaining = int64_t(length) - int64_t(taken);
    return true;
}

bool StreamInput::PesHeader(size_t* taken, int64_t* pts) {
    *pts = -1;
    if (m_pos >= m_valid) {
        StreamRawRefill();
        if (!Ok()) return false;
    }
    // Peeks without consuming, so the byte is still there for Mpeg1Header or for PesPacket's Skip.
    const uint8_t first = m_buffer[m_pos];
    if ((first & 0xC0) == 0x80) {
        NextByte();
        const uint32_t flags2 = NextByte();
        const uint32_t h = NextByte();
        StreamCopyPayload(h, &m_header);
        *pts = HeaderPts(flags2, m_header);
        *taken = 3 + h;
        return true;
    }
    // The accepted first bytes are stuffing, the STD marker, a 0010 or 0011 PTS prefix (0x20 to
    // 0x3F), or 0x0F for no stamp.
    if (first == 0xFF || (first & 0xC0) == 0x40 || (first & 0xE0) == 0x20 || first == 0x0F) {
        *taken = Mpeg1Header(pts);
        return true;
    }
    *taken = 0;
    return false;
}

bool StreamInput::StreamDemux() {
    const DispatchOptions& opt = m_dispatch.Options();
    while (Ok()) {
        // Starting with all ones keeps the first bytes read from matching the 00 00 01 prefix by
        // accident.
        uint32_t code = 0xFFFFFFFFu;
        do {
            code = code << 8 | NextByte();
        } while ((code & 0xFFFFFF00u) != 0x100 && Ok());
        if (!Ok()) break;

        if (code == 0x1BA) {
            // Skips 8 bytes; any further pack header bytes are passed over by the start-code
            // search. The count of private stream 2 packets restarts with each pack.
            Skip(8);
            m_privateStream2 = 0;
            continue;
        }
        if (code == 0x1BD) {
            // Reads the header in MPEG-2 form without checking its marker bits.
            const uint32_t length = Get(2);
            NextByte();
            const uint32_t flags2 = NextByte();
            const uint32_t h = NextByte();
            StreamCopyPayload(h, &m_header);
            const int64_t pts = HeaderPts(flags2, m_header);
            if (pts >= 0) {
                m_audioPts = pts / 90;
                // The first audio stamp is stored negated. For example, a PTS of 900000 ticks is
                // 10000 ms and gives an offset of -10000.
                if (m_firstPtsOffset == 0) m_firstPtsOffset = -m_audioPts;
            }
            const int sub = NextByte();
            // Subtracts the 3 fixed header bytes, the h header data bytes and the sub-stream id
            // byte.
            const int64_t remaining = int64_t(length) - int64_t(h) - 4;
            if (!Ok()) break;
            if (remaining <= 0) continue;
            if (!StreamCopyPayload(size_t(remaining), &m_payload)) break;
            m_dispatch.PrivateStream1(sub, m_payload.data(), m_payload.size(),
                                      pts >= 0 ? pts / 90 : -1, m_audioEnabled, m_audioPts,
                                      m_firstVideoPts);
            continue;
        }
        if (code == 0x1BF) {
            const uint32_t length = Get(2);
            ++m_privateStream2;
            // Only the second private stream 2 packet of a pack is read; its bytes 25 to 28 are
            // taken as the big-endian VOB and cell numbers.
            if (m_privateStream2 == 2) {
                if (!StreamCopyPayload(length, &m_payload)) break;
                if (m_payload.size() >= 29) {
                    m_vob = int(m_payload[25]) << 8 | m_payload[26];
                    m_cell = int(m_payload[27]) << 8 | m_payload[28];
                    if (m_firstVob < 0) m_firstVob = m_vob;
                    // For each such packet in a VOB other than the first, the current audio time
                    // is added to the offset.
                    if (m_vob != m_firstVob) m_firstPtsOffset += m_audioPts;
                }
            } else {
                Skip(length);
            }
            continue;
        }
        if (code >= 0x1C0 && code <= 0x1C7) {
            const int n = int(code & 7);
            int64_t pts = -1, remaining = 0;
            if (!PesPacket(&pts, &remaining)) continue;
            // The chosen track, when MPEG audio is its coding.
            const bool chosen = n == opt.audioTrack && (opt.codingCode == 0 || opt.codingCode == 3);
            // In scan mode the audio stamp is not updated, and every MPEG audio track is passed to
            // the dispatch. Outside scan mode, only the chosen track is copied and the others are
            // skipped.
            if (pts >= 0 && chosen && !opt.scanMode) {
                m_audioPts = pts / 90;
                if (m_firstPtsOffset == 0) m_firstPtsOffset = -m_audioPts;
            }
            if (remaining <= 0) continue;
            if (!chosen && !opt.scanMode) {
                Skip(size_t(remaining));
                continue;
            }
            if (!StreamCopyPayload(size_t(remaining), &m_payload)) break;
            m_dispatch.MpegAudio(n, m_payload.data(), m_payload.size(), pts >= 0 ? pts / 90 : -1,
                                 m_audioEnabled);
            continue;
        }
        if (code == 0x1E0) {
            int64_t pts = -1, remaining = 0;
            if (!PesPacket(&pts, &remaining)) continue;
            if (pts >= 0) {
                m_videoPts = pts / 90;
                // With audio off, the first video stamp follows every video stamp.
                if (!m_audioEnabled) m_firstVideoPts = m_videoPts;
            }
            if (remaining <= 0 || !Ok()) continue;
            // Returns with the payload still in the input buffer; Refill copies it from there,
            // counting m_videoRemaining down.
            m_videoRemaining = size_t(remaining);
            return true;
        }
        // Every other stream id, such as the system header, padding or other video ids, is skipped
        // by its length field.
        if (code > 0x1BA) {
            Skip(Get(2));
            continue;
        }
        // Codes below the pack start code: the search goes on.
    }
    return false;
}

size_t StreamInput::Refill(uint8_t* buffer, size_t capacity) {
    size_t got = 0;
    while (got < capacity && Ok()) {
        // In pack mode a call never spans two packets: it stops at a payload's end once it has
        // bytes, and walks to the next payload only while it has none. For example, with a
        // capacity of 8192 and 1500 bytes left, it returns at most 1500.
        if (m_packMode && m_videoRemaining == 0) {
            if (got > 0) break;
            if (!StreamDemux()) break;
            continue;
        }
        if (m_pos >= m_valid) {
            StreamRawRefill();
            continue;
        }
        size_t step = std::min(capacity - got, m_valid - m_pos);
        if (m_packMode) step = std::min(step, m_videoRemaining);
        std::memcpy(buffer + got, m_buffer.data() + m_pos, step);
        m_pos += step;
        got += step;
        if (m_packMode) m_videoRemaining -= step;
    }
    return got;
}

VideoByteSource::Status StreamInput::LastStatus() const {
    if (m_status == kReadFailure) return Status::kError;
    // Any status of at least 50 other than 102, including one set by SetDecodeStatus, reads as the
    // end.
    if (m_status >= 50) return Status::kEnd;
    return Status::kOk;
}

}  // namespace dvd
