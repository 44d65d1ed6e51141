// Describing an open media file.
#include "decoder/demux/MediaDescription.h"

#include <climits>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
}

#include "decoder/StreamTime.h"
#include "decoder/decode/StreamDecoder.h"

namespace filedecoder {

namespace {

// Saturates instead of wrapping: a bit rate of 3,000,000,000 becomes INT_MAX.
int ClampToInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Reads from the opened audio decoder's context and the matching container stream.
void DescribeAudio(const AVFormatContext* pFormat, const StreamDecoder& audio,
                   SMediaFileInfo* pInfo) {
    const AVCodecContext* ctx = audio.Context();
    const AVStream* st = pFormat->streams[audio.Index()];
    pInfo->bIncludeAudio = true;
    pInfo->iSamplesPerSec = ctx->sample_rate;
    pInfo->iChannel = ctx->ch_layout.nb_channels;
    pInfo->strAudioCodecName = ctx->codec ? ctx->codec->name : "";
    // Sample formats that are negative or 11 and above are stored as -1.
    pInfo->enumSampleFormat =
        static_cast<unsigned>(ctx->sample_fmt) < 11u ? static_cast<int>(ctx->sample_fmt) : -1;
    pInfo->iAudioBitRate = ClampToInt(ctx->bit_rate);
    // A stream duration is used only when it exists and the time base has a non-zero denominator;
    // otherwise the sample count comes from whatever duration pInfo already holds.
    if (st->duration != AV_NOPTS_VALUE && st->time_base.den != 0) {
        double seconds = StreamSeconds(st->duration, st);
        // Only fills a duration that is still zero, so the container's duration set by
        // DescribeMedia wins.
        if (pInfo->dbDuration == 0) pInfo->dbDuration = seconds;
        // 10 seconds at 48000 Hz gives 480,000 samples.
        pInfo->llSampleNum = static_cast<int64_t>(seconds * pInfo->iSamplesPerSec);
    } else {
        pInfo->llSampleNum = static_cast<int64_t>(pInfo->iSamplesPerSec * pInfo->dbDuration);
    }
}

void DescribeVideo(const AVFormatContext* pFormat, const StreamDecoder& video, int iGop,
                   SMediaFileInfo* pInfo) {
    const AVCodecContext* ctx = video.Context();
    const AVStream* st = pFormat->streams[video.Index()];
    pInfo->bIncludeVideo = true;
    pInfo->iWidth = ctx->width;
    pInfo->iHeight = ctx->height;
    pInfo->iGop = iGop;
    // The stream's base frame rate is copied as a rate/scale pair, such as 30000 and 1001.
    pInfo->iStandardRate = st->r_frame_rate.num;
    pInfo->iStandardScale = st->r_frame_rate.den;
    pInfo->enumColorFormat = PixelFormatToColorFormat(ctx->pix_fmt);
    pInfo->iVideoBitRate = ClampToInt(ctx->bit_rate);
    pInfo->strVideoCodecName = ctx->codec ? ctx->codec->name : "";
    AVRational sar =
        st->sample_aspect_ratio.num != 0 ? st->sample_aspect_ratio : ctx->sample_aspect_ratio;
    char szAspect[64];
    if (pInfo->iHeight != 0) {
        // Display aspect is width times the sample aspect over height: 720 wide, 480 high with 8:9
        // gives 640/480, reduced by av_d2q to "4:3".
        double dSar = sar.den != 0 ? static_cast<double>(sar.num) / sar.den : 0.0;
        AVRational dar = av_d2q(pInfo->iWidth * dSar / pInfo->iHeight, 255);
        std::snprintf(szAspect, sizeof(szAspect), "%d:%d", dar.num, dar.den);
    } else {
        // Zero height gives "0:0" instead of dividing by zero.
        std::snprintf(szAspect, sizeof(szAspect), "%d:%d", 0, 0);
    }
    pInfo->strAspectRatio = szAspect;
    double seconds = 0;
    if (st->duration != AV_NOPTS_VALUE && st->time_base.den != 0)
        seconds = StreamSeconds(st->duration, st);
    else if (pFormat->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>(pFormat->duration / 1000000);
    // Audio is described first, so a duration it filled is kept over the video stream's.
    if (pInfo->dbDuration == 0) pInfo->dbDuration = seconds;
    // 30000/1001 fps over 10 seconds gives 299 frames, truncated; a zero scale gives 0.
    pInfo->llFrameNum = pInfo->iStandardScale != 0
                            ? static_cast<int64_t>(static_cast<double>(pInfo->iStandardRate) /
                                                   pInfo->iStandardScale * seconds)
                            : 0;
}

}  // namespace

void DescribeMedia(const AVFormatContext* pFormat, const StreamDecoder& video,
                   const StreamDecoder& audio, int iGop, SMediaFileInfo* pInfo) {
    // The container duration starts the record; the per-stream descriptions only fill it when it
    // is zero.
    pInfo->dbDuration = pFormat->duration != AV_NOPTS_VALUE
                            ? static_cast<double>(pFormat->duration / 1000000)
                            : 0.0;
    pInfo->format = pFormat->iformat && pFormat->iformat->name ? pFormat->iformat->name : "";
    // Audio runs before video, which decides whose duration fills an empty one.
    if (audio.IsOpen()) DescribeAudio(pFormat, audio, pInfo);
    if (video.IsOpen()) DescribeVideo(pFormat, video, iGop, pInfo);
}

void ListStreams(const AVFormatContext* pFormat, int iVideoStream, int iAudioStream,
                 SMediaFileInfoEx* pInfo) {
    pInfo->vecVideoStreams.clear();
    pInfo->vecAudioStreams.clear();
    pInfo->vecSubtitleStreams.clear();
    // Each list holds container stream indices in container order.
    for (unsigned i = 0; i < pFormat->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        switch (pFormat->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            // The position is the index within the video list, so the second video stream found
            // gives 1; when the chosen stream is absent iVideoPos keeps its previous value.
            if (index == iVideoStream)
                pInfo->iVideoPos = static_cast<int>(pInfo->vecVideoStreams.size());
            pInfo->vecVideoStreams.push_back(index);
            break;
        case AVMEDIA_TYPE_AUDIO:
            // Same rule for audio: iAudioPos is only written when iAudioStream is found.
            if (index == iAudioStream)
                pInfo->iAudioPos = static_cast<int>(pInfo->vecAudioStreams.size());
            pInfo->vecAudioStreams.push_back(index);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            pInfo->vecSubtitleStreams.push_back(index);
            break;
        default:
            break;
        }
    }
}

}  // namespace filedecoder
