// Audio resampling, timing, FIFO and encoding.
#include "encode/AudioEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

#include "encode/AudioVolume.h"
#include "records/ConverterState.h"

namespace qbconv {

// Byte bound for resampling inSamples: the scaled count (floor plus one) is doubled and 10000
// added as margin, with frameSize as the minimum. For 1024 samples from 44100 to 48000 Hz:
// (1024*48000+44100)/44100 = 1115, then 2*1115+10000 = 12230 samples, which is 97840 bytes at 4
// bytes and 2 channels. Returns -1 for a non-positive rate, size or channel count, a negative
// count, or a result over kMaxAudioWorkBytes.
int64_t AudioWorkBytes(int64_t inSamples, int inRate, int outRate, int frameSize,
                       int outBytesPerSample, int outChannels) {
    if (inSamples < 0 || inRate <= 0 || outRate <= 0 || outBytesPerSample <= 0 || outChannels <= 0)
        return -1;
    // A count above the limit is rejected before it is multiplied by outRate.
    if (inSamples > kMaxAudioWorkBytes) return -1;
    int64_t samples = (inSamples * outRate + inRate) / inRate;
    samples = samples * 2 + 10000;
    samples = std::max<int64_t>(samples, frameSize);
    const int64_t bytes = samples * outBytesPerSample * outChannels;
    return bytes > kMaxAudioWorkBytes ? -1 : bytes;
}

// The three buffers are made here but checked only in Open, which fails with ENOMEM if any is
// null.
AudioEncoder::AudioEncoder()
    : m_work(av_frame_alloc()), m_mapped(av_frame_alloc()), m_packet(av_packet_alloc()) {}
AudioEncoder::~AudioEncoder() = default;

// Must precede Write. It makes the FIFO in the encoder's sample format and channel count (room for
// 1024 samples at first, grown on write). It also records the decoder's format, rate and channels
// as the source each frame is compared against.
int AudioEncoder::Open(ConverterState& conv, OutputStreamEntry& ost, const AVCodecContext* dec) {
    const AVCodecContext* enc = ost.encoder_context.get();
    m_fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
    if (!m_fifo || !m_work || !m_mapped || !m_packet)
        return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
    m_sourceFormat = dec->sample_fmt;
    m_sourceRate = dec->sample_rate;
    m_sourceChannels = dec->ch_layout.nb_channels;
    return 0;
}

// Samples waiting in the FIFO, already in encoder format; 0 before Open.
int64_t AudioEncoder::Queued() const { return m_fifo ? av_audio_fifo_size(m_fifo.get()) : 0; }

// Output channel c copies input channel channel_map[c]. An index outside the input, such as -1,
// gives silence. The result lives in m_mapped and is valid until the next call.
const AVFrame* AudioEncoder::MapChannels(const OutputStreamEntry& ost, const AVFrame* frame) {
    AVFrame* out = m_mapped.get();
    av_frame_unref(out);
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
    // The output uses the planar form of the input's sample format, so each channel is one
    // contiguous plane.
    out->format = av_get_planar_sample_fmt(fmt);
    av_channel_layout_default(&out->ch_layout, ost.mapped_channels);
    out->nb_samples = frame->nb_samples;
    out->sample_rate = frame->sample_rate;
    if (av_frame_get_buffer(out, 0) < 0) return nullptr;
    const int bps = av_get_bytes_per_sample(fmt);
    const int inChannels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int c = 0; c < ost.mapped_channels; c++) {
        const int from = ost.channel_map[c];
        uint8_t* dst = out->extended_data[c];
        if (from < 0 || from >= inChannels) {
            av_samples_set_silence(&dst, 0, frame->nb_samples, 1,
                                   static_cast<AVSampleFormat>(out->format));
        } else if (planar) {
            std::memcpy(dst, frame->extended_data[from],
                        static_cast<size_t>(frame->nb_samples) * bps);
        } else {
            // In interleaved input, sample i of channel `from` starts at byte
            // (i*inChannels+from)*bps; for stereo s16, from 1 and i 3, that is (3*2+1)*2 = 14.
            const uint8_t* src = frame->extended_data[0] + static_cast<size_t>(from) * bps;
            for (int i = 0; i < frame->nb_samples; i++)
                std::memcpy(dst + static_cast<size_t>(i) * bps,
                            src + static_cast<size_t>(i) * bps * inChannels, bps);
        }
    }
    return out;
}

// Replaces any old resampler with one from the frame's format, rate and layout to the encoder's.
// An input with unspecified order gets the default layout for its channel count.
int AudioEncoder::Rebuild(ConverterState& conv, OutputStreamEntry& ost, const AVFrame* frame) {
    const AVCodecContext* enc = ost.encoder_context.get();
    m_resampler.reset();
    AVChannelLayout inLayout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    SwrContext* swr = nullptr;
    AVChannelLayout outLayout{};
    av_channel_layout_copy(&outLayout, &enc->ch_layout);
    int err = swr_alloc_set_opts2(&swr, &outLayout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                  nullptr);
    // The layouts are needed only for the call, so they are released before the result is checked.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (err < 0 || !swr)
        return conv.FatalError(kStepTranscode, AVERROR(EINVAL), "",
                               "Can not resample %d channels @ %d Hz to %d channels @ %d Hz\n",
                               frame->ch_layout.nb_channels, frame->sample_rate,
                               enc->ch_layout.nb_channels, enc->sample_rate);
    m_resampler.reset(swr);
    av_opt_set_double(swr, "rmvol", ost.remix_volume, 0);
    // With audio_sync above 1, resampling is forced even at equal rates, so swr_set_compensation
    // in Write has a resampler to act on.
    if (conv.options.audio_sync > 1) av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
    if ((err = swr_init(swr)) < 0) {
        m_resampler.reset();
        return conv.FatalError(kStepTranscode, err, "", "swr_init() failed\n");
    }
    return 0;
}

// Without resampling, the input is already in encoder format and goes straight into the FIFO. With
// resampling, it is converted into m_work and the output appended.
int AudioEncoder::Queue(ConverterState& conv, OutputStreamEntry& ost, const uint8_t* const* in,
                        int samples) {
    const AVCodecContext* enc = ost.encoder_context.get();
    if (!m_resample) {
        if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(in)),
                                samples) < samples)
            return conv.FatalError(kStepTranscode, AVERROR(ENOMEM), "",
                                   "av_fifo_realloc2() failed\n");
        return 0;
    }
    const int64_t capacityBytes =
        AudioWorkBytes(samples, m_sourceRate, enc->sample_rate, enc->frame_size,
                       av_get_bytes_per_sample(enc->sample_fmt), enc->ch_layout.nb_channels);
    if (capacityBytes < 0)
        return conv.FatalError(kStepTranscode, AVERROR(EINVAL), "", "Buffer sizes too large\n");
    // Capacity in output samples, e.g. 97840 / (4*2) = 12230. m_work is reallocated only when
    // smaller than this or in another format.
    const int capacity = static_cast<int>(
        capacityBytes / (av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels));
    AVFrame* work = m_work.get();
    if (work->nb_samples < capacity || work->format != enc->sample_fmt) {
        av_frame_unref(work);
        work->format = enc->sample_fmt;
        av_channel_layout_copy(&work->ch_layout, &enc->ch_layout);
        work->nb_samples = capacity;
        if (av_frame_get_buffer(work, 0) < 0)
            return conv.FatalError(kStepTranscode, AVERROR(ENOMEM), "",
                                   "Out of memory in do_audio_out\n");
    }
    // Drain calls this with null input and 0 samples, which takes out the samples still held
    // inside the resampler.
    const int got = swr_convert(m_resampler.get(), work->extended_data, capacity,
                                const_cast<const uint8_t**>(in), samples);
    if (got < 0) return conv.FatalError(kStepTranscode, got, "", "Audio resampling failed\n");
    // A conversion that produced nothing writes nothing.
    if (got &&
        av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(work->extended_data), got) < got)
        return conv.FatalError(kStepTranscode, AVERROR(ENOMEM), "", "av_fifo_realloc2() failed\n");
    return 0;
}

// The whole count is checked against the byte limit before anything is queued.
int AudioEncoder::QueueSilence(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                               int64_t samples) {
    const AVCodecContext* enc = ost.encoder_context.get();
    const int64_t bytes =
        samples * av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
    if (bytes > kMaxAudioWorkBytes)
        return conv.FatalError(kStepTranscode, AVERROR(EINVAL), "", "Buffer sizes too large\n");
    // In pieces, encoding between them, so the FIFO stays small.
    constexpr int kChunk = 4096;
    uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    int lines = 0;
    if (av_samples_alloc(planes, &lines, enc->ch_layout.nb_channels, kChunk, enc->sample_fmt, 0) <
        0)
        return conv.FatalError(kStepTranscode, AVERROR(ENOMEM), "",
                               "Out of memory in do_audio_out\n");
    av_samples_set_silence(planes, 0, kChunk, enc->ch_layout.nb_channels, enc->sample_fmt);
    int err = 0;
    while (samples > 0 && err >= 0) {
        // Pieces are at most 4096 samples and each is encoded before the next: 10000 samples go as
        // 4096, 4096 and 1808. The loop stops at the first error.
        const int n = static_cast<int>(std::min<int64_t>(samples, kChunk));
        if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes), n) < n)
            err =
                conv.FatalError(kStepTranscode, AVERROR(ENOMEM), "", "av_fifo_realloc2() failed\n");
        samples -= n;
        if (err >= 0) err = EncodeQueued(conv, lists, ost, false);
    }
    av_freep(&planes[0]);
    return err;
}

// For each decoded frame, in order: track source changes, map channels, decide on resampling,
// correct timing against `sync` (seconds from the output start), then queue and encode.
int AudioEncoder::Write(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                        const InputStreamEntry& ist, const AVFrame* decoded, double sync) {
    const AVCodecContext* enc = ost.encoder_context.get();
    const AVFrame* frame = decoded;
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
    if (fmt != m_sourceFormat || frame->sample_rate != m_sourceRate ||
        frame->ch_layout.nb_channels != m_sourceChannels) {
        // The message is skipped only when no source was known and no resampling had begun.
        if (m_resampler || m_resample || m_sourceFormat != AV_SAMPLE_FMT_NONE)
            av_log(nullptr, AV_LOG_INFO,
                   "Input stream #%d:%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s "
                   "ch:%d\n",
                   ist.input_file, ist.stream->index, m_sourceRate,
                   av_get_sample_fmt_name(m_sourceFormat), m_sourceChannels, frame->sample_rate,
                   av_get_sample_fmt_name(fmt), frame->ch_layout.nb_channels);
        m_sourceFormat = fmt;
        m_sourceRate = frame->sample_rate;
        m_sourceChannels = frame->ch_layout.nb_channels;
        m_resampler.reset();
    }
    if (ost.mapped_channels) {
        frame = MapChannels(ost, frame);
        if (!frame)
            return conv.FatalError(kStepTranscode, AVERROR(ENOMEM), "",
                                   "Out of memory in do_audio_out\n");
    }
    const bool sameFormat = frame->format == enc->sample_fmt &&
                            frame->sample_rate == enc->sample_rate &&
                            av_channel_layout_compare(&frame->ch_layout, &enc->ch_layout) == 0;
    const bool sameCount = frame->format == enc->sample_fmt &&
                           frame->sample_rate == enc->sample_rate &&
                           frame->ch_layout.nb_channels == enc->ch_layout.nb_channels;
    // Resampling is skipped when format and rate match and either the layouts are equal or just
    // the channel counts are. audio_sync above 1 always resamples, for drift compensation.
    m_resample = !(sameFormat || sameCount) || conv.options.audio_sync > 1;
    if (m_resample && !m_resampler) {
        const int err = Rebuild(conv, ost, frame);
        if (err < 0) return err;
    }

    const int inChannels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
    int64_t skip = 0;  // input samples dropped from the front
    const double rate = enc->sample_rate;
    const int64_t queued = Queued();
    // For the first frame with audio_sync 0, sound before the output start is cut. With sync -0.1
    // at 48000 Hz, 4800 samples are skipped and sync becomes 0; a frame that is cut entirely
    // returns 0.
    if (m_awaitingFirstSync && conv.options.audio_sync == 0) {
        // Sound before the output's start (an input-side cut lands on the key
        // frame before it) is dropped, as the pictures before it are.
        if (sync < 0) {
            skip = std::min<int64_t>(std::llrint(-sync * frame->sample_rate), frame->nb_samples);
            if (skip == frame->nb_samples) return 0;
            sync += static_cast<double>(skip) / frame->sample_rate;
        }
        // The start tick is the frame's position minus what is queued, because EncodeFrame assigns
        // ticks when frames leave the FIFO. Queued samples come first and so end right where this
        // frame begins.
        ost.next_output_tick = std::max<int64_t>(0, std::llrint(sync * rate)) - queued;
        m_awaitingFirstSync = false;
    } else if (conv.options.audio_sync > 0) {
        // delta is the gap in encoder samples between where the frame should start and where it
        // will start after the queue. With sync 1.0, rate 48000, next tick 47000 and 500 queued,
        // delta is 500 and silence is added; idelta is the same gap at the input rate.
        const double delta =
            sync * rate - static_cast<double>(ost.next_output_tick) - static_cast<double>(queued);
        const int64_t idelta = static_cast<int64_t>(delta * frame->sample_rate / rate);
        // Gaps of 50 samples or less are ignored. A larger gap on the first frame, or one beyond
        // audio_drift_threshold seconds, is corrected hard by dropping input or adding silence. A
        // smaller one is compensated gradually only when audio_sync is above 1.
        if (std::fabs(delta) > 50) {
            if (m_awaitingFirstSync ||
                std::fabs(delta) > conv.options.audio_drift_threshold * rate) {
                if (idelta < 0) {
                    skip = std::min<int64_t>(-idelta, frame->nb_samples);
                    av_log(nullptr, AV_LOG_VERBOSE, "discarding %d audio samples\n",
                           static_cast<int>(skip));
                    m_awaitingFirstSync = false;
                    if (skip == frame->nb_samples) return 0;
                } else if (idelta > 0) {
                    m_awaitingFirstSync = false;
                    av_log(nullptr, AV_LOG_VERBOSE, "adding %d audio samples of silence\n",
                           static_cast<int>(idelta));
                    const int64_t outSilence =
                        av_rescale(idelta, enc->sample_rate, frame->sample_rate);
                    const int err = QueueSilence(conv, lists, ost, outSilence);
                    if (err < 0) return err;
                }
            } else if (conv.options.audio_sync > 1) {
                // The correction is clamped to ±audio_sync samples and spread over one second of
                // output: delta 300 with audio_sync 100 gives 100.
                const int comp = static_cast<int>(
                    std::clamp<double>(delta, -conv.options.audio_sync, conv.options.audio_sync));
                av_log(nullptr, AV_LOG_VERBOSE,
                       "compensating audio timestamp drift:%f compensation:%d in:%d\n", delta, comp,
                       enc->sample_rate);
                swr_set_compensation(m_resampler.get(), comp, enc->sample_rate);
            }
        } else if (m_awaitingFirstSync) {
            m_awaitingFirstSync = false;
        }
    }
    const uint8_t* in[64] = {};
    // Interleaved input has one plane; planar input has one per channel, up to 64.
    const int planes = planar ? inChannels : 1;
    if (planes > 64)
        return conv.FatalError(kStepTranscode, AVERROR(EINVAL), "",
                               "Unsupported number of input channels\n");
    for (int p = 0; p < planes; p++)
        in[p] = frame->extended_data[p] + skip * bps * (planar ? 1 : inChannels);
    int err = Queue(conv, ost, in, static_cast<int>(frame->nb_samples - skip));
    if (err < 0) return err;
    return EncodeQueued(conv, lists, ost, false);
}

// Timestamps count encoder samples from next_output_tick, so consecutive frames follow on without
// gaps. A null frame flushes the encoder, and EOF from a repeated flush is not an error. Then
// every packet ready is written.
int AudioEncoder::EncodeFrame(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                              AVFrame* frame) {
    AVCodecContext* enc = ost.encoder_context.get();
    if (frame) {
        frame->pts = ost.next_output_tick;
        ost.next_output_tick += frame->nb_samples;
    }
    const int err = avcodec_send_frame(enc, frame);
    if (err < 0 && !(frame == nullptr && err == AVERROR_EOF))
        return conv.FatalError(kStepTranscode, err, "", "Audio encoding failed\n");
    return WriteEncodedPackets(conv, lists, ost, m_packet.get(), nullptr, &m_tally);
}

// Variable-size encoders, or those without a frame size, take everything queued, up to 65536
// samples per frame. Fixed-size ones take frame_size, leaving a short remainder until `last`. The
// remainder is then sent as is when the codec allows a small last frame, else padded with silence.
// Example: frame_size 1024, 2500 queued, last gives 1024, 1024, then 452 plus 572 silent samples.
int AudioEncoder::EncodeQueued(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                               bool last) {
    AVCodecContext* enc = ost.encoder_context.get();
    const bool anySize =
        (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size <= 0;
    for (;;) {
        const int have = av_audio_fifo_size(m_fifo.get());
        int take = anySize ? have : enc->frame_size;
        // Stops when the FIFO is empty, or when a fixed-size encoder lacks a full frame and more
        // input may follow.
        if (have == 0 || (!anySize && have < take && !last)) return 0;
        int pad = 0;
        if (!anySize && have < take) {  // the last, short frame
            if (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)
                take = have;
            else
                pad = take - have;
        }
        if (anySize) take = std::min(take, 1 << 16);
        const qbav::FramePtr frame = qbav::NewFrame();
        AVFrame* f = frame.get();
        if (!f)
            return conv.FatalError(kStepTranscode, AVERROR(ENOMEM), "",
                                   "out-of-memory in encode_audio_frame()\n");
        f->format = enc->sample_fmt;
        av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
        f->sample_rate = enc->sample_rate;
        f->nb_samples = take;
        int err = av_frame_get_buffer(f, 0);
        if (err >= 0) {
            const int got = av_audio_fifo_read(
                m_fifo.get(), reinterpret_cast<void**>(f->extended_data), take - pad);
            if (pad)
                av_samples_set_silence(f->extended_data, got, pad, enc->ch_layout.nb_channels,
                                       enc->sample_fmt);
            err = EncodeFrame(conv, lists, ost, f);
        } else {
            err =
                conv.FatalError(kStepTranscode, err, "", "out-of-memory in encode_audio_frame()\n");
        }
        if (err < 0) return err;
    }
}

// Runs once; a later call, or one before Open, returns 0. It flushes the resampler if one was in
// use, encodes the remainder as the last frame, then flushes the encoder with a null frame.
int AudioEncoder::Drain(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost) {
    if (m_drained || !m_fifo) return 0;
    m_drained = true;
    if (m_resampler && m_resample) {
        const int err = Queue(conv, ost, nullptr, 0);
        if (err < 0) return err;
    }
    int err = EncodeQueued(conv, lists, ost, true);
    if (err < 0) return err;
    return EncodeFrame(conv, lists, ost, nullptr);
}

}  // namespace qbconv
