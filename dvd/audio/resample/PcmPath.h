// The PCM path: every audio decoder's blocks reach the PCM queue through it,
// converted to the one output rate the audio output word gives, so that the
// queue never holds audio of another rate than the one declared for it.
#pragma once

#include <cstdint>

#include "PcmQueue.h"
#include "Resampler.h"

class PcmPath {
public:
    explicit PcmPath(PcmQueue& queue);
    PcmPath(const PcmPath&) = delete;
    PcmPath& operator=(const PcmPath&) = delete;

    // The engine's audio output word (IFOInfo audio mode + 1): 1, 2, 4
    // resample to 44,100 Hz with that quality; 0, 3 and 5 keep 48,000 Hz;
    // other words are taken as 1. Resets the resampler.
    void SetAudioOutput(int word);
    int AudioOutput() const { return m_word; }

    // The rate of the queued audio, to be declared for the stream:
    // 44,100 Hz for words 1, 2 and 4 (and words outside 0..5), else 48,000 Hz.
    int OutputRate() const { return m_outputRate; }
    // The filter quality used for 48 kHz blocks (1..4) and other rates.
    int Quality() const { return m_quality; }

    // Resets the resampler (engine open and seek, after a flush).
    void resample_init();

    // Queues length bytes of interleaved stereo 16-bit samples at sampleRate:
    // at the output rate unchanged, any other rate through the resampler. A
    // block whose rate cannot be converted is dropped (never queued at the
    // wrong speed).
    void Push(int length, const int16_t* samples, int sampleRate);

    // Completes the resampler's block with silence and queues its outputs.
    void resample_flush();

    const Resampler& GetResampler() const { return m_resampler; }
    int64_t DroppedBlocks() const { return m_dropped; }

private:
    bool Configure(int inRate);

    PcmQueue& m_queue;
    Resampler m_resampler;
    int m_word = 1;
    int m_quality = 1;
    int m_outputRate = 44100;
    int64_t m_dropped = 0;
};
