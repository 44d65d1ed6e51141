// Opening and closing one stream of the simple player (decoder, audio
// device, queue and decoding thread), and cycling to the next stream of a
// type.
#include <cstdio>
#include <cstdlib>

#include "player/ChannelLayout.h"
#include "player/DecoderOptions.h"
#include "player/VideoState.h"

extern "C" {
#include <libavcodec/avfft.h>
#include <libavutil/log.h>
}

namespace qbplay {

namespace {

// Copies decoder settings to the context; it must run before avcodec_open2 to take effect.
void ApplyDecoderSettings(AVCodecContext* avctx, const AVCodec* codec, const PlayerSettings& s) {
    avctx->workaround_bugs = s.workaroundBugs;
    int lowres = s.lowres;
    // lowres is capped at the decoder's maximum: 3 against a maximum of 2 becomes 2, with a
    // warning.
    if (lowres > codec->max_lowres) {
        av_log(avctx, AV_LOG_WARNING,
               "The maximum value for lowres supported by the decoder is %d\n", codec->max_lowres);
        lowres = codec->max_lowres;
    }
    avctx->lowres = lowres;
    avctx->idct_algo = s.idctAlgo;
    avctx->skip_frame = static_cast<AVDiscard>(s.skipFrame);
    avctx->skip_idct = static_cast<AVDiscard>(s.skipIdct);
    avctx->skip_loop_filter = static_cast<AVDiscard>(s.skipLoopFilter);
    // The old 0-4 threshold as the error-recognition flags of this libavcodec.
    int er = 0;
    // Each level adds one flag, so level 2 gives AV_EF_CAREFUL | AV_EF_COMPLIANT.
    if (s.errorDetection >= 1) er |= AV_EF_CAREFUL;
    if (s.errorDetection >= 2) er |= AV_EF_COMPLIANT;
    if (s.errorDetection >= 3) er |= AV_EF_AGGRESSIVE;
    avctx->err_recognition = er;
    avctx->error_concealment = s.errorConcealment;
    if (s.fast) avctx->flags2 |= AV_CODEC_FLAG2_FAST;
}

}  // namespace

// Answers 0 on success and a negative value otherwise. On success the stream's packets are no
// longer discarded, and for video and subtitles a decoding thread runs.
int VideoState::streamComponentOpen(int streamIndex) {
    AVFormatContext* fmt = ic.get();
    if (!fmt || streamIndex < 0 || streamIndex >= static_cast<int>(fmt->nb_streams)) return -1;
    AVStream* st = fmt->streams[streamIndex];
    const AVMediaType type = st->codecpar->codec_type;

    const AVCodec* codec = nullptr;
    // A forced decoder name for the type wins over the stream's codec id; other media types have
    // none.
    const std::string& forced = type == AVMEDIA_TYPE_AUDIO      ? settings.audioCodecName
                                : type == AVMEDIA_TYPE_SUBTITLE ? settings.subtitleCodecName
                                : type == AVMEDIA_TYPE_VIDEO    ? settings.videoCodecName
                                                                : std::string();
    if (!forced.empty())
        codec = avcodec_find_decoder_by_name(forced.c_str());
    else
        codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return -1;

    // The context is owned by CodecContextPtr, so every early return frees it.
    qbav::CodecContextPtr avctx(avcodec_alloc_context3(codec));
    if (!avctx || avcodec_parameters_to_context(avctx.get(), st->codecpar) < 0) return -1;
    // Lets the decoder read packet timestamps in the stream's time base.
    avctx->pkt_timebase = st->time_base;
    ApplyDecoderSettings(avctx.get(), codec, settings);

    AVChannelLayout wantedLayout{};
    if (type == AVMEDIA_TYPE_AUDIO) {
        const char* env = getenv("SDL_AUDIO_CHANNELS");
        // The wanted layout comes from the decoder's layout and SDL_AUDIO_CHANNELS; an unset
        // variable gives 0.
        WantedChannelLayout(avctx->ch_layout, env ? atoi(env) : 0, &wantedLayout);
        if (avctx->sample_rate <= 0 || wantedLayout.nb_channels == 0) {
            fprintf(stderr, "Invalid sample rate or channel count!\n");
            av_channel_layout_uninit(&wantedLayout);
            return -1;
        }
    }

    AVDictionary* opts = DecoderOptionsFor(settings.codecOptions, fmt, st, codec);
    int ret = avcodec_open2(avctx.get(), codec, &opts);
    if (ret >= 0) {
        // Any entry left in opts after opening was not used by the decoder and turns success into
        // AVERROR_OPTION_NOT_FOUND.
        const AVDictionaryEntry* t = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        if (t) {
            av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", t->key);
            ret = AVERROR_OPTION_NOT_FOUND;
        }
    }
    // The dictionary is freed on both the success and failure paths.
    av_dict_free(&opts);
    if (ret < 0) {
        av_channel_layout_uninit(&wantedLayout);
        return ret;
    }

    // The audio decoder is stored before the device opens; on failure it and audioSt are reset so
    // the stream stays closed.
    if (type == AVMEDIA_TYPE_AUDIO) {
        audioDec = std::move(avctx);
        audioSt = st;
        const int opened = openAudioDevice(wantedLayout, audioDec->sample_rate);
        // The wanted layout is freed whether or not the device opened.
        av_channel_layout_uninit(&wantedLayout);
        if (opened < 0) {
            audioDec.reset();
            audioSt = nullptr;
            return -1;
        }
    }

    // The demuxer stops discarding this stream's packets.
    st->discard = AVDISCARD_DEFAULT;
    switch (type) {
    case AVMEDIA_TYPE_AUDIO:
        audioBufSize = 0;
        audioBufIndex = 0;
        audioSync = AudioSyncState{};
        // The sync threshold is two 1024-sample blocks at the target rate: at 48000 Hz, 2048 /
        // 48000 ≈ 0.043 s.
        audioSync.threshold = 2.0 * 1024 / audioTgt.freq;
        audioDecoderDrained = false;
        audioq.init();
        audioStream = streamIndex;
        // Unpausing the device starts playback only after the buffers, queue and stream index are
        // set.
        SDL_PauseAudioDevice(audioDevice, 0);
        break;
    case AVMEDIA_TYPE_VIDEO:
        videoDec = std::move(avctx);
        videoSt = st;
        videoq.init();
        videoStream = streamIndex;
        // The decoding thread starts last, once the decoder, stream and queue are in place.
        videoThread = std::thread([this] { videoThreadMain(); });
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        subtitleDec = std::move(avctx);
        subtitleSt = st;
        subtitleq.init();
        subtitleStream = streamIndex;
        subtitleThread = std::thread([this] { subtitleThreadMain(); });
        break;
    default:
        break;
    }
    return 0;
}

// The queue is aborted first so blocked threads wake; then the thread is joined, and only then are
// the queue ended and the decoder freed.
void VideoState::streamComponentClose(int streamIndex) {
    AVFormatContext* fmt = ic.get();
    if (!fmt || streamIndex < 0 || streamIndex >= static_cast<int>(fmt->nb_streams)) return;
    AVStream* st = fmt->streams[streamIndex];
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        audioq.abort();
        // The device is closed after the abort and before the resampler, frames and RDFT data are
        // freed.
        if (audioDevice) SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
        audioq.end();
        swr.reset();
        audioFrame.reset();
        if (rdft) {
            av_rdft_end(rdft);
            rdft = nullptr;
            rdftBits = 0;
        }
        rdftData.reset();
        audioStream = -1;
        audioSt = nullptr;
        audioDec.reset();
        break;
    case AVMEDIA_TYPE_VIDEO:
        videoq.abort();
        {
            // Notifying under pictqMutex wakes a video thread waiting in queuePicture so it sees
            // the abort.
            std::lock_guard<std::mutex> lock(pictqMutex);
            pictqCond.notify_all();
        }
        if (videoThread.joinable()) videoThread.join();
        videoq.end();
        videoStream = -1;
        videoSt = nullptr;
        videoDec.reset();
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        subtitleq.abort();
        {
            std::lock_guard<std::mutex> lock(subpqMutex);
            // The flag makes the next refresh empty the subpicture ring.
            subtitleStreamChanged = true;
            subpqCond.notify_all();
        }
        if (subtitleThread.joinable()) subtitleThread.join();
        subtitleq.end();
        subtitleStream = -1;
        subtitleSt = nullptr;
        subtitleDec.reset();
        break;
    default:
        break;
    }
    // The demuxer discards this stream's packets again.
    st->discard = AVDISCARD_ALL;
}

void VideoState::streamCycleChannel(AVMediaType type) {
    AVFormatContext* fmt = ic.get();
    if (!fmt || !inputOpen) return;
    int startIndex = type == AVMEDIA_TYPE_VIDEO   ? videoStream.load()
                     : type == AVMEDIA_TYPE_AUDIO ? audioStream.load()
                                                  : subtitleStream.load();
    // Nothing is cycled without a current stream; subtitles may start from -1 (none shown).
    if (startIndex < (type == AVMEDIA_TYPE_SUBTITLE ? -1 : 0)) return;
    const int count = static_cast<int>(fmt->nb_streams);
    int index = startIndex;
    for (;;) {
        // Audio and video wrap to 0; subtitles end at -1 after the last stream, which turns them
        // off. For subtitle streams 2 and 5 of 6 streams: 5 goes to -1, and the next cycle goes to
        // 2.
        if (++index >= count) {
            if (type == AVMEDIA_TYPE_SUBTITLE) {
                index = -1;
                break;
            }
            index = 0;
        }
        // Back at the start: there is no other stream of this type.
        if (index == startIndex) return;
        const AVCodecParameters* par = fmt->streams[index]->codecpar;
        if (par->codec_type == type) {
            // Audio streams need a sample rate and channels to be chosen.
            if (type != AVMEDIA_TYPE_AUDIO ||
                (par->sample_rate != 0 && par->ch_layout.nb_channels != 0))
                break;
        }
    }
    // Closing -1 returns at once, so cycling from no subtitles only opens one.
    streamComponentClose(startIndex);
    streamComponentOpen(index);
}

}  // namespace qbplay
