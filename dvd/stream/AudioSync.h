// Alignment of the start of audio with the start of video: the audio delay
// (silence still to insert, or decoded audio still to drop), the A/V sync
// mark set at I pictures and the delay measurement of the AC-3 and MPEG
// audio paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "StreamInterfaces.h"

namespace dvd {

class AudioSync {
public:
    void Reset();

    // Bytes of 16-bit stereo PCM: > 0 silence to insert, < 0 audio to drop.
    int64_t Delay() const { return m_delay; }
    void SetDelay(int64_t bytes) { m_delay = bytes; }
    void AddDelay(int64_t bytes) { m_delay += bytes; }

    // Inserts the pending silence (a positive delay) and clears it.
    void InsertSilence(PcmSink& sink, int sampleRate);
    // Appends decoded audio under the delay rule: a negative delay drops
    // that many bytes first. Counts the produced samples.
    void Append(PcmSink& sink, const int16_t* samples, size_t frames, int sampleRate);

    // The mark of the last I picture: decoded-picture count and video time.
    void SetMark(int64_t pictures, int64_t videoPtsMs);
    bool MarkSet() const { return m_markSet; }
    // The audio-start hook of the AC-3 and MPEG audio decoders at the first
    // frame of a fed payload; b = samples already produced from it.
    void StreamMeasureDelay(int sampleRate, int64_t b, int64_t audioPtsMs, double streamFrameRate,
                            bool avDelayFix, bool mpeg2);

    int64_t ProducedSamples() const { return m_produced; }
    void AddProducedSamples(int64_t n) { m_produced += n; }

private:
    int64_t m_delay = 0;
    int64_t m_produced = 0;
    bool m_markSet = false;
    int64_t m_markPictures = 0;
    int64_t m_markVideoPts = 0;
    int m_state = 0;
    int64_t m_best = 0;
    std::vector<int16_t> m_silence;
};

}  // namespace dvd
