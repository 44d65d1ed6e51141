// The simple player's read thread: opens the input, picks and opens the
// streams, then reads packets into the three queues within the read-ahead
// limits, carries out seek and pause requests and handles the end of the
// input (draining, looping, exiting). At its end it closes what it opened.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "player/DecoderOptions.h"
#include "player/PrintError.h"
#include "player/ReadLimits.h"
#include "player/VideoState.h"

extern "C" {
#include <libavutil/error.h>
}

namespace qbplay {

namespace {

// Runs the read thread of a VideoState. It opens the input with an interrupt callback tied to
// abortRequest, picks and opens the streams, and starts the refresh thread. It then loops reading
// packets into audioq, videoq and subtitleq. Each pass handles pause changes, a pending seek, the
// read-ahead limits and the end of input, where empty packets drain the decoders and looping or
// autoexit is decided. On leaving, the opened components are closed, and a quit is pushed unless
// the loop ended through an abort.
enum class ReadResult { Ok, EndOfFile, Failure };

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True when the decoder can hold frames back, so it needs an empty packet to give them up; a
// stream with no decoder found counts as false.
bool DecoderHasDelay(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    return codec && (codec->capabilities & AV_CODEC_CAP_DELAY);
}

}  // namespace

// libavformat polls this during blocking I/O, and a nonzero return makes the blocked call give up,
// so an abort request also unblocks opening, probing and reading.
int VideoState::interruptCallback(void* opaque) {
    return static_cast<VideoState*>(opaque)->abortRequest ? 1 : 0;
}

// The std::thread must be joined or detached before readThread is destroyed or reassigned;
// otherwise std::terminate is called.
void VideoState::startReadThread() {
    readThread = std::thread([this] { readThreadMain(); });
}

int VideoState::readThreadMain() {
    ReadResult result = ReadResult::Ok;
    // Indexed by media type; -1 means no stream of that type was chosen.
    int stIndex[AVMEDIA_TYPE_NB];
    for (int& i : stIndex) i = -1;
    audioStream = videoStream = subtitleStream = -1;

    // The lambda lets each failure return early into the shared close-and-report steps below it.
    [&] {
        AVFormatContext* fmt = avformat_alloc_context();
        if (!fmt) {
            result = ReadResult::Failure;
            return;
        }
        fmt->interrupt_callback.callback = &VideoState::interruptCallback;
        fmt->interrupt_callback.opaque = this;
        AVDictionary* formatOpts = nullptr;
        // The settings' dictionary is copied because avformat_open_input removes the entries it
        // uses and leaves only the unrecognised ones in formatOpts.
        av_dict_copy(&formatOpts, settings.formatOptions, 0);
        int err = avformat_open_input(&fmt, filename.c_str(), inputFormat, &formatOpts);
        if (err < 0) {
            av_dict_free(&formatOpts);
            PrintError(filename, err);
            result = ReadResult::Failure;
            return;
        }
        // ic takes ownership only after a successful open; on failure avformat_open_input frees
        // the context itself.
        ic.reset(fmt);
        // An entry still left was not recognised by the input, and that ends the run as a failure.
        if (const AVDictionaryEntry* t =
                av_dict_get(formatOpts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
            av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", t->key);
            av_dict_free(&formatOpts);
            result = ReadResult::Failure;
            return;
        }
        av_dict_free(&formatOpts);
        if (settings.genpts) fmt->flags |= AVFMT_FLAG_GENPTS;

        // Taken before probing, which may add streams, so the options array is freed with the
        // count from before the probe.
        const unsigned origStreams = fmt->nb_streams;
        AVDictionary** opts = StreamInfoOptions(fmt, settings.codecOptions);
        err = avformat_find_stream_info(fmt, opts);
        FreeStreamOptions(opts, origStreams);
        if (err < 0) {
            fprintf(stderr, "%s: could not find codec parameters\n", filename.c_str());
            result = ReadResult::Failure;
            return;
        }
        // Probing may have hit the end of a short input; clearing the flag keeps the read loop
        // from taking that as the end of the input.
        if (fmt->pb) fmt->pb->eof_reached = 0;
        // With -bytes left at -1, seeking is by bytes only for formats flagged with discontinuous
        // time stamps.
        if (seekByBytes < 0) seekByBytes = (fmt->iformat->flags & AVFMT_TS_DISCONT) ? 1 : 0;
        inputOpen = true;

        // -ss counts from the input's own start time, so -ss 5 with a start time of 1.4 s seeks to
        // 6.4 s. A failed seek is only reported, and reading goes on from wherever the input
        // stands.
        if (settings.startTime != AV_NOPTS_VALUE) {
            int64_t target = settings.startTime;
            if (fmt->start_time != AV_NOPTS_VALUE) target += fmt->start_time;
            if (avformat_seek_file(fmt, -1, INT64_MIN, target, INT64_MAX, 0) < 0)
                fprintf(stderr, "%s: could not seek to position %0.3f\n", filename.c_str(),
                        target / 1000000.0);
        }

        // Every stream starts discarded, so the demuxer skips the packets of streams that are
        // never opened.
        for (unsigned i = 0; i < fmt->nb_streams; ++i) fmt->streams[i]->discard = AVDISCARD_ALL;
        if (!settings.videoDisable)
            stIndex[AVMEDIA_TYPE_VIDEO] = av_find_best_stream(
                fmt, AVMEDIA_TYPE_VIDEO, settings.wantedVideoStream, -1, nullptr, 0);
        // The chosen video stream is passed as the related stream, which makes libavformat prefer
        // an audio stream from the same program. Subtitles are then related to audio, or to video
        // when there is no audio, and are looked for only when video is enabled.
        if (!settings.audioDisable)
            stIndex[AVMEDIA_TYPE_AUDIO] =
                av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, settings.wantedAudioStream,
                                    stIndex[AVMEDIA_TYPE_VIDEO], nullptr, 0);
        if (!settings.videoDisable)
            stIndex[AVMEDIA_TYPE_SUBTITLE] =
                av_find_best_stream(fmt, AVMEDIA_TYPE_SUBTITLE, settings.wantedSubtitleStream,
                                    stIndex[AVMEDIA_TYPE_AUDIO] >= 0 ? stIndex[AVMEDIA_TYPE_AUDIO]
                                                                     : stIndex[AVMEDIA_TYPE_VIDEO],
                                    nullptr, 0);
        if (settings.showStatus) av_dump_format(fmt, 0, filename.c_str(), 0);

        showMode = settings.showMode;
        if (stIndex[AVMEDIA_TYPE_AUDIO] >= 0) streamComponentOpen(stIndex[AVMEDIA_TYPE_AUDIO]);
        int videoOpened = -1;
        if (stIndex[AVMEDIA_TYPE_VIDEO] >= 0)
            videoOpened = streamComponentOpen(stIndex[AVMEDIA_TYPE_VIDEO]);
        refreshThread = std::thread([this] { refreshThreadMain(); });
        // With no -showmode given, the mode is video when the video stream opened and RDFT
        // otherwise.
        if (showMode == kShowNone) showMode = videoOpened >= 0 ? kShowVideo : kShowRdft;
        if (stIndex[AVMEDIA_TYPE_SUBTITLE] >= 0)
            streamComponentOpen(stIndex[AVMEDIA_TYPE_SUBTITLE]);

        // Subtitles alone are not enough to play.
        if (videoStream < 0 && audioStream < 0) {
            fprintf(stderr, "%s: could not open codecs\n", filename.c_str());
            result = ReadResult::Failure;
            return;
        }

        // The external clock runs from here: playback starts now.
        externalClockBase = now();
        externalClockValue = 0.0;

        PacketPtr pkt(av_packet_alloc());
        if (!pkt) {
            result = ReadResult::Failure;
            return;
        }
        // loop counts plays: 1 plays once, 0 repeats forever, and n plays n times.
        int loop = settings.loop;
        while (!abortRequest) {
            // The demuxer is told only when the pause state changes, not on every pass.
            if (paused != lastPaused) {
                lastPaused = paused;
                if (lastPaused)
                    readPauseReturn = av_read_pause(fmt);
                else
                    av_read_play(fmt);
            }
            // While paused, RTSP and mmsh inputs are not read at all, only polled every 10 ms.
            if (paused && (strcmp(fmt->iformat->name, "rtsp") == 0 ||
                           (fmt->pb && filename.compare(0, 5, "mmsh:") == 0))) {
                SleepMs(10);
                continue;
            }
            // On a successful seek, each open queue is emptied and gets a flush marker, which
            // starts a new serial so that consumers can tell data from before the seek. Whether or
            // not the seek succeeded, the request is cleared and any earlier end of input is
            // forgotten.
            if (seekReq) {
                const int64_t target = seekPos;
                int64_t minTs, maxTs;
                SeekBounds(target, seekRel, &minTs, &maxTs);
                if (avformat_seek_file(fmt, -1, minTs, target, maxTs, seekFlags) < 0) {
                    fprintf(stderr, "%s: error while seeking\n", fmt->url);
                } else {
                    if (audioStream >= 0) {
                        audioq.flush();
                        audioq.putFlush();
                    }
                    if (subtitleStream >= 0) {
                        subtitleq.flush();
                        subtitleq.putFlush();
                    }
                    if (videoStream >= 0) {
                        videoq.flush();
                        videoq.putFlush();
                    }
                }
                seekReq = false;
                eof = false;
                drainQueued = false;
            }
            // The levels are sampled on each pass; while the queues are full the thread polls
            // every 10 ms instead of waiting on a signal.
            QueueLevels levels;
            levels.audioBytes = audioq.bytes();
            levels.videoBytes = videoq.bytes();
            levels.subtitleBytes = subtitleq.bytes();
            levels.videoPackets = videoq.packets();
            levels.subtitlePackets = subtitleq.packets();
            levels.audioOpen = audioStream >= 0;
            levels.videoOpen = videoStream >= 0;
            levels.subtitleOpen = subtitleStream >= 0;
            if (QueuesFull(levels)) {
                SleepMs(10);
                continue;
            }
            if (eof) {
                // The decoders get their end packets once per end of input.
                if (!drainQueued) {
                    const int v = videoStream, a = audioStream;
                    if (v >= 0) videoq.putEmpty(v);
                    // Video always gets its empty packet, audio only when its decoder delays
                    // output, and subtitles never get one.
                    if (a >= 0 && DecoderHasDelay(fmt->streams[a])) audioq.putEmpty(a);
                    drainQueued = true;
                }
                SleepMs(10);
                // The end is acted on only once all three queues are empty.
                if (audioq.packets() == 0 && videoq.packets() == 0 && subtitleq.packets() == 0) {
                    // Example with loop 3: the first end leaves 2 and seeks back, the next leaves
                    // 1 and seeks back, and the third stops. With 0, every end seeks back.
                    if (loop != 1 && (!loop || --loop)) {
                        streamSeek(settings.startTime != AV_NOPTS_VALUE ? settings.startTime : 0, 0,
                                   false);
                    } else if (settings.autoexit) {
                        result = ReadResult::EndOfFile;
                        return;
                    }
                }
                // Cleared so the next pass reads again. At a real end the read fails and sets eof
                // again, while drainQueued keeps the empty packets from being queued twice.
                eof = false;
                continue;
            }
            const int ret = av_read_frame(fmt, pkt.get());
            if (ret < 0) {
                // End of file, or an end seen on the byte stream, sets eof. A byte-stream error
                // leaves the loop. Any other error is retried after 100 ms.
                if (ret == AVERROR_EOF || (fmt->pb && avio_feof(fmt->pb))) eof = true;
                if (fmt->pb && fmt->pb->error) break;
                if (!eof) SleepMs(100);
                // At the end the decoders keep what they have: eof stays set
                // until the end packets have gone through.
                continue;
            }
            // A successful read means new data, so a later end needs a fresh drain.
            drainQueued = false;
            const AVStream* st = fmt->streams[pkt->stream_index];
            // Packets outside the -ss/-t window are dropped, and so are packets of streams that
            // were not opened.
            const bool inRange = PacketInPlayRange(pkt->pts, st->start_time, st->time_base,
                                                   settings.startTime, settings.duration);
            // Each queued packet is a new one that takes over pkt's data, so pkt can be reused for
            // the next read; if the allocation fails, the packet is dropped.
            PacketPtr owned(av_packet_alloc());
            if (owned) av_packet_move_ref(owned.get(), pkt.get());
            if (owned && inRange && owned->stream_index == audioStream)
                audioq.put(std::move(owned));
            else if (owned && inRange && owned->stream_index == videoStream)
                videoq.put(std::move(owned));
            else if (owned && inRange && owned->stream_index == subtitleStream)
                subtitleq.put(std::move(owned));
            // After a move pkt already holds nothing; this unref matters only when the new packet
            // could not be allocated and pkt still holds the data.
            av_packet_unref(pkt.get());
        }
        // Left on a byte-stream error: wait for the exit.
        while (!abortRequest) SleepMs(100);
    }();

    if (audioStream >= 0) streamComponentClose(audioStream);
    if (videoStream >= 0) streamComponentClose(videoStream);
    if (subtitleStream >= 0) streamComponentClose(subtitleStream);
    // A loop ended by an abort returns Ok and pushes nothing. A failure pushes kExitFailure, and
    // an autoexit pushes kExitOk.
    if (result != ReadResult::Ok) pushQuit(result == ReadResult::Failure ? kExitFailure : kExitOk);
    return result == ReadResult::Ok ? 0 : -1;
}

}  // namespace qbplay
