// The AC-3 decoder of the DVD source: turns an AC-3 elementary stream, in
// pieces of any size, into interleaved stereo signed 16-bit PCM, 1536 frames
// (6144 bytes) per AC-3 frame, mixed down with the engine's coefficients.
// Each decoder keeps all its state (partly collected frame, transform delay,
// surround filter, dither sequence) to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/ac3/Ac3Downmix.h"
#include "audio/ac3/Ac3Types.h"

namespace ac3 {

class AC3Decoder {
public:
    // Called at the first sync word found while the caller's first-packet
    // flag is set: the rate (always 48000, DVD audio is resampled as such)
    // and the stereo frames this call has produced before that frame.
    using AudioStartHook = std::function<void(int rate, int framesProduced)>;

    // wideVectors: use the 256-bit vector builds of the inner loops where the
    // processor has them (the PCM is the same to the bit either way).
    explicit AC3Decoder(bool wideVectors = true);
    ~AC3Decoder();
    AC3Decoder(const AC3Decoder&) = delete;
    AC3Decoder& operator=(const AC3Decoder&) = delete;

    // Resets the sync state, the header and block data, the error flag, the
    // transform delay, the surround filter and the dither sequence (the same
    // sequence after every initialisation). Settings and hook are kept.
    void ac3_init();

    // Consumes length bytes (frames may be split across calls) and appends
    // 6144 bytes (3072 samples) per decoded frame to pcm, which grows as
    // needed: nothing is written past what pcm holds. Returns the bytes
    // appended, a multiple of 6144. first may be null.
    int ac3_decode(const uint8_t* data, size_t length, bool* first, std::vector<int16_t>& pcm);

    void SetAudioStartHook(AudioStartHook hook) { m_audioStart = std::move(hook); }
    // Output level (full scale = gain x 32767) and the surround filter switch.
    void SetGain(double gain) { m_settings.gain = gain; }
    double Gain() const { return m_settings.gain; }
    void SetSurroundFilter(bool on) { m_settings.surroundFilter = on; }
    bool SurroundFilterOn() const { return m_settings.surroundFilter; }

    // The header and bit stream information of the last frame collected.
    const SyncInfo& LastSyncInfo() const;
    const Bsi& LastBsi() const;
    // The audio block fields as the last block decoded left them.
    const AudioBlock& LastAudioBlock() const;

private:
    struct State;
    // Decodes the collected frame into the output frame; false on an error.
    bool DecodeFrame();

    std::unique_ptr<State> m_state;
    DownmixSettings m_settings;
    AudioStartHook m_audioStart;
};

}  // namespace ac3
