// The engine's adapters between the stream input, the decoders and the PCM path.
#include "engine/EngineConsumers.h"

#include <algorithm>

namespace dvdengine {

// A non-positive capacity reads nothing. An empty refill returns -1 only when the input reports a
// read failure, and 0 otherwise.
int VideoSourceAdapter::Refill(uint8_t* buffer, int capacity) {
    if (capacity <= 0) return 0;
    const size_t n = m_input.Refill(buffer, size_t(capacity));
    if (n > 0) return int(n);
    return m_input.DecodeStatus() == dvd::StreamInput::kReadFailure ? -1 : 0;
}

void PathSink::AppendPcm(const int16_t* samples, size_t frames, int sampleRate) {
    // Each stereo frame is two 16-bit values, which is four bytes; blocks with no frames are not
    // pushed.
    if (frames) m_path.Push(int(frames * 4), samples, sampleRate);
}

Ac3Consumer::Ac3Consumer(dvd::AudioSync& sync, dvd::PcmSink& sink, const AudioContext& ctx)
    : m_sync(sync), m_sink(sink), m_ctx(ctx) {
    // When audio starts, the decoder's rate and count are measured against the audio time stamp,
    // frame rate and flags that the context holds at that moment.
    m_decoder.SetAudioStartHook([this](int rate, int produced) {
        m_sync.StreamMeasureDelay(rate, produced, m_ctx.audioPtsMs(), m_ctx.streamFrameRate(),
                                  m_ctx.avDelayFix, m_ctx.mpeg2);
    });
}

void Ac3Consumer::Start(int) { m_decoder.ac3_init(); }

void Ac3Consumer::Payload(const uint8_t* data, size_t n, int64_t, int) {
    // The buffer starts empty for each payload, while its storage is reused.
    m_pcm.clear();
    bool first = true;
    const int bytes = m_decoder.ac3_decode(data, n, &first, m_pcm);
    // A non-positive result yields nothing. Otherwise bytes/2 values, capped at the buffer's size,
    // become values/2 frames at 48,000 Hz; for example, 6,144 bytes give 3,072 values, which is
    // 1,536 frames.
    const size_t values = std::min(m_pcm.size(), size_t(bytes > 0 ? bytes / 2 : 0));
    m_sync.Append(m_sink, m_pcm.data(), values / 2, 48000);
}

MpaConsumer::MpaConsumer(dvd::AudioSync& sync, dvd::PcmSink& sink, const AudioContext& ctx)
    : m_sync(sync), m_sink(sink), m_ctx(ctx) {
    m_decoder.SetStartHook([this](int rate, int before) {
        m_sync.StreamMeasureDelay(rate, before, m_ctx.audioPtsMs(), m_ctx.streamFrameRate(),
                                  m_ctx.avDelayFix, m_ctx.mpeg2);
    });
}

void MpaConsumer::Start(int) { m_decoder.MPADecInit(); }

void MpaConsumer::Queue(int bytes, int rate) {
    // Blocks with no bytes or no known rate are skipped; each frame takes four bytes.
    if (bytes > 0 && rate > 0) m_sync.Append(m_sink, m_decoder.Output(), size_t(bytes) / 4, rate);
}

void MpaConsumer::Payload(const uint8_t* data, size_t n, int64_t, int) {
    int rate = 0, notify = 1;
    // The rate is known only once the call has returned.
    const int bytes = m_decoder.MPADecDecode(data, int(n), &rate, &notify);
    Queue(bytes, rate);
    // Remaining decoded output is drained with no new input and notify 0, stopping at the first
    // call that yields no bytes.
    while (m_decoder.HasPending()) {
        notify = 0;
        const int bytes = m_decoder.MPADecDecode(nullptr, 0, &rate, &notify);
        if (bytes <= 0) break;
        Queue(bytes, rate);
    }
}

void SubpictureConsumer::Payload(const uint8_t* data, size_t n, int64_t, int) {
    // The base time is read from the engine at each payload, not at construction.
    m_decoder.decode_subpicture_chunk(data, n, m_baseTime());
}

}  // namespace dvdengine
