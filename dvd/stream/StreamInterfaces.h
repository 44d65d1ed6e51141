// The interfaces between the stream input layer and its neighbours: where
// its bytes come from, what the video decoder pulls, and what the audio,
// subpicture and PCM consumers receive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dvd {

// Where the stream input layer reads from (the DVD reader, a file, memory).
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Up to n bytes: the count, 0 at the end, -1 on a read failure.
    virtual int64_t ReadBytes(uint8_t* dst, size_t n) = 0;
};

// The video elementary stream as the MPEG-2 decoder pulls it.
class VideoByteSource {
public:
    enum class Status { kOk, kEnd, kError };
    virtual ~VideoByteSource() = default;
    // Copies up to `capacity` bytes of video elementary stream into buffer
    // and returns the count; 0 only when the input has ended or failed (see
    // LastStatus()).
    virtual size_t Refill(uint8_t* buffer, size_t capacity) = 0;
    virtual Status LastStatus() const = 0;
    // Time stamp in ms of the last video packet that carried one (-1 none).
    virtual int64_t VideoPresentationTime() const = 0;
};

// A compressed payload consumer: one decoder (AC-3, MPEG audio) or the
// subpicture decoder. Stream ids: 0x80 + n AC-3, 0xC0 + n MPEG audio,
// 0x20 + n subpicture.
class PayloadConsumer {
public:
    virtual ~PayloadConsumer() = default;
    // The track starts (first accepted payload after an open or a seek):
    // reset the decoder.
    virtual void Start(int streamId) = 0;
    // One whole PES payload of the track (the sub-stream header bytes left
    // out); ptsMs is the packet's time stamp in ms, -1 when it has none.
    virtual void Payload(const uint8_t* data, size_t n, int64_t ptsMs, int streamId) = 0;
};

// Receives decoded PCM: interleaved stereo signed 16-bit.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual void AppendPcm(const int16_t* samples, size_t frames, int sampleRate) = 0;
};

}  // namespace dvd
