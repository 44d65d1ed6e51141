// DTS frames through libdca: gathers the payload bytes into whole frames and
// decodes each to interleaved stereo 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct dca_state_s;

namespace dvd {

class DtsDecoder {
public:
    static constexpr size_t kFrameBuffer = 4096;
    // Receives one block of decoded stereo samples (frames * 2 values).
    using Output = std::function<void(const int16_t* samples, size_t frames, int sampleRate)>;

    DtsDecoder();
    ~DtsDecoder();
    DtsDecoder(const DtsDecoder&) = delete;
    DtsDecoder& operator=(const DtsDecoder&) = delete;

    // False when libdca could not be set up.
    bool Ok() const { return m_state != nullptr; }
    // Feeds payload bytes; every completed frame goes to out. Returns the
    // number of frames decoded.
    int StreamFeedDTS(const uint8_t* data, size_t n, const Output& out);
    int SampleRate() const { return m_rate; }

private:
    void DecodeFrame(const Output& out);

    struct Free {
        void operator()(dca_state_s* s) const;
    };
    std::unique_ptr<dca_state_s, Free> m_state;
    std::vector<uint8_t> m_frame = std::vector<uint8_t>(kFrameBuffer);
    size_t m_have = 0;    // bytes gathered
    size_t m_need = 14;   // bytes wanted before the next step
    size_t m_length = 0;  // frame length once synced (0 while searching)
    int m_rate = 48000;
    std::vector<int16_t> m_pcm = std::vector<int16_t>(512);
};

}  // namespace dvd
