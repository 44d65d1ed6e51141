// The simple player's audio output: the SDL audio device (opened by id so
// that it coexists with other players in the process), its callback, the
// decoding and resampling of one audio frame and the audio clock.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "player/VideoState.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace qbplay {

// Asks SDL for native-endian signed 16-bit samples at wantedRate with the wanted channel count and
// 1024-sample buffers, with this object as the callback's userdata. On success it records the
// hardware buffer size and sets audioSrc and audioTgt both to the obtained rate, format and
// layout. Returns 0, or -1 with the device closed and audioDevice back at 0.
int VideoState::openAudioDevice(const AVChannelLayout& wanted, int wantedRate) {
    SDL_AudioSpec want{}, have{};
    want.freq = wantedRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(wanted.nb_channels);
    want.silence = 0;
    want.samples = 1024;
    want.callback = &VideoState::audioCallback;
    want.userdata = this;
    // With allowed changes 0, SDL converts to the requested spec itself; the checks below still
    // cover an obtained spec that differs.
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice == 0) {
        fprintf(stderr, "SDL_OpenAudio: %s\n", SDL_GetError());
        return -1;
    }
    // Bytes per hardware buffer; the callback counts two of them as still unplayed when it sets
    // the clock.
    audioHwBufSize = static_cast<int>(have.size);
    if (have.format != AUDIO_S16SYS) {
        fprintf(stderr, "SDL advised audio format %d is not supported!\n", have.format);
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
        return -1;
    }
    AVChannelLayout layout{};
    // Another channel count gets that count's default layout; a layout with 0 channels means there
    // is none, and the open fails.
    if (have.channels != wanted.nb_channels) {
        av_channel_layout_default(&layout, have.channels);
        if (layout.nb_channels == 0) {
            fprintf(stderr, "SDL advised channel count %d is not supported!\n", have.channels);
            SDL_CloseAudioDevice(audioDevice);
            audioDevice = 0;
            return -1;
        }
    } else {
        av_channel_layout_copy(&layout, &wanted);
    }
    // The source description starts equal to the target. audioDecodeFrame then builds a resampler
    // only when a frame differs from it, so S16 frames at this rate and layout play without
    // conversion.
    audioSrc.fmt = audioTgt.fmt = AV_SAMPLE_FMT_S16;
    audioSrc.freq = audioTgt.freq = have.freq;
    // Releases the layouts left from an earlier open before copying the new one into both.
    av_channel_layout_uninit(&audioSrc.layout);
    av_channel_layout_uninit(&audioTgt.layout);
    av_channel_layout_copy(&audioSrc.layout, &layout);
    av_channel_layout_copy(&audioTgt.layout, &layout);
    av_channel_layout_uninit(&layout);
    return 0;
}

// Runs on SDL's audio thread and must fill exactly len bytes. It plays the current buffer and
// decodes the next frame whenever the buffer is used up, and plays silence when decoding fails.
// When the show mode is not video it copies each new frame into the sample ring, then sets the
// audio clock.
void VideoState::audioCallback(void* opaque, Uint8* stream, int len) {
    auto* is = static_cast<VideoState*>(opaque);
    // Bytes per sample across all channels, e.g. stereo S16 gives 2 * 2 = 4.
    const int frameSize =
        av_samples_get_buffer_size(nullptr, is->audioTgt.channels(), 1, is->audioTgt.fmt, 1);
    const int64_t callbackTime = now();
    is->audioCallbackTime = callbackTime;
    while (len > 0) {
        if (is->audioBufIndex >= is->audioBufSize) {
            const int size = is->audioDecodeFrame();
            if (size < 0) {
                is->audioBuf = is->silenceBuf.data();
                // Silence is rounded down to whole sample frames: with frameSize 4, a length of
                // 1023 would become 1020. max(...,1) keeps a 0 frame size from dividing by zero.
                is->audioBufSize =
                    static_cast<unsigned>(kSilenceBytes - kSilenceBytes % std::max(frameSize, 1));
            } else {
                if (is->showMode != kShowVideo) {
                    // sampleMutex guards the ring and its index against readers on other threads.
                    std::lock_guard<std::mutex> lock(is->sampleMutex);
                    const auto* samples = reinterpret_cast<const int16_t*>(is->audioBuf);
                    // size / 2 16-bit samples, copied in pieces that wrap at the ring's end. With
                    // 100 slots left and n = 300, 100 go to the end and 200 to the start.
                    int n = size / 2;
                    while (n > 0) {
                        const int len1 = std::min(n, kSampleRingSize - is->sampleArrayIndex);
                        std::memcpy(&is->sampleArray[is->sampleArrayIndex], samples,
                                    len1 * sizeof(int16_t));
                        samples += len1;
                        n -= len1;
                        is->sampleArrayIndex = (is->sampleArrayIndex + len1) % kSampleRingSize;
                    }
                }
                is->audioBufSize = static_cast<unsigned>(size);
            }
            is->audioBufIndex = 0;
        }
        // Copies whatever is smaller: the rest of the buffer or what SDL still wants.
        const int len1 = std::min(static_cast<int>(is->audioBufSize - is->audioBufIndex), len);
        std::memcpy(stream, is->audioBuf + is->audioBufIndex, len1);
        len -= len1;
        stream += len1;
        is->audioBufIndex += len1;
    }
    // A callback that waited in the queue (at the end of the input, until a
    // seek) hands its sound over only now: the clock counts from here.
    const int64_t filledTime = now();
    // e.g. 48000 Hz * 2 channels * 2 bytes = 192000 bytes per second.
    const int bytesPerSec =
        is->audioTgt.freq * is->audioTgt.channels() * av_get_bytes_per_sample(is->audioTgt.fmt);
    // Bytes decoded but not yet handed to SDL.
    is->audioWriteBufSize = static_cast<int>(is->audioBufSize - is->audioBufIndex);
    if (bytesPerSec > 0) {
        // audioClock is the end of the last decoded frame, so the sound not yet heard is
        // subtracted: two hardware buffers plus the leftover. With audioClock 10.0, hardware
        // buffers of 4096, a leftover of 1000 and 192000 B/s, (8192 + 1000) / 192000 ≈ 0.048 gives
        // 9.952.
        const double pts =
            is->audioClock -
            static_cast<double>(2 * is->audioHwBufSize + is->audioWriteBufSize) / bytesPerSec;
        is->audioCurrentPts = pts;
        // The drift is the pts minus the fill time, so audioClockNow (drift + now) runs on from
        // here in real time.
        is->audioCurrentPtsDrift = pts - filledTime / 1000000.0;
        // Tags the clock with the seek generation of the packets it came from; masterClockCurrent
        // compares this tag with the queue's serial.
        is->audioCurrentSerial = is->audioClockSerial;
    }
}

// Loops between receiving frames from the decoder and feeding it packets from audioq, and returns
// the byte count of one converted frame in audioBuf. It returns -1 when paused, aborted, on a
// queue failure or when conversion fails, and AVERROR(ENOMEM) when the frame cannot be allocated.
int VideoState::audioDecodeFrame() {
    for (;;) {
        if (!audioFrame) {
            // The frame is allocated once, on first use, and reused for every receive.
            audioFrame.reset(av_frame_alloc());
            if (!audioFrame) return AVERROR(ENOMEM);
        }
        // Frames the decoder has ready come first.
        if (!audioDecoderDrained) {
            const int ret = avcodec_receive_frame(audioDec.get(), audioFrame.get());
            // Once the decoder is drained, no receive is tried again until a flush marker resets
            // it.
            if (ret == AVERROR_EOF) {
                audioDecoderDrained = true;
            } else if (ret >= 0) {
                AVFrame* f = audioFrame.get();
                const int dataSize =
                    av_samples_get_buffer_size(nullptr, f->ch_layout.nb_channels, f->nb_samples,
                                               static_cast<AVSampleFormat>(f->format), 1);
                // The frame's own layout when it has an order, else the default layout for its
                // channel count.
                AVChannelLayout decLayout{};
                if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && f->ch_layout.nb_channels > 0)
                    av_channel_layout_copy(&decLayout, &f->ch_layout);
                else
                    av_channel_layout_default(&decLayout, f->ch_layout.nb_channels);

                // The clock is set to the frame's start here and moved to its end by the frame's
                // duration further down.
                if (f->pts != AV_NOPTS_VALUE) audioClock = f->pts * av_q2d(audioSt->time_base);

                int wanted = f->nb_samples;
                const int sync = syncType;
                // Correction applies only when audio is not the master; the difference is the
                // audio clock minus the master clock.
                if (sync == kSyncExternal || (sync == kSyncVideo && videoStream >= 0))
                    wanted = SynchronizeAudio(audioSync, audioClockNow() - masterClock(),
                                              f->nb_samples, f->sample_rate);

                int result = -1;
                bool ok = true;
                // The resampler is rebuilt when the frame's format, layout or rate differs from
                // audioSrc, or when a stretch is wanted and none exists. audioSrc is updated only
                // on success, so later frames with the same parameters reuse it.
                if (f->format != audioSrc.fmt ||
                    av_channel_layout_compare(&decLayout, &audioSrc.layout) != 0 ||
                    f->sample_rate != audioSrc.freq || (wanted != f->nb_samples && !swr)) {
                    // The old converter is dropped first; if the new one fails, swr stays empty
                    // and this frame returns -1.
                    swr.reset();
                    SwrContext* s = nullptr;
                    const int allocated = swr_alloc_set_opts2(
                        &s, &audioTgt.layout, audioTgt.fmt, audioTgt.freq, &decLayout,
                        static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
                    // made owns the context, so it is freed on the failure path too.
                    qbav::SwrPtr made(s);
                    if (allocated < 0 || swr_init(s) < 0) {
                        fprintf(stderr,
                                "Cannot create sample rate converter for conversion of %d Hz %s %d "
                                "channels to "
                                "%d Hz %s %d channels!\n",
                                f->sample_rate,
                                av_get_sample_fmt_name(static_cast<AVSampleFormat>(f->format)),
                                decLayout.nb_channels, audioTgt.freq,
                                av_get_sample_fmt_name(audioTgt.fmt), audioTgt.channels());
                        ok = false;
                    } else {
                        swr = std::move(made);
                        av_channel_layout_uninit(&audioSrc.layout);
                        av_channel_layout_copy(&audioSrc.layout, &decLayout);
                        audioSrc.freq = f->sample_rate;
                        audioSrc.fmt = static_cast<AVSampleFormat>(f->format);
                    }
                }
                if (ok && swr) {
                    const int bps = av_get_bytes_per_sample(audioTgt.fmt);
                    // The correction and its span are scaled from the source rate to the target
                    // rate. Stretching 1024 samples to 1126 from 44100 to 48000 gives
                    // 102*48000/44100 = 111 samples over 1126*48000/44100 = 1225.
                    if (wanted != f->nb_samples &&
                        swr_set_compensation(
                            swr.get(), (wanted - f->nb_samples) * audioTgt.freq / f->sample_rate,
                            wanted * audioTgt.freq / f->sample_rate) < 0) {
                        fprintf(stderr, "swr_set_compensation() failed\n");
                        ok = false;
                    }
                    if (ok) {
                        // Samples per channel that fit kResampleBytes, e.g. kResampleBytes / 4 for
                        // stereo S16.
                        const int room = kResampleBytes / audioTgt.channels() / bps;
                        uint8_t* out[] = {audioBuf2.data()};
                        const int n = swr_convert(swr.get(), out, room,
                                                  const_cast<const uint8_t**>(f->extended_data),
                                                  f->nb_samples);
                        if (n < 0) {
                            fprintf(stderr, "audio_resample() failed\n");
                            ok = false;
                        } else {
                            // A full output may mean input was left over; swr_init resets the
                            // converter, discarding what it held.
                            if (n == room) {
                                fprintf(stderr, "warning: audio buffer is probably too small\n");
                                swr_init(swr.get());
                            }
                            audioBuf = audioBuf2.data();
                            result = n * audioTgt.channels() * bps;
                        }
                    }
                } else if (ok) {
                    // Reached only while no converter has been made, so audioSrc still holds the
                    // device's S16 values and the frame matches them. Its first plane plays as it
                    // is, and stays valid only until the next receive into audioFrame.
                    audioBuf = f->data[0];
                    result = dataSize;
                }
                const int decBps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
                av_channel_layout_uninit(&decLayout);
                if (!ok) return -1;
                // Advances the clock by the frame's duration: 1024 stereo 4-byte samples give
                // dataSize 8192, and 8192 / (2*48000*4) ≈ 0.0213 s.
                if (f->ch_layout.nb_channels > 0 && f->sample_rate > 0 && decBps > 0)
                    audioClock =
                        audioClock + static_cast<double>(dataSize) /
                                         (f->ch_layout.nb_channels * f->sample_rate * decBps);
                // The serial of the packet that last fed the decoder.
                audioClockSerial = audioPktSerial;
                return result;
            } else if (ret != AVERROR(EAGAIN)) {
                // A decoding error: try the next packet.
            }
        }
        // Returning -1 makes the callback play silence.
        if (paused || audioq.aborted()) return -1;
        PacketPtr pkt;
        bool flush = false;
        // Blocks until a packet, a flush marker or an abort arrives.
        if (audioq.get(pkt, flush, &audioPktSerial) < 0) return -1;
        // A flush marker empties the decoder and lets receiving start again.
        if (flush) {
            avcodec_flush_buffers(audioDec.get());
            audioDecoderDrained = false;
            continue;
        }
        // After draining, packets are skipped until a flush marker arrives.
        if (audioDecoderDrained) continue;  // a second end packet
        audioCurrentPos = pkt->pos;
        // A first guess from the packet; a received frame's pts overrides it.
        if (pkt->pts != AV_NOPTS_VALUE) audioClock = pkt->pts * av_q2d(audioSt->time_base);
        // An empty packet (no data, size 0) sends null, which starts draining the decoder.
        if (!pkt->data && pkt->size == 0)
            avcodec_send_packet(audioDec.get(), nullptr);
        else
            avcodec_send_packet(audioDec.get(), pkt.get());
    }
}

}  // namespace qbplay
