// The stream input layer: the 4096-byte input buffer refilled from the
// reader, and, for a program stream, the walk over its packs that hands
// audio and subpicture payloads to the dispatch, notes time stamps and
// navigation packs, and stops at each video payload for the video decoder.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "AudioDispatch.h"
#include "StreamInterfaces.h"

namespace dvd {

class StreamInput : public VideoByteSource {
public:
    static constexpr size_t kInputSize = 4096;
    // Decode status values this layer sets.
    static constexpr int kEndOfInput = 101;
    static constexpr int kReadFailure = 102;

    explicit StreamInput(ByteReader* reader) : m_reader(reader) {}

    // Program stream (true) or video elementary stream (false).
    void SetPackMode(bool on) { m_packMode = on; }
    bool PackMode() const { return m_packMode; }
    void SetAudioEnabled(bool on) { m_audioEnabled = on; }
    bool AudioEnabled() const { return m_audioEnabled; }

    // Clears the buffer, the time stamps, the navigation state and the
    // dispatch's per-track state (open and seek).
    void Reset();

    // Reads the next 4096 bytes; sets the status to 101 at the end, 102 on
    // a read failure.
    void StreamRawRefill();
    // Walks to the next video payload; false when the status reached 50.
    bool StreamDemux();
    // Copies the next n payload bytes across refills; false when the input
    // ended first.
    bool StreamCopyPayload(size_t n, std::vector<uint8_t>* out);

    // VideoByteSource
    size_t Refill(uint8_t* buffer, size_t capacity) override;
    Status LastStatus() const override;
    int64_t VideoPresentationTime() const override { return m_videoPts; }

    int DecodeStatus() const { return m_status; }
    void SetDecodeStatus(int status) { m_status = status; }
    AudioDispatch& Dispatch() { return m_dispatch; }

    int64_t AudioPresentationTime() const { return m_audioPts; }
    int64_t FirstVideoPresentationTime() const { return m_firstVideoPts; }
    int64_t FirstPtsOffset() const { return m_firstPtsOffset; }
    void SetFirstPtsOffset(int64_t ms) { m_firstPtsOffset = ms; }
    int VobNumber() const { return m_vob; }
    int CellNumber() const { return m_cell; }
    int FirstVobNumber() const { return m_firstVob; }
    void ResetFirstVob() { m_firstVob = -1; }
    // Bytes left in the current video payload.
    size_t VideoRemaining() const { return m_videoRemaining; }

private:
    uint8_t NextByte();
    uint32_t Get(int n);
    void Skip(size_t n);
    bool Ok() const { return m_status < 50; }
    // The PTS of an MPEG-2 PES header's data, or -1.
    static int64_t HeaderPts(uint32_t flags2, const std::vector<uint8_t>& header);
    // Reads an MPEG-1 PES header after the length; returns the header bytes
    // taken and the PTS (or -1).
    size_t Mpeg1Header(int64_t* pts);
    // Reads the rest of a PES header after the length: returns the header
    // bytes taken (flags and data) and sets *pts; false for neither kind.
    bool PesHeader(size_t* taken, int64_t* pts);
    // Reads a PES packet's length and header: sets *pts (or -1) and the
    // payload bytes after the header; false, the packet skipped, for a bad header.
    bool PesPacket(int64_t* pts, int64_t* remaining);

    ByteReader* m_reader;
    std::array<uint8_t, kInputSize> m_buffer{};
    size_t m_pos = 0;
    size_t m_valid = 0;
    int m_status = 0;
    bool m_packMode = false;
    bool m_audioEnabled = true;
    size_t m_videoRemaining = 0;
    int m_privateStream2 = 0;
    int64_t m_audioPts = 0;
    int64_t m_videoPts = -1;
    int64_t m_firstVideoPts = 0;
    int64_t m_firstPtsOffset = 0;
    int m_vob = -1;
    int m_cell = -1;
    int m_firstVob = -1;
    std::vector<uint8_t> m_payload;
    std::vector<uint8_t> m_header;
    AudioDispatch m_dispatch;
};

}  // namespace dvd
