// PCM path: output rate by audio output word, resampling of other rates.
#include "PcmPath.h"

// The sink holds this, so resampled blocks go to this object's queue. SetAudioOutput(1) then sets
// 44100 Hz output at quality 1 and configures the resampler.
PcmPath::PcmPath(PcmQueue& queue) : m_queue(queue) {
    m_resampler.SetSink(
        [this](int length, const int16_t* samples) { m_queue.append_pcm(length, samples); });
    SetAudioOutput(1);
}

void PcmPath::SetAudioOutput(int word) {
    m_word = word;
    // Words 1, 2 and 4 give 44100 Hz with the word as quality. Words 0, 3 and 5 give 48000 Hz at
    // quality 1. Any other word falls back to 44100 Hz at quality 1.
    switch (word) {
    case 1:
    case 2:
    case 4:
        m_quality = word;
        m_outputRate = 44100;
        break;
    case 0:
    case 3:
    case 5:
        m_quality = 1;
        m_outputRate = 48000;
        break;
    default:
        m_quality = 1;
        m_outputRate = 44100;
        break;
    }
    resample_init();
}

void PcmPath::resample_init() {
    // Keeps the resampler's input rate when it is Ready with a rate that differs from the output;
    // otherwise it assumes 48000. If that equals the output, 44100 is used instead, so output
    // 48000 gives 44100 to 48000.
    const int inRate = m_resampler.Ready() && m_resampler.InputRate() != m_outputRate
                           ? m_resampler.InputRate()
                           : 48000;
    Configure(inRate == m_outputRate ? 44100 : inRate);
}

bool PcmPath::Configure(int inRate) {
    return m_resampler.resample_init(m_quality, inRate, m_outputRate);
}

void PcmPath::Push(int length, const int16_t* samples, int sampleRate) {
    if (!samples || length <= 0) return;
    // Matching rates bypass the resampler and go straight to the queue.
    if (sampleRate == m_outputRate) {
        m_queue.append_pcm(length, samples);
        return;
    }
    // A new input rate first flushes frames pending at the old rate, then reconfigures. If that
    // fails, the block is counted in m_dropped and discarded.
    if (!m_resampler.Ready() || m_resampler.InputRate() != sampleRate) {
        if (m_resampler.Ready() && m_resampler.PendingFrames() > 0) m_resampler.resample_flush();
        if (!Configure(sampleRate)) {
            ++m_dropped;
            return;
        }
    }
    m_resampler.resample_feed(length, samples);
}

void PcmPath::resample_flush() { m_resampler.resample_flush(); }
