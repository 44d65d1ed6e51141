// The audio path of one output stream after decoding: volume, channel map,
// resampling to the encoder's format, rate and layout, timing against the
// output (silence in front, discarded samples, drift compensation), the
// sample FIFO and encoding in the encoder's frame size, and the drain.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "LibavOwners.h"
#include "encode/EncodedPackets.h"
#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// Most bytes the audio work buffers may take (the 32-bit limit of the
// sample buffers), and the size of the buffer for `inSamples` input samples
// in 64 bits; negative when it exceeds the limit.
inline constexpr int64_t kMaxAudioWorkBytes = 2147483647;
int64_t AudioWorkBytes(int64_t inSamples, int inRate, int outRate, int frameSize,
                       int outBytesPerSample, int outChannels);

class AudioEncoder {
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // Remembers the source's format; call after the encoder is open.
    int Open(ConverterState& conv, OutputStreamEntry& ost, const AVCodecContext* dec);
    // One decoded frame; `sync` is its time in seconds from the output's start.
    int Write(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
              const InputStreamEntry& ist, const AVFrame* frame, double sync);
    // The resampler's tail, the FIFO's rest (padded where the encoder needs
    // whole frames) and the encoder's delayed packets.
    int Drain(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost);
    // Samples per channel waiting in the FIFO.
    int64_t Queued() const;
    // Input to the next source (concat): the first-sync handling starts again.
    void Restart() { m_awaitingFirstSync = true; }

private:
    int Rebuild(ConverterState& conv, OutputStreamEntry& ost, const AVFrame* frame);
    int Queue(ConverterState& conv, OutputStreamEntry& ost, const uint8_t* const* in, int samples);
    int QueueSilence(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                     int64_t samples);
    int EncodeQueued(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                     bool last);
    int EncodeFrame(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                    AVFrame* frame);
    const AVFrame* MapChannels(const OutputStreamEntry& ost, const AVFrame* frame);

    qbav::SwrPtr m_resampler;
    qbav::AudioFifoPtr m_fifo;
    qbav::FramePtr m_work;    // converted samples
    qbav::FramePtr m_mapped;  // channel-mapped input
    qbav::PacketPtr m_packet;
    bool m_resample = false;
    bool m_awaitingFirstSync = true;
    bool m_drained = false;
    AVSampleFormat m_sourceFormat = AV_SAMPLE_FMT_NONE;
    int m_sourceRate = 0, m_sourceChannels = 0;
    PacketTally m_tally;
};

}  // namespace qbconv
