// Adapters between the engine's parts: the video byte source over the stream
// input, the PCM sink into the PCM path, the AC-3, MPEG audio and subpicture
// payload consumers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/ac3/Ac3Decoder.h"
#include "audio/mpa/MPADecoder.h"
#include "audio/resample/PcmPath.h"
#include "stream/StreamInput.h"
#include "subpicture/SubpictureDecoder.h"
#include "video/ByteSource.h"

namespace dvdengine {

// Lets the video decoder pull its bytes from the stream input.
class VideoSourceAdapter : public dvdvideo::VideoByteSource {
public:
    explicit VideoSourceAdapter(dvd::StreamInput& input) : m_input(input) {}
    int Refill(uint8_t* buffer, int capacity) override;

private:
    dvd::StreamInput& m_input;
};

// Forwards each decoded block, together with its own sample rate, to the PCM path, which converts
// it to the declared output rate.
class PathSink : public dvd::PcmSink {
public:
    explicit PathSink(PcmPath& path) : m_path(path) {}
    void AppendPcm(const int16_t* samples, size_t frames, int sampleRate) override;

private:
    PcmPath& m_path;
};

// What the audio consumers need to know of the engine at each payload.
struct AudioContext {
    // Called when audio starts, so it gives the current audio time stamp in milliseconds.
    std::function<int64_t()> audioPtsMs;
    // The stream's frame rate as it stands at the time of the call.
    std::function<double()> streamFrameRate;
    bool avDelayFix = false;
    // Set from the video sequence when the engine opens.
    bool mpeg2 = true;
};

// Decodes AC-3 payloads and passes their PCM at 48,000 Hz through the audio sync to the sink.
class Ac3Consumer : public dvd::PayloadConsumer {
public:
    Ac3Consumer(dvd::AudioSync& sync, dvd::PcmSink& sink, const AudioContext& ctx);
    void Start(int streamId) override;
    void Payload(const uint8_t* data, size_t n, int64_t ptsMs, int streamId) override;
    ac3::AC3Decoder& Decoder() { return m_decoder; }

private:
    dvd::AudioSync& m_sync;
    dvd::PcmSink& m_sink;
    // Held by reference, so the context must outlive the consumer, and any later change to it is
    // seen.
    const AudioContext& m_ctx;
    ac3::AC3Decoder m_decoder;
    // Scratch output of one payload, reused from payload to payload.
    std::vector<int16_t> m_pcm;
};

// Decodes MPEG audio payloads; each block carries the rate that the decoder reports for it.
class MpaConsumer : public dvd::PayloadConsumer {
public:
    MpaConsumer(dvd::AudioSync& sync, dvd::PcmSink& sink, const AudioContext& ctx);
    void Start(int streamId) override;
    void Payload(const uint8_t* data, size_t n, int64_t ptsMs, int streamId) override;

private:
    void Queue(int bytes, int rate);

    dvd::AudioSync& m_sync;
    dvd::PcmSink& m_sink;
    const AudioContext& m_ctx;
    MPADecoder m_decoder;
};

// Passes subpicture payloads to the decoder, together with a time base taken from the supplied
// function.
class SubpictureConsumer : public dvd::PayloadConsumer {
public:
    SubpictureConsumer(SubpictureDecoder& decoder, std::function<double()> baseTime)
        : m_decoder(decoder), m_baseTime(std::move(baseTime)) {}
    void Start(int) override {}
    void Payload(const uint8_t* data, size_t n, int64_t ptsMs, int streamId) override;

private:
    SubpictureDecoder& m_decoder;
    std::function<double()> m_baseTime;
};

}  // namespace dvdengine
