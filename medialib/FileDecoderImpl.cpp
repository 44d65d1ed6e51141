#include "FileDecoderImpl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "IFOOptions.h"
#include "IfoRegistry.h"
#include "KeyFrameDistance.h"
#include "MediaLibrary.h"
#include "VideoReScalerImpl.h"

namespace {

// Times closer than this count as equal.
constexpr double kTimeEpsilon = 1e-6;
// Without a key-frame index, a forward seek this close is decoded forward.
constexpr double kForwardReach = 1.0;
// Read errors in one ReadFrame call before it gives up.
constexpr int kMaxReadErrors = 10;
// Group-of-pictures length when the file shows no two key frames.
constexpr int kDefaultGop = 12;

bool EndsWithIfo(const char* szPath) {
    size_t n = std::strlen(szPath);
    return n >= 4 && strcasecmp(szPath + n - 4, ".ifo") == 0;
}

int ClampToInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool ValidRational(AVRational r) { return r.num > 0 && r.den > 0; }

bool IsPlanar(int iSampleFormat) {
    return iSampleFormat >= 0 && av_sample_fmt_is_planar(static_cast<AVSampleFormat>(iSampleFormat));
}

}  // namespace

CFileDecoderImpl::CFileDecoderImpl() {
    m_pPacket = av_packet_alloc();
    m_pHeldVideoPacket = av_packet_alloc();
    m_pFrame = av_frame_alloc();
    m_pAudioFrame = av_frame_alloc();
    m_pLastVideo = av_frame_alloc();
    m_pPendingVideo = av_frame_alloc();
    m_bSubtitlesEnabled = true;
}

CFileDecoderImpl::~CFileDecoderImpl() {
    Close();
    av_packet_free(&m_pPacket);
    av_packet_free(&m_pHeldVideoPacket);
    av_frame_free(&m_pFrame);
    av_frame_free(&m_pAudioFrame);
    av_frame_free(&m_pLastVideo);
    av_frame_free(&m_pPendingVideo);
}

CFileDecoder* CreateFileDecoder() {
    if (!g_bMediaLibraryInitialized.load()) return nullptr;
    return new CFileDecoderImpl();
}

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

int CFileDecoderImpl::OpenStreamCodec(int iStream, AVFormatContext* pFormat, AVCodecContext** ppCtx) {
    *ppCtx = nullptr;
    if (!pFormat || iStream < 0 || iStream >= static_cast<int>(pFormat->nb_streams)) return -1;
    AVStream* st = pFormat->streams[iStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return -1;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return -1;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return -1;
    }
    ctx->pkt_timebase = st->time_base;
    if (codec->type == AVMEDIA_TYPE_VIDEO) ctx->thread_count = 0;  // as many as the machine has
    // Text subtitles are recoded by the decoder's own code-page path.
    if (codec->type == AVMEDIA_TYPE_SUBTITLE) ctx->sub_charenc_mode = FF_SUB_CHARENC_MODE_IGNORE;
    int ret;
    {
        CXAutoLock lock(g_csCodecLock);
        ret = avcodec_open2(ctx, codec, nullptr);
        if (ret < 0) avcodec_free_context(&ctx);
    }
    if (ret < 0) return -1;
    *ppCtx = ctx;
    return 0;
}

void CFileDecoderImpl::CloseCodec(AVCodecContext** ppCtx) {
    if (!*ppCtx) return;
    CXAutoLock lock(g_csCodecLock);
    avcodec_free_context(ppCtx);
}

void CFileDecoderImpl::ResetReadState() {
    m_bInputEnded = false;
    m_bVideoDrained = false;
    m_bAudioDrained = false;
    m_bVideoFlushSent = false;
    if (m_pPacket) av_packet_unref(m_pPacket);
    if (m_pHeldVideoPacket) av_packet_unref(m_pHeldVideoPacket);
    m_bVideoPacketHeld = false;
    if (m_pLastVideo) av_frame_unref(m_pLastVideo);
    if (m_pPendingVideo) av_frame_unref(m_pPendingVideo);
    m_bHaveLastVideo = false;
    m_bLastDelivered = false;
    m_bHavePendingVideo = false;
    m_bVideoTargetPending = false;
    m_bAudioTargetPending = false;
    m_bVideoFrontierKnown = false;
    m_bVideoContinuous = true;
}

int CFileDecoderImpl::Open(const char* szPath, const IFOInfo* pTitleOptions) {
    if (!szPath) return -1;
    if (m_pFormat) Close();

    // Only a DVD title set is opened with a format of our own; every other
    // input is probed by FFmpeg.
    const AVInputFormat* pForced = nullptr;
    AVDictionary* pOptions = nullptr;
    if (EndsWithIfo(szPath) && IfoInputFormat()) {
        pForced = IfoInputFormat();
        if (pTitleOptions && IFOInfoToDictionary(*pTitleOptions, &pOptions) < 0) {
            av_dict_free(&pOptions);
            return -1;
        }
    }
    m_pFormat = avformat_alloc_context();
    if (!m_pFormat) return -1;
    // On failure FFmpeg frees the context and clears the member.
    int ret = avformat_open_input(&m_pFormat, szPath, pForced, pOptions ? &pOptions : nullptr);
    av_dict_free(&pOptions);
    if (ret < 0) return -1;

    {
        CXAutoLock lock(g_csCodecLock);
        ret = avformat_find_stream_info(m_pFormat, nullptr);
    }
    if (ret < 0) {
        std::fprintf(stderr, "%s: could not find codec parameters\n", szPath);
        return -1;
    }
    if (m_pFormat->pb) m_pFormat->pb->eof_reached = 0;

    int iVideo = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int iAudio = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, iVideo, nullptr, 0);
    m_iVideoStream = -1;
    m_iAudioStream = -1;
    if (iVideo >= 0) {
        if (OpenStreamCodec(iVideo, m_pFormat, &m_pVideoCtx) < 0) return -1;
        m_iVideoStream = iVideo;
        // A DVD title's source keeps one title open at a time: no second input on it.
        m_iGop = MeasureKeyFrameDistance(m_pFormat, iVideo, szPath, pForced == nullptr);
        if (m_iGop <= 0) m_iGop = kDefaultGop;
    }
    if (iAudio >= 0) {
        if (OpenStreamCodec(iAudio, m_pFormat, &m_pAudioCtx) < 0) return -1;
        m_iAudioStream = iAudio;
        if (!m_pAudioBuf) m_pAudioBuf = static_cast<uint8_t*>(av_mallocz(kAudioBufferBytes));
        m_nAudioCount = 0;
    }

    m_bVideoOutput = false;
    m_bResampling = false;
    m_llStartPos = m_pFormat->start_time != AV_NOPTS_VALUE ? m_pFormat->start_time / 1000000 : 0;
    std::printf("Start Pos:%f", static_cast<double>(m_llStartPos));
    std::fflush(stdout);
    m_dbAudioClock = 0;
    m_dbVideoClock = 0;
    ResetReadState();

    ret = GetMediaFileInfoEx(&m_infoEx);
    m_bInputEnded = false;
    return ret;
}

int CFileDecoderImpl::Close() {
    m_bInfoFilled = false;
    m_bInfoExFilled = false;
    av_freep(&m_pAudioBuf);
    m_nAudioCount = 0;

    CloseCodec(&m_pAudioCtx);
    m_iAudioStream = -1;
    CloseCodec(&m_pVideoCtx);
    m_iVideoStream = -1;
    m_iGop = 0;
    CloseEmbeddedSubtitle(false);

    CloseOuterFile();
    DropSubtitlePictures();
    m_history.clear();
    if (m_pAssTrack) ass_free_track(m_pAssTrack);
    m_pAssTrack = nullptr;
    m_iSubtitleKind = 0;

    delete m_pRescaler;
    m_pRescaler = nullptr;
    m_bVideoOutput = false;
    m_videoOut = SVideoFormat{};
    m_audioOut = SAudioFormat{};
    swr_free(&m_pSwr);
    m_bResampling = false;
    av_channel_layout_uninit(&m_swrInLayout);
    av_channel_layout_uninit(&m_srcLayout);
    if (m_pFormat) avformat_close_input(&m_pFormat);
    m_pFormat = nullptr;

    TakeDownAss();
    std::free(m_szCodePage);
    m_szCodePage = nullptr;

    ResetReadState();
    m_info = SMediaFileInfo();
    m_infoEx = SMediaFileInfoEx();
    return 0;
}

// ---------------------------------------------------------------------------
// Media description
// ---------------------------------------------------------------------------

double CFileDecoderImpl::StreamSeconds(int64_t ts, const AVStream* st) const {
    if (!st || st->time_base.den == 0) return 0;
    return static_cast<double>(ts) * st->time_base.num / st->time_base.den;
}

int CFileDecoderImpl::GetMediaFileInfo(SMediaFileInfo* pInfo) {
    if (!pInfo) return QB_E_POINTER;
    if (m_bInfoFilled) {
        if (pInfo != &m_info) *pInfo = m_info;
        return 0;
    }
    if (!m_pFormat) return -1;

    pInfo->dbDuration =
        m_pFormat->duration != AV_NOPTS_VALUE ? static_cast<double>(m_pFormat->duration / 1000000) : 0.0;
    pInfo->format = m_pFormat->iformat && m_pFormat->iformat->name ? m_pFormat->iformat->name : "";

    if (m_iAudioStream >= 0 && m_pAudioCtx) {
        const AVStream* st = m_pFormat->streams[m_iAudioStream];
        pInfo->bIncludeAudio = true;
        pInfo->iSamplesPerSec = m_pAudioCtx->sample_rate;
        pInfo->iChannel = m_pAudioCtx->ch_layout.nb_channels;
        av_channel_layout_uninit(&m_srcLayout);
        if (m_pAudioCtx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_copy(&m_srcLayout, &m_pAudioCtx->ch_layout) < 0)
            av_channel_layout_default(&m_srcLayout, m_pAudioCtx->ch_layout.nb_channels);
        pInfo->strAudioCodecName = m_pAudioCtx->codec ? m_pAudioCtx->codec->name : "";
        pInfo->enumSampleFormat =
            static_cast<unsigned>(m_pAudioCtx->sample_fmt) < 11u ? static_cast<int>(m_pAudioCtx->sample_fmt) : -1;
        pInfo->iAudioBitRate = ClampToInt(m_pAudioCtx->bit_rate);
        if (st->duration != AV_NOPTS_VALUE && st->time_base.den != 0) {
            double seconds = StreamSeconds(st->duration, st);
            if (pInfo->dbDuration == 0) pInfo->dbDuration = seconds;
            pInfo->llSampleNum = static_cast<int64_t>(seconds * pInfo->iSamplesPerSec);
        } else {
            pInfo->llSampleNum = static_cast<int64_t>(pInfo->iSamplesPerSec * pInfo->dbDuration);
        }
    }

    if (m_iVideoStream >= 0 && m_pVideoCtx) {
        const AVStream* st = m_pFormat->streams[m_iVideoStream];
        pInfo->bIncludeVideo = true;
        pInfo->iWidth = m_pVideoCtx->width;
        pInfo->iHeight = m_pVideoCtx->height;
        pInfo->iGop = m_iGop;
        pInfo->iStandardRate = st->r_frame_rate.num;
        pInfo->iStandardScale = st->r_frame_rate.den;
        pInfo->enumColorFormat = PixelFormatToColorFormat(m_pVideoCtx->pix_fmt);
        pInfo->iVideoBitRate = ClampToInt(m_pVideoCtx->bit_rate);
        pInfo->strVideoCodecName = m_pVideoCtx->codec ? m_pVideoCtx->codec->name : "";
        AVRational sar = st->sample_aspect_ratio.num != 0 ? st->sample_aspect_ratio : m_pVideoCtx->sample_aspect_ratio;
        char szAspect[64];
        if (pInfo->iHeight != 0) {
            double dSar = sar.den != 0 ? static_cast<double>(sar.num) / sar.den : 0.0;
            AVRational dar = av_d2q(pInfo->iWidth * dSar / pInfo->iHeight, 255);
            std::snprintf(szAspect, sizeof(szAspect), "%d:%d", dar.num, dar.den);
        } else {
            std::snprintf(szAspect, sizeof(szAspect), "%d:%d", 0, 0);
        }
        pInfo->strAspectRatio = szAspect;
        double seconds = 0;
        if (st->duration != AV_NOPTS_VALUE && st->time_base.den != 0)
            seconds = StreamSeconds(st->duration, st);
        else if (m_pFormat->duration != AV_NOPTS_VALUE)
            seconds = static_cast<double>(m_pFormat->duration / 1000000);
        if (pInfo->dbDuration == 0) pInfo->dbDuration = seconds;
        pInfo->llFrameNum = pInfo->iStandardScale != 0
                                ? static_cast<int64_t>(static_cast<double>(pInfo->iStandardRate) /
                                                       pInfo->iStandardScale * seconds)
                                : 0;
    }

    if (pInfo != &m_info) m_info = *pInfo;
    m_bInfoFilled = true;
    return 0;
}

int CFileDecoderImpl::GetMediaFileInfoEx(SMediaFileInfoEx* pInfo) {
    if (!pInfo) return QB_E_POINTER;
    if (m_bInfoExFilled) {
        if (pInfo != &m_infoEx) *pInfo = m_infoEx;
        return 0;
    }
    if (!m_pFormat) return -1;
    GetMediaFileInfo(&m_infoEx);
    m_infoEx.vecVideoStreams.clear();
    m_infoEx.vecAudioStreams.clear();
    m_infoEx.vecSubtitleStreams.clear();
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
        switch (m_pFormat->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (static_cast<int>(i) == m_iVideoStream)
                m_infoEx.iVideoPos = static_cast<int>(m_infoEx.vecVideoStreams.size());
            m_infoEx.vecVideoStreams.push_back(static_cast<int>(i));
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (static_cast<int>(i) == m_iAudioStream)
                m_infoEx.iAudioPos = static_cast<int>(m_infoEx.vecAudioStreams.size());
            m_infoEx.vecAudioStreams.push_back(static_cast<int>(i));
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            m_infoEx.vecSubtitleStreams.push_back(static_cast<int>(i));
            break;
        default:
            break;
        }
    }
    if (pInfo != &m_infoEx) *pInfo = m_infoEx;
    m_bInfoExFilled = true;
    return 0;
}

int CFileDecoderImpl::SetVideoStream(int) { return -1; }

int CFileDecoderImpl::SetAudioStream(int iPos) {
    if (!m_pFormat) return -1;
    if (!m_bInfoExFilled) GetMediaFileInfoEx(&m_infoEx);
    if (iPos >= static_cast<int>(m_infoEx.vecAudioStreams.size())) return -1;
    if (iPos >= 0 && m_infoEx.vecAudioStreams[iPos] == m_iAudioStream && m_pAudioCtx) return 0;
    if (m_iAudioStream >= 0) {
        CloseCodec(&m_pAudioCtx);
        m_iAudioStream = -1;
    }
    if (iPos < 0) return 0;
    int iStream = m_infoEx.vecAudioStreams[iPos];
    if (OpenStreamCodec(iStream, m_pFormat, &m_pAudioCtx) < 0) {
        m_iAudioStream = -1;
        return -1;
    }
    m_iAudioStream = iStream;
    if (!m_pAudioBuf) {
        m_pAudioBuf = static_cast<uint8_t*>(av_mallocz(kAudioBufferBytes));
        m_nAudioCount = 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Output formats
// ---------------------------------------------------------------------------

int CFileDecoderImpl::ConfigureResampler(const AVChannelLayout* pInLayout, int iInFormat, int iInRate) {
    swr_free(&m_pSwr);
    av_channel_layout_uninit(&m_swrInLayout);
    if (!pInLayout || pInLayout->nb_channels <= 0 || iInRate <= 0) return -1;
    AVChannelLayout in{};
    if (pInLayout->order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&in, pInLayout) < 0)
        av_channel_layout_default(&in, pInLayout->nb_channels);
    AVChannelLayout out{};
    av_channel_layout_default(&out, m_audioOut.nChannels);
    int ret = swr_alloc_set_opts2(&m_pSwr, &out, static_cast<AVSampleFormat>(SampleFormatToAV(m_audioOut.enumSampleFormat)),
                                  m_audioOut.nSamplesPerSec, &in, static_cast<AVSampleFormat>(SampleFormatToAV(iInFormat)),
                                  iInRate, 0, nullptr);
    if (ret < 0 || !m_pSwr) {
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        swr_free(&m_pSwr);
        return -1;
    }
    if (av_opt_set_chlayout(m_pSwr, "in_chlayout", &in, 0) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Unsupported number of input channels\n");
        ret = -1;
    } else if (av_opt_set_chlayout(m_pSwr, "out_chlayout", &out, 0) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Unsupported number of output channels\n");
        ret = -1;
    } else if (swr_init(m_pSwr) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "swr_init() failed\n");
        ret = -1;
    }
    av_channel_layout_uninit(&out);
    if (ret < 0) {
        av_channel_layout_uninit(&in);
        swr_free(&m_pSwr);
        return -1;
    }
    m_swrInLayout = in;
    m_iSwrInFormat = iInFormat;
    m_iSwrInRate = iInRate;
    return 0;
}

int CFileDecoderImpl::SetupAudioOutput(SAudioFormat* pAudio) {
    if (m_iAudioStream < 0 || !m_pAudioCtx || !pAudio || pAudio->nSamples <= 0) return 0;
    if (pAudio->nChannels == 0) pAudio->nChannels = m_info.iChannel;
    if (pAudio->nSamplesPerSec == 0) pAudio->nSamplesPerSec = m_info.iSamplesPerSec;
    const int iFormat = SampleFormatToAV(pAudio->enumSampleFormat);
    if (pAudio->nChannels <= 0 || pAudio->nChannels > 64 || pAudio->nSamplesPerSec <= 0 || iFormat < 0) return -1;
    // A block must fit in the accumulation buffer.
    const int64_t blockBytes = static_cast<int64_t>(pAudio->nSamples) * pAudio->nChannels *
                               av_get_bytes_per_sample(static_cast<AVSampleFormat>(iFormat));
    if (blockBytes > kAudioBufferBytes) return -1;

    const bool bChanged = std::memcmp(&m_audioOut, pAudio, sizeof(SAudioFormat)) != 0;
    if (bChanged) m_nAudioCount = 0;
    m_audioOut = *pAudio;
    if (!m_pAudioBuf) {
        m_pAudioBuf = static_cast<uint8_t*>(av_mallocz(kAudioBufferBytes));
        m_nAudioCount = 0;
    }
    if (!m_pAudioBuf) return -1;

    int iSourceFormat = m_info.enumSampleFormat >= 0 ? m_info.enumSampleFormat : m_pAudioCtx->sample_fmt;
    if (m_audioOut.nChannels != m_info.iChannel || m_audioOut.nSamplesPerSec != m_info.iSamplesPerSec ||
        m_audioOut.enumSampleFormat != m_info.enumSampleFormat) {
        if (!bChanged && m_bResampling && m_pSwr) return 0;  // set up like this already
        m_nAudioCount = 0;
        if (ConfigureResampler(&m_srcLayout, iSourceFormat, m_info.iSamplesPerSec) < 0) {
            m_bResampling = false;
            m_audioOut.nSamples = 0;
            return -1;
        }
        m_bResampling = true;
    } else {
        swr_free(&m_pSwr);
        m_bResampling = false;
    }
    return 0;
}

double CFileDecoderImpl::SourceAspect() const {
    const std::string& s = m_info.strAspectRatio;
    if (s.empty()) return 0;
    size_t colon = s.find(':');
    if (colon != std::string::npos) {
        std::string first = s.substr(0, colon);
        char* end = nullptr;
        long a = std::strtol(first.c_str(), &end, 10);
        bool bWhole = !first.empty() && end && *end == 0;
        long b = std::strtol(s.c_str() + colon + 1, nullptr, 10);
        if (!bWhole || a < 1 || b < 1) {
            av_log(nullptr, AV_LOG_FATAL, "Incorrect aspect ratio specification.\n");
            return 0;
        }
        return static_cast<double>(a) / b;
    }
    double v = std::strtod(s.c_str(), nullptr);
    if (v == 0 || !std::isfinite(v)) {
        av_log(nullptr, AV_LOG_FATAL, "Incorrect aspect ratio specification.\n");
        return 0;
    }
    return v;
}

// The source's colour format; pixel formats outside the table give the
// nearest one of the table.
int CFileDecoderImpl::SourceColorFormat() const {
    if (m_info.enumColorFormat != CF_NONE) return m_info.enumColorFormat;
    const AVPixFmtDescriptor* desc = m_pVideoCtx ? av_pix_fmt_desc_get(m_pVideoCtx->pix_fmt) : nullptr;
    if (!desc) return CF_YUV420P;
    if (desc->flags & AV_PIX_FMT_FLAG_RGB) return (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? CF_RGBA : CF_RGB24;
    if (desc->nb_components < 3) return CF_YUV420P;
    switch (desc->log2_chroma_w * 10 + desc->log2_chroma_h) {
    case 0: return CF_YUV444P;
    case 10: return CF_YUV422P;
    case 20: return CF_YUV411P;
    case 22: return CF_YUV410P;
    default: return CF_YUV420P;
    }
}

int CFileDecoderImpl::SetupVideoOutput(SVideoFormat* pVideo, int iAspectMode) {
    if (m_iVideoStream < 0 || !m_pVideoCtx || !pVideo) return 0;
    if (pVideo->iWidth < 0 || pVideo->iHeight < 0) return -1;
    if (pVideo->iWidth == 0 || pVideo->iHeight == 0) {
        pVideo->iWidth = m_info.iWidth;
        pVideo->iHeight = m_info.iHeight;
    }
    if (pVideo->enumColorFormat == CF_NONE) pVideo->enumColorFormat = SourceColorFormat();
    if (pVideo->enumColorFormat < 0 || pVideo->enumColorFormat >= CF_COUNT) return -1;

    // Line sizes: none given means those of the format; given ones must hold a row.
    int need[4];
    GetColorFormatLineSizes(pVideo->enumColorFormat, pVideo->iWidth, need);
    if (pVideo->iLineSize[0] == 0 && pVideo->iLineSize[1] == 0 && pVideo->iLineSize[2] == 0 &&
        pVideo->iLineSize[3] == 0) {
        for (int i = 0; i < 4; ++i) pVideo->iLineSize[i] = need[i];
    }
    for (int i = 0; i < 3; ++i)
        if (pVideo->iLineSize[i] < 0 || (pVideo->iLineSize[i] != 0 && pVideo->iLineSize[i] < need[i])) return -1;

    if (m_bVideoOutput && m_pRescaler && iAspectMode == m_iAspectMode && pVideo->iWidth == m_videoOut.iWidth &&
        pVideo->iHeight == m_videoOut.iHeight && pVideo->enumColorFormat == m_videoOut.enumColorFormat &&
        std::memcmp(pVideo->iLineSize, m_videoOut.iLineSize, sizeof(pVideo->iLineSize)) == 0 &&
        pVideo->dbAspect == m_dbRequestedAspect)
        return 0;  // the rescaler in place already does this

    CVideoReScaler* pNew = CreateVideoReScaler();
    if (!pNew) return -1;
    delete m_pRescaler;
    m_pRescaler = static_cast<CVideoReScalerImpl*>(pNew);
    m_dbRequestedAspect = pVideo->dbAspect;
    m_videoOut = *pVideo;
    m_iAspectMode = iAspectMode;

    SVideoFormat src{};
    src.iWidth = m_info.iWidth;
    src.iHeight = m_info.iHeight;
    src.enumColorFormat = m_info.enumColorFormat;
    src.dbAspect = SourceAspect();
    m_iScalerFrameW = src.iWidth;
    m_iScalerFrameH = src.iHeight;
    m_iScalerFrameFmt = m_pVideoCtx->pix_fmt;
    m_bScalerFullRange = m_pVideoCtx->color_range == AVCOL_RANGE_JPEG;
    m_pRescaler->InitWithPixelFormat(&src, m_iScalerFrameFmt, m_bScalerFullRange, &m_videoOut, iAspectMode);
    m_bVideoOutput = true;
    return 0;
}

int CFileDecoderImpl::SetOutputFormat(SVideoFormat* pVideo, SAudioFormat* pAudio, int iAspectMode) {
    if (!m_pFormat) return -1;
    if (!m_bInfoFilled) GetMediaFileInfo(&m_info);
    if (SetupAudioOutput(pAudio) < 0) return -1;
    if (SetupVideoOutput(pVideo, iAspectMode) < 0) return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Seeking
// ---------------------------------------------------------------------------

bool CFileDecoderImpl::CanReachForward(double x) const {
    const bool bAudioOn = m_iAudioStream >= 0 && m_audioOut.nSamples > 0;
    if (bAudioOn) {
        double from = m_bAudioTargetPending ? std::min(m_dbAudioTarget, m_dbAudioClock) : m_dbAudioClock;
        if (x + kTimeEpsilon < from) return false;
    }
    if (m_iVideoStream < 0) {
        // Audio only: a short step forward is decoded.
        return bAudioOn && x - m_dbAudioClock <= kForwardReach;
    }
    if (!m_bVideoContinuous || !m_bVideoFrontierKnown) return false;
    if (m_bHaveLastVideo) {
        if (x + kTimeEpsilon < m_dbLastVideoTime) return false;
    } else if (m_bVideoTargetPending) {
        if (x + kTimeEpsilon < m_dbVideoTarget) return false;
    }
    if (m_bInputEnded) return true;  // nothing left to seek to: what remains is decoded

    if (x - m_dbVideoFrontier <= kForwardReach) return true;
    // Further on, a demuxer seek would land on the key frame at or before x;
    // when the index reaches x and that frame is not past what the decoder
    // already has, decoding on is cheaper.
    const AVStream* st = m_pFormat->streams[m_iVideoStream];
    AVStream* pst = const_cast<AVStream*>(st);
    const int nEntries = avformat_index_get_entries_count(st);
    if (st->time_base.num <= 0 || st->time_base.den <= 0 || nEntries <= 0) return false;
    const int64_t ts = static_cast<int64_t>((m_llStartPos + x) * st->time_base.den / st->time_base.num);
    const AVIndexEntry* last = avformat_index_get_entry(pst, nEntries - 1);
    if (!last || last->timestamp < ts) return false;  // the index does not reach that far yet
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(pst, ts, AVSEEK_FLAG_BACKWARD);
    return key && StreamSeconds(key->timestamp, st) - m_llStartPos <= m_dbVideoFrontier + kTimeEpsilon;
}

void CFileDecoderImpl::DropAudioBefore(double dbTarget) {
    m_bAudioTargetPending = false;
    if (m_audioOut.nSamples <= 0 || m_audioOut.nSamplesPerSec <= 0) return;
    if (dbTarget <= m_dbAudioClock) return;
    int64_t n = std::llround((dbTarget - m_dbAudioClock) * m_audioOut.nSamplesPerSec);
    if (n >= m_nAudioCount) {
        m_nAudioCount = 0;
        m_dbAudioClock = dbTarget;
        m_bAudioTargetPending = true;
        m_dbAudioTarget = dbTarget;
        return;
    }
    if (n <= 0) return;
    const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(SampleFormatToAV(m_audioOut.enumSampleFormat)));
    const int ch = m_audioOut.nChannels;
    const int remain = m_nAudioCount - static_cast<int>(n);
    if (IsPlanar(m_audioOut.enumSampleFormat)) {
        const int cap = AudioCapacity();
        for (int c = 0; c < ch; ++c) {
            uint8_t* plane = m_pAudioBuf + static_cast<int64_t>(c) * cap * bps;
            std::memmove(plane, plane + n * bps, static_cast<size_t>(remain) * bps);
        }
    } else {
        std::memmove(m_pAudioBuf, m_pAudioBuf + n * bps * ch, static_cast<size_t>(remain) * bps * ch);
    }
    m_nAudioCount = remain;
    m_dbAudioClock += static_cast<double>(n) / m_audioOut.nSamplesPerSec;
}

int CFileDecoderImpl::Seek(double dbSeconds) {
    if (!m_pFormat) return -1;
    if (!std::isfinite(dbSeconds)) return AVERROR(EINVAL);
    const double x = std::clamp(dbSeconds, -1e9, 1e9);

    if (CanReachForward(x)) {
        // Decode on to x: the picture shown at x is delivered next.
        if (m_iVideoStream >= 0) {
            m_bVideoTargetPending = true;
            m_dbVideoTarget = x;
            if (m_bHaveLastVideo && m_dbLastVideoTime <= x + kTimeEpsilon) m_bLastDelivered = false;
        }
        if (m_iAudioStream >= 0) DropAudioBefore(x);
        m_dbVideoClock = x;
        return 0;
    }

    m_dbLandingBackoff = 1.0;
    m_bStartTried = false;
    if (m_iSubtitleKind == 1 && m_pSubtitleCtx) PrerollSubtitles(x);
    int ret = DemuxerSeek(x);
    if (ret < 0) std::fprintf(stderr, "could not seek to position %0.3f\n", x);
    if (m_iVideoStream >= 0) {
        m_bVideoTargetPending = true;
        m_dbVideoTarget = x;
    }
    if (m_iAudioStream >= 0) {
        m_bAudioTargetPending = true;
        m_dbAudioTarget = x;
    }
    m_dbAudioClock = x;
    m_dbVideoClock = x;

    // Subtitles follow the main file.
    if (m_pOuterFormat) {
        int64_t outerTarget = static_cast<int64_t>(x * AV_TIME_BASE);
        int r = avformat_seek_file(m_pOuterFormat, -1, INT64_MIN, outerTarget, outerTarget, 0);
        if (r < 0) r = avformat_seek_file(m_pOuterFormat, -1, INT64_MIN, outerTarget, INT64_MAX, 0);
        if (r < 0) std::fprintf(stderr, "subtitle could not seek to position %0.3f\n", x);
        if (m_pOuterCtx) avcodec_flush_buffers(m_pOuterCtx);
        m_bOuterEnded = false;
        if (ret >= 0) ret = r;
    }
    if (m_pSubtitleCtx) avcodec_flush_buffers(m_pSubtitleCtx);
    if (m_iSubtitleKind == 1 || m_iSubtitleKind == 2) {
        DropSubtitlePictures();
        RestoreSubtitlePictures(x);
    }
    return ret;
}

// Repositions the demuxer at or before dbPos and empties the decoders; the
// targets are the caller's.
int CFileDecoderImpl::DemuxerSeek(double dbPos, bool bToStart) {
    m_nAudioCount = 0;
    int ret;
    if (bToStart) {
        ret = av_seek_frame(m_pFormat, -1, 0, AVSEEK_FLAG_BYTE);
    } else {
        int iStream = m_iVideoStream >= 0 ? m_iVideoStream : m_iAudioStream;
        int64_t target = static_cast<int64_t>((m_llStartPos + dbPos) * 1000000.0);
        if (iStream >= 0) {
            const AVStream* st = m_pFormat->streams[iStream];
            if (st->time_base.num > 0 && st->time_base.den > 0)
                target = av_rescale_q(target, AVRational{1, 1000000}, st->time_base);
            else
                iStream = -1;
        }
        ret = avformat_seek_file(m_pFormat, iStream, INT64_MIN, target, INT64_MAX, 0);
    }
    ++m_nDemuxerSeeks;
    if (m_pAudioCtx) avcodec_flush_buffers(m_pAudioCtx);
    if (m_pVideoCtx) avcodec_flush_buffers(m_pVideoCtx);
    if (m_pSwr) swr_init(m_pSwr);  // drops what it holds
    ResetReadState();
    m_dbLastSeekPos = dbPos;
    m_bCheckLanding = ret >= 0 && !bToStart;
    m_bReseekNeeded = false;
    m_bReseekToStart = false;
    return ret;
}

// Called with the time of the first item decoded after a demuxer seek. True
// (and a new seek, further back, is due) when it lies past the target while
// the file has earlier material.
bool CFileDecoderImpl::LandedLate(double dbFirstTime) {
    m_bCheckLanding = false;
    const double target = m_iVideoStream >= 0 ? m_dbVideoTarget : m_dbAudioTarget;
    if (dbFirstTime <= target + kTimeEpsilon || m_dbLandingBackoff > 64) return false;
    const AVStream* st = m_pFormat->streams[m_iVideoStream >= 0 ? m_iVideoStream : m_iAudioStream];
    double first = 0;
    if (st->start_time != AV_NOPTS_VALUE) first = StreamSeconds(st->start_time, st) - m_llStartPos;
    if (dbFirstTime <= first + kTimeEpsilon) return false;  // the stream's very first item
    if (m_dbLastSeekPos <= first) {
        // Sought to the beginning and still late: read from the first byte.
        if (m_bStartTried || !m_pFormat->iformat || (m_pFormat->iformat->flags & AVFMT_NO_BYTE_SEEK)) return false;
        m_bStartTried = true;
        m_bReseekToStart = true;
    }
    m_bReseekNeeded = true;
    return true;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

int CFileDecoderImpl::AudioSampleBytes() const {
    int iFormat = SampleFormatToAV(m_audioOut.enumSampleFormat);
    if (iFormat < 0 || m_audioOut.nChannels <= 0) return 0;
    return av_get_bytes_per_sample(static_cast<AVSampleFormat>(iFormat)) * m_audioOut.nChannels;
}

// Samples per channel the accumulation buffer holds.
int CFileDecoderImpl::AudioCapacity() const {
    int n = AudioSampleBytes();
    return n > 0 ? kAudioBufferBytes / n : 0;
}

bool CFileDecoderImpl::DeliverAudio(void* pAudioBuffer, SFrameInfo* pInfo) {
    if (!pAudioBuffer || m_iAudioStream < 0 || m_audioOut.nSamples <= 0 || !m_pAudioBuf || m_bReseekNeeded)
        return false;
    if (m_nAudioCount < m_audioOut.nSamples && !(m_bInputEnded && m_bAudioDrained)) return false;
    const int n = std::min(m_nAudioCount, m_audioOut.nSamples);
    if (n <= 0) return false;
    const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(SampleFormatToAV(m_audioOut.enumSampleFormat)));
    const int ch = m_audioOut.nChannels;
    const int remain = m_nAudioCount - n;
    uint8_t* out = static_cast<uint8_t*>(pAudioBuffer);
    if (IsPlanar(m_audioOut.enumSampleFormat)) {
        const int cap = AudioCapacity();
        for (int c = 0; c < ch; ++c) {
            uint8_t* plane = m_pAudioBuf + static_cast<int64_t>(c) * cap * bps;
            std::memcpy(out + static_cast<int64_t>(c) * n * bps, plane, static_cast<size_t>(n) * bps);
            std::memmove(plane, plane + static_cast<int64_t>(n) * bps, static_cast<size_t>(remain) * bps);
        }
    } else {
        const size_t bytes = static_cast<size_t>(n) * bps * ch;
        std::memcpy(out, m_pAudioBuf, bytes);
        std::memmove(m_pAudioBuf, m_pAudioBuf + bytes, static_cast<size_t>(remain) * bps * ch);
    }
    pInfo->iType = 2;
    pInfo->dbTime = m_dbAudioClock;
    pInfo->sAudio.nSamples = n;
    pInfo->sAudio.nSamplesPerSec = m_audioOut.nSamplesPerSec;
    pInfo->sAudio.nChannels = m_audioOut.nChannels;
    pInfo->sAudio.enumSampleFormat = m_audioOut.enumSampleFormat;
    m_dbAudioClock += static_cast<double>(n) / m_audioOut.nSamplesPerSec;
    m_nAudioCount = remain;
    return true;
}

void CFileDecoderImpl::AppendAudioFrame(AVFrame* f) {
    if (!m_pAudioBuf || m_audioOut.nSamples <= 0 || m_audioOut.nSamplesPerSec <= 0 || f->nb_samples <= 0 ||
        m_bReseekNeeded)
        return;
    const int rate = f->sample_rate > 0 ? f->sample_rate : (m_pAudioCtx ? m_pAudioCtx->sample_rate : 0);
    const int inChannels = f->ch_layout.nb_channels;
    if (rate <= 0 || inChannels <= 0 || !f->extended_data) return;
    const AVStream* st = m_pFormat->streams[m_iAudioStream];
    const bool bHasTime = f->best_effort_timestamp != AV_NOPTS_VALUE && st->time_base.den != 0;
    double ft = bHasTime ? StreamSeconds(f->best_effort_timestamp, st) - m_llStartPos : 0;

    if (m_bCheckLanding && m_iVideoStream < 0 && m_bAudioTargetPending && bHasTime &&
        LandedLate(ft - 1.0 / rate))
        return;
    if (m_iVideoStream < 0) m_bCheckLanding = false;

    // After a seek, samples before the target are not delivered.
    int skip = 0;
    if (m_bAudioTargetPending) {
        if (bHasTime) {
            double d = m_dbAudioTarget - ft;
            if (d > 0) {
                int64_t s = std::llround(d * rate);
                if (s >= f->nb_samples) return;
                skip = static_cast<int>(s);
                ft += static_cast<double>(skip) / rate;
            }
        }
        m_bAudioTargetPending = false;
    }
    const int nIn = f->nb_samples - skip;
    const int outRate = m_audioOut.nSamplesPerSec;
    const bool bDirect = f->format == m_audioOut.enumSampleFormat && rate == outRate &&
                         inChannels == m_audioOut.nChannels;
    if (!bDirect) {
        bool bSame = m_pSwr && m_iSwrInFormat == f->format && m_iSwrInRate == rate &&
                     m_swrInLayout.nb_channels == inChannels &&
                     (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
                      av_channel_layout_compare(&m_swrInLayout, &f->ch_layout) == 0);
        if (!bSame && ConfigureResampler(&f->ch_layout, f->format, rate) < 0) return;
    }
    const int64_t delay = (!bDirect && m_pSwr) ? swr_get_delay(m_pSwr, outRate) : 0;
    if (bHasTime) m_dbAudioClock = ft - static_cast<double>(m_nAudioCount + delay) / outRate;

    const int room = AudioCapacity() - m_nAudioCount;
    const int outBps =
        av_get_bytes_per_sample(static_cast<AVSampleFormat>(SampleFormatToAV(m_audioOut.enumSampleFormat)));
    const int outCh = m_audioOut.nChannels;
    const int cap = AudioCapacity();
    const bool bOutPlanar = IsPlanar(m_audioOut.enumSampleFormat);
    std::vector<uint8_t*> out(bOutPlanar ? outCh : 1);
    for (size_t c = 0; c < out.size(); ++c)
        out[c] = bOutPlanar ? m_pAudioBuf + (static_cast<int64_t>(c) * cap + m_nAudioCount) * outBps
                            : m_pAudioBuf + static_cast<int64_t>(m_nAudioCount) * outBps * outCh;

    const int inBps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
    const bool bInPlanar = IsPlanar(f->format);
    std::vector<const uint8_t*> in(bInPlanar ? inChannels : 1);
    for (size_t c = 0; c < in.size(); ++c) {
        if (!f->extended_data[c]) return;
        in[c] = f->extended_data[c] + static_cast<int64_t>(skip) * inBps * (bInPlanar ? 1 : inChannels);
    }

    if (bDirect) {
        int n = std::min(nIn, room);
        if (n < nIn) av_log(nullptr, AV_LOG_WARNING, "audio buffer full: %d samples dropped\n", nIn - n);
        if (n <= 0) return;
        for (size_t c = 0; c < out.size(); ++c)
            std::memcpy(out[c], in[c], static_cast<size_t>(n) * outBps * (bOutPlanar ? 1 : outCh));
        m_nAudioCount += n;
    } else {
        int r = swr_convert(m_pSwr, out.data(), room, in.data(), nIn);
        if (r > 0) m_nAudioCount += r;
    }
}

void CFileDecoderImpl::ReceiveAudioFrames() {
    while (m_pAudioCtx && avcodec_receive_frame(m_pAudioCtx, m_pAudioFrame) == 0) {
        AppendAudioFrame(m_pAudioFrame);
        av_frame_unref(m_pAudioFrame);
    }
}

void CFileDecoderImpl::DecodeAudioPacket(const AVPacket* pPacket) {
    if (!m_pAudioCtx) return;
    for (int tries = 0; tries < 16; ++tries) {
        int r = avcodec_send_packet(m_pAudioCtx, pPacket);
        if (r != AVERROR(EAGAIN)) break;
        ReceiveAudioFrames();  // makes room, then the packet is sent again
    }
    ReceiveAudioFrames();
}

void CFileDecoderImpl::DrainAudio() {
    if (m_pAudioCtx && m_audioOut.nSamples > 0) {
        DecodeAudioPacket(nullptr);
        // The resampler's tail.
        if (m_pSwr && m_pAudioBuf) {
            const int outBps =
                av_get_bytes_per_sample(static_cast<AVSampleFormat>(SampleFormatToAV(m_audioOut.enumSampleFormat)));
            const int outCh = m_audioOut.nChannels;
            const int cap = AudioCapacity();
            const bool bOutPlanar = IsPlanar(m_audioOut.enumSampleFormat);
            for (;;) {
                int room = cap - m_nAudioCount;
                if (room <= 0) break;
                std::vector<uint8_t*> out(bOutPlanar ? outCh : 1);
                for (size_t c = 0; c < out.size(); ++c)
                    out[c] = bOutPlanar ? m_pAudioBuf + (static_cast<int64_t>(c) * cap + m_nAudioCount) * outBps
                                        : m_pAudioBuf + static_cast<int64_t>(m_nAudioCount) * outBps * outCh;
                int r = swr_convert(m_pSwr, out.data(), room, nullptr, 0);
                if (r <= 0) break;
                m_nAudioCount += r;
            }
        }
    }
    m_bAudioDrained = true;
}

double CFileDecoderImpl::FrameDuration(const AVFrame* pFrame) const {
    const AVStream* st = m_pFormat->streams[m_iVideoStream];
    if (pFrame->pkt_duration > 0 && st->time_base.num > 0 && st->time_base.den > 0)
        return StreamSeconds(pFrame->pkt_duration, st);
    AVRational fr = m_pVideoCtx->framerate;
    if (!ValidRational(fr)) fr = st->avg_frame_rate;
    if (!ValidRational(fr)) fr = st->r_frame_rate;
    if (!ValidRational(fr)) return 0;
    return static_cast<double>(fr.den) / fr.num * (1.0 + pFrame->repeat_pict / 2.0);
}

void CFileDecoderImpl::OutputVideo(AVFrame* pFrame, double dbTime, void* pVideoBuffer, SFrameInfo* pInfo) {
    uint8_t* planes[4] = {static_cast<uint8_t*>(pVideoBuffer), nullptr, nullptr, nullptr};
    const int* ls = m_videoOut.iLineSize;
    const int64_t h = m_videoOut.iHeight;
    if (ls[1] != 0) {
        planes[1] = planes[0] + h * ls[0];
        if (ls[2] != 0) planes[2] = planes[1] + h * ls[1];
    }
    if (m_bVideoOutput && m_pRescaler) {
        const bool bFull = pFrame->color_range == AVCOL_RANGE_JPEG;
        if (pFrame->width != m_iScalerFrameW || pFrame->height != m_iScalerFrameH ||
            pFrame->format != m_iScalerFrameFmt || bFull != m_bScalerFullRange) {
            // The stream changed size or format: the rescaler follows the pictures.
            SVideoFormat src{};
            src.iWidth = pFrame->width;
            src.iHeight = pFrame->height;
            src.enumColorFormat = PixelFormatToColorFormat(pFrame->format);
            if (pFrame->width == m_info.iWidth && pFrame->height == m_info.iHeight)
                src.dbAspect = SourceAspect();
            else if (ValidRational(pFrame->sample_aspect_ratio) && pFrame->height > 0)
                src.dbAspect = av_q2d(pFrame->sample_aspect_ratio) * pFrame->width / pFrame->height;
            m_iScalerFrameW = pFrame->width;
            m_iScalerFrameH = pFrame->height;
            m_iScalerFrameFmt = pFrame->format;
            m_bScalerFullRange = bFull;
            SVideoFormat dst = m_videoOut;
            m_pRescaler->InitWithPixelFormat(&src, pFrame->format, bFull, &dst, m_iAspectMode);
        }
        m_pRescaler->Scale(pFrame->data, pFrame->linesize, planes, m_videoOut.iLineSize);
    }
    pInfo->iType = 1;
    pInfo->dbTime = dbTime;
    pInfo->sVideo.iWidth = m_videoOut.iWidth;
    pInfo->sVideo.iHeight = m_videoOut.iHeight;
    for (int i = 0; i < 4; ++i) pInfo->sVideo.iLineSize[i] = m_videoOut.iLineSize[i];
    pInfo->sVideo.enumColorFormat = m_videoOut.enumColorFormat;
    if (m_bVideoOutput) ShowSubtitles(planes, dbTime, pFrame);
}

// Decides what a decoded picture is: passed over before a seek target, kept
// as the target's candidate, or delivered. True when delivered.
bool CFileDecoderImpl::HandleVideoFrame(AVFrame* pFrame, void* pVideoBuffer, SFrameInfo* pInfo) {
    if (m_bReseekNeeded) return false;
    const AVStream* st = m_pFormat->streams[m_iVideoStream];
    double ft = m_dbVideoClock;
    if (pFrame->best_effort_timestamp != AV_NOPTS_VALUE && st->time_base.den != 0)
        ft = StreamSeconds(pFrame->best_effort_timestamp, st) - m_llStartPos;
    const double dur = FrameDuration(pFrame);

    if (m_bCheckLanding && m_bVideoTargetPending && !(m_bHaveLastVideo && !m_bLastDelivered) && LandedLate(ft))
        return false;
    m_bCheckLanding = false;
    if (m_bVideoTargetPending) {
        if (ft <= m_dbVideoTarget + kTimeEpsilon) {
            // Shown at or before the target: the candidate until a later picture comes.
            KeepLastVideo(pFrame, ft, dur, false);
            return false;
        }
        m_bVideoTargetPending = false;
        if (m_bHaveLastVideo && !m_bLastDelivered) {
            // The candidate is the picture on show at the target; this one comes next.
            av_frame_unref(m_pPendingVideo);
            av_frame_move_ref(m_pPendingVideo, pFrame);
            m_bHavePendingVideo = true;
            m_bLastDelivered = true;
            OutputVideo(m_pLastVideo, m_dbLastVideoTime, pVideoBuffer, pInfo);
            m_dbVideoClock = ft;
            return true;
        }
    }
    OutputVideo(pFrame, ft, pVideoBuffer, pInfo);
    KeepLastVideo(pFrame, ft, dur, true);
    return true;
}

void CFileDecoderImpl::KeepLastVideo(AVFrame* pFrame, double ft, double dur, bool bDelivered) {
    av_frame_unref(m_pLastVideo);
    av_frame_move_ref(m_pLastVideo, pFrame);
    m_bHaveLastVideo = true;
    m_bLastDelivered = bDelivered;
    m_dbLastVideoTime = ft;
    m_dbLastVideoEnd = ft + dur;
    m_dbVideoClock = ft + dur;
}

// Takes pictures from the video decoder until one is delivered or none is
// ready; a packet refused earlier is sent again first.
bool CFileDecoderImpl::ReceiveVideo(void* pVideoBuffer, SFrameInfo* pInfo) {
    if (!m_pVideoCtx) return false;
    if (m_bHavePendingVideo) {
        m_bHavePendingVideo = false;
        av_frame_unref(m_pFrame);
        av_frame_move_ref(m_pFrame, m_pPendingVideo);
        if (HandleVideoFrame(m_pFrame, pVideoBuffer, pInfo)) return true;
    }
    // Every round takes a picture from the decoder, so this ends; the bound
    // only guards against a decoder that keeps refusing and giving.
    for (int rounds = 0; rounds < 100000; ++rounds) {
        if (m_bVideoPacketHeld) {
            int r = avcodec_send_packet(m_pVideoCtx, m_pHeldVideoPacket);
            if (r != AVERROR(EAGAIN)) {
                m_bVideoPacketHeld = false;
                av_packet_unref(m_pHeldVideoPacket);
            }
        }
        int r = avcodec_receive_frame(m_pVideoCtx, m_pFrame);
        if (r == AVERROR_EOF) {
            m_bVideoDrained = true;
            return false;
        }
        if (r < 0) {
            if (r == AVERROR(EAGAIN) && m_bVideoPacketHeld) {
                // Refused and nothing to take: give the packet up.
                m_bVideoPacketHeld = false;
                av_packet_unref(m_pHeldVideoPacket);
            }
            return false;
        }
        if (HandleVideoFrame(m_pFrame, pVideoBuffer, pInfo)) return true;
        if (m_bReseekNeeded) return false;
    }
    m_bVideoPacketHeld = false;
    av_packet_unref(m_pHeldVideoPacket);
    return false;
}

int CFileDecoderImpl::ReadFrame(void* pVideoBuffer, void* pAudioBuffer, SFrameInfo* pFrameInfo) {
    if (!pFrameInfo) return QB_E_POINTER;
    pFrameInfo->iType = 0;
    if (!m_pFormat) return -1;
    const bool bWantVideo = pVideoBuffer && m_iVideoStream >= 0 && m_pVideoCtx;
    const bool bWantAudio = pAudioBuffer && m_iAudioStream >= 0 && m_pAudioCtx && m_audioOut.nSamples > 0;
    int nErrors = 0;

    for (;;) {
        if (m_bReseekNeeded) {
            // The last seek landed past the target: go further back, same target.
            const double videoTarget = m_dbVideoTarget, audioTarget = m_dbAudioTarget;
            const double pos = (m_iVideoStream >= 0 ? videoTarget : audioTarget) - m_dbLandingBackoff;
            m_dbLandingBackoff *= 2;
            DemuxerSeek(pos, m_bReseekToStart);
            m_bVideoTargetPending = m_iVideoStream >= 0;
            m_dbVideoTarget = videoTarget;
            m_bAudioTargetPending = m_iAudioStream >= 0;
            m_dbAudioTarget = audioTarget;
            continue;
        }
        ReadOuterSubtitles();
        if (bWantAudio && DeliverAudio(pAudioBuffer, pFrameInfo)) return 0;
        if (bWantVideo && ReceiveVideo(pVideoBuffer, pFrameInfo)) return 0;

        if (m_bInputEnded) {
            if (bWantAudio && !m_bAudioDrained) {
                DrainAudio();
                continue;
            }
            if (!bWantVideo || m_bVideoDrained) {
                // Nothing at all came after the seek: it landed past everything there was.
                const bool bChecked = m_iVideoStream >= 0 ? (bWantVideo && m_bVideoTargetPending)
                                                          : (bWantAudio && m_bAudioTargetPending);
                if (m_bCheckLanding && bChecked && LandedLate(INFINITY)) continue;
                if (bWantVideo && m_bVideoTargetPending && m_bHaveLastVideo && !m_bLastDelivered) {
                    // Sought past the last picture: that picture is the one on show.
                    m_bVideoTargetPending = false;
                    m_bLastDelivered = true;
                    OutputVideo(m_pLastVideo, m_dbLastVideoTime, pVideoBuffer, pFrameInfo);
                    return 0;
                }
                return QB_E_END_OF_STREAM;
            }
            if (!m_bVideoFlushSent && !m_bVideoPacketHeld) {
                avcodec_send_packet(m_pVideoCtx, nullptr);
                m_bVideoFlushSent = true;
            }
            if (ReceiveVideo(pVideoBuffer, pFrameInfo)) return 0;
            if (m_bVideoFlushSent && !m_bVideoPacketHeld) m_bVideoDrained = true;
            continue;
        }

        int ret = av_read_frame(m_pFormat, m_pPacket);
        if (ret < 0) {
            if (ret == AVERROR_EOF || (m_pFormat->pb && avio_feof(m_pFormat->pb))) {
                m_bInputEnded = true;
                m_bVideoDrained = m_iVideoStream < 0;
                m_bAudioDrained = m_iAudioStream < 0;
                continue;
            }
            std::printf("Read Packet Error! error code:%d. ReadErrorTime:%d\n", ret, nErrors);
            std::fflush(stdout);
            if (++nErrors >= kMaxReadErrors) return -1;
            continue;
        }

        bool bDelivered = false;
        const int iStream = m_pPacket->stream_index;
        if (iStream == m_iAudioStream && bWantAudio) {
            DecodeAudioPacket(m_pPacket);
            bDelivered = DeliverAudio(pAudioBuffer, pFrameInfo);
        } else if (iStream == m_iVideoStream && bWantVideo) {
            const AVStream* st = m_pFormat->streams[iStream];
            int64_t ts = m_pPacket->dts != AV_NOPTS_VALUE ? m_pPacket->dts : m_pPacket->pts;
            if (ts != AV_NOPTS_VALUE) {
                double t = StreamSeconds(ts, st) - m_llStartPos;
                if (!m_bVideoFrontierKnown || t > m_dbVideoFrontier) m_dbVideoFrontier = t;
                m_bVideoFrontierKnown = true;
            }
            int r = avcodec_send_packet(m_pVideoCtx, m_pPacket);
            if (r == AVERROR(EAGAIN)) {
                av_packet_unref(m_pHeldVideoPacket);
                av_packet_move_ref(m_pHeldVideoPacket, m_pPacket);
                m_bVideoPacketHeld = true;
            }
            bDelivered = ReceiveVideo(pVideoBuffer, pFrameInfo);
        } else if (iStream == m_iSubtitleStream && m_iSubtitleKind == 1 && m_pSubtitleCtx) {
            DecodeSubtitlePacket(m_pSubtitleCtx, m_pPacket, m_pFormat->streams[iStream],
                                 static_cast<double>(m_llStartPos));
        } else if (iStream == m_iVideoStream) {
            m_bVideoContinuous = false;  // the decoder misses this picture
        }
        av_packet_unref(m_pPacket);
        if (bDelivered) return 0;
    }
}
