// Audio delay against video, silence insertion and dropping.
#include "AudioSync.h"

#include <algorithm>
#include <cstdlib>

namespace dvd {

// The silence buffer is kept for reuse.
void AudioSync::Reset() {
    m_delay = 0;
    m_produced = 0;
    m_markSet = false;
    m_markPictures = m_markVideoPts = 0;
    m_state = 0;
    m_best = 0;
}

// The delay counts bytes at 4 per stereo frame: 7680 bytes become 1920 frames. These are written
// from a zeroed buffer of 4096 frames at most per call and counted as produced.
void AudioSync::InsertSilence(PcmSink& sink, int sampleRate) {
    if (m_delay <= 0) return;
    int64_t frames = m_delay / 4;
    m_delay = 0;
    m_silence.assign(size_t(2) * 4096, 0);
    while (frames > 0) {
        const size_t n = size_t(std::min<int64_t>(frames, 4096));
        sink.AppendPcm(m_silence.data(), n, sampleRate);
        m_produced += int64_t(n);
        frames -= int64_t(n);
    }
}

// Example: delay -1000 drops 250 frames. A 200-frame packet is then dropped whole, leaving the
// delay at -200.
void AudioSync::Append(PcmSink& sink, const int16_t* samples, size_t frames, int sampleRate) {
    InsertSilence(sink, sampleRate);
    if (m_delay < 0) {
        const int64_t drop = -m_delay / 4;
        if (drop >= int64_t(frames)) {
            m_delay += int64_t(frames) * 4;
            return;
        }
        samples += drop * 2;
        frames -= size_t(drop);
        m_delay = 0;
    }
    if (frames) sink.AppendPcm(samples, frames, sampleRate);
    m_produced += int64_t(frames);
}

void AudioSync::SetMark(int64_t pictures, int64_t videoPtsMs) {
    m_markSet = true;
    m_markPictures = pictures;
    m_markVideoPts = videoPtsMs;
}

void AudioSync::StreamMeasureDelay(int sampleRate, int64_t b, int64_t audioPtsMs,
                                   double streamFrameRate, bool avDelayFix, bool mpeg2) {
    if (!m_markSet) return;
    m_markSet = false;
    // c is in frames: 48 per millisecond at 48000 Hz, 44 otherwise. The first picture sets the
    // delay directly.
    const int64_t c = (audioPtsMs - m_markVideoPts) * (sampleRate == 48000 ? 192 : 176) / 4;
    if (m_markPictures == 0) {
        m_delay = c * 4;
        return;
    }
    // Without the drift correction later pictures measure nothing; what the
    // first one asked for (audio still to drop after a seek) stands.
    if (!(avDelayFix && mpeg2) || streamFrameRate <= 0) return;
    const int64_t x = int64_t(double(m_markPictures) * sampleRate / streamFrameRate);
    // e is how many frames the audio is ahead of or behind the pictures shown. Four measurements
    // are gathered, and the one with the smallest magnitude is applied only when it exceeds 1500
    // frames.
    const int64_t e = x + c - m_produced - b;
    switch (m_state) {
    case 0:
        m_best = e;
        m_state = 1;
        break;
    case 1:
    case 2:
        if (std::llabs(e) < std::llabs(m_best)) m_best = e;
        ++m_state;
        break;
    default:
        if (std::llabs(e) < std::llabs(m_best)) m_best = e;
        if (std::llabs(m_best) > 1500) m_delay = m_best * 4;
        m_state = 0;
        break;
    }
}

}  // namespace dvd
