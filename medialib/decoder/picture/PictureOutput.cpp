// Setting up the picture output and converting decoded frames into it.
#include "decoder/picture/PictureOutput.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

#include "decoder/StreamTime.h"

namespace filedecoder {

namespace {

// The source's colour format; pixel formats outside the table give the
// nearest one of the table.
int SourceColorFormat(const SMediaFileInfo& source, int iCodecPixelFormat) {
    // A colour format already known for the source wins over the codec's pixel format.
    if (source.enumColorFormat != CF_NONE) return source.enumColorFormat;
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(iCodecPixelFormat));
    // An unknown pixel format is treated as YUV 4:2:0.
    if (!desc) return CF_YUV420P;
    if (desc->flags & AV_PIX_FMT_FLAG_RGB)
        return (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? CF_RGBA : CF_RGB24;
    // Formats with fewer than three components, such as grey, also map to YUV 4:2:0.
    if (desc->nb_components < 3) return CF_YUV420P;
    // The chroma shifts form a two-digit key, width shift times ten plus height shift: 4:2:2 has
    // shifts 1 and 0, giving 10; 4:2:0 has 1 and 1, giving 11, which falls to the default.
    switch (desc->log2_chroma_w * 10 + desc->log2_chroma_h) {
    case 0:
        return CF_YUV444P;
    case 10:
        return CF_YUV422P;
    case 20:
        return CF_YUV411P;
    case 22:
        return CF_YUV410P;
    default:
        return CF_YUV420P;
    }
}

}  // namespace

double PictureOutput::SourceAspect() const {
    bool bMalformed = false;
    const double v = AspectRatioFromText(m_strSourceAspect, &bMalformed);
    // A malformed aspect string is logged and the value returned by AspectRatioFromText is still
    // used.
    if (bMalformed) av_log(nullptr, AV_LOG_FATAL, "Incorrect aspect ratio specification.\n");
    return v;
}

int PictureOutput::Setup(SVideoFormat* pVideo, int iAspectMode, const SMediaFileInfo& source,
                         int iCodecPixelFormat, bool bFullRange) {
    // Negative sizes fail; a zero in either dimension takes both from the source.
    if (pVideo->iWidth < 0 || pVideo->iHeight < 0) return -1;
    if (pVideo->iWidth == 0 || pVideo->iHeight == 0) {
        pVideo->iWidth = source.iWidth;
        pVideo->iHeight = source.iHeight;
    }
    if (pVideo->enumColorFormat == CF_NONE)
        pVideo->enumColorFormat = SourceColorFormat(source, iCodecPixelFormat);
    // The colour format, given or derived, must index into the CF_ table.
    if (pVideo->enumColorFormat < 0 || pVideo->enumColorFormat >= CF_COUNT) return -1;

    // Line sizes: none given means those of the format; given ones must hold a row.
    int need[4];
    GetColorFormatLineSizes(pVideo->enumColorFormat, pVideo->iWidth, need);
    // All four line sizes zero means the caller lets the format decide; any non-zero one keeps
    // every given value.
    if (pVideo->iLineSize[0] == 0 && pVideo->iLineSize[1] == 0 && pVideo->iLineSize[2] == 0 &&
        pVideo->iLineSize[3] == 0) {
        for (int i = 0; i < 4; ++i) pVideo->iLineSize[i] = need[i];
    }
    // Each non-zero size among the first three must hold a full row: a 1920-wide RGB24 row needs
    // 5760 bytes.
    for (int i = 0; i < 3; ++i)
        if (pVideo->iLineSize[i] < 0 ||
            (pVideo->iLineSize[i] != 0 && pVideo->iLineSize[i] < need[i]))
            return -1;

    // Unchanged settings keep the existing rescaler and its state; the format check and defaults
    // above still write into the caller's record.
    if (m_rescaler && iAspectMode == m_iAspectMode && pVideo->iWidth == m_out.iWidth &&
        pVideo->iHeight == m_out.iHeight && pVideo->enumColorFormat == m_out.enumColorFormat &&
        std::memcmp(pVideo->iLineSize, m_out.iLineSize, sizeof(pVideo->iLineSize)) == 0 &&
        pVideo->dbAspect == m_dbRequestedAspect)
        return 0;  // the rescaler in place already does this

    CVideoReScaler* pNew = CreateVideoReScaler();
    if (!pNew) return -1;
    // The factory's object is owned as the implementation type from here on.
    m_rescaler.reset(static_cast<CVideoReScalerImpl*>(pNew));
    m_dbRequestedAspect = pVideo->dbAspect;
    m_out = *pVideo;
    m_iAspectMode = iAspectMode;
    m_iSourceWidth = source.iWidth;
    m_iSourceHeight = source.iHeight;
    // The source size and aspect text are kept so Write can tell whether later frames still match
    // the described source.
    m_strSourceAspect = source.strAspectRatio;

    SVideoFormat src{};
    src.iWidth = source.iWidth;
    src.iHeight = source.iHeight;
    src.enumColorFormat = source.enumColorFormat;
    src.dbAspect = SourceAspect();
    // Recorded so Write detects frames whose size, pixel format or range differ from those the
    // rescaler was set up for.
    m_scalerSource = {src.iWidth, src.iHeight, iCodecPixelFormat, bFullRange};
    m_rescaler->InitWithPixelFormat(&src, iCodecPixelFormat, bFullRange, &m_out, iAspectMode);
    return 0;
}

void PictureOutput::Close() {
    m_rescaler.reset();
    // Clearing the format makes Write describe zero-sized pictures and skip conversion until Setup
    // runs again.
    m_out = SVideoFormat{};
}

void PictureOutput::Write(const AVFrame* pFrame, double dbTime, void* pBuffer, SFrameInfo* pInfo,
                          uint8_t* planes[4]) {
    planes[0] = static_cast<uint8_t*>(pBuffer);
    planes[1] = planes[2] = planes[3] = nullptr;
    const int* ls = m_out.iLineSize;
    // A 64-bit height keeps height times line size from overflowing int for large pictures.
    const int64_t h = m_out.iHeight;
    // Each plane follows the one before it by the output height times that plane's line size; a
    // zero line size ends the chain.
    if (ls[1] != 0) {
        planes[1] = planes[0] + h * ls[0];
        if (ls[2] != 0) planes[2] = planes[1] + h * ls[1];
    }
    // Without a rescaler the buffer is not written; only the frame description is filled.
    if (m_rescaler) {
        const SScalerSource now{pFrame->width, pFrame->height, pFrame->format,
                                pFrame->color_range == AVCOL_RANGE_JPEG};
        if (!(now == m_scalerSource)) {
            // The stream changed size or format: the rescaler follows the pictures.
            SVideoFormat src{};
            src.iWidth = pFrame->width;
            src.iHeight = pFrame->height;
            src.enumColorFormat = PixelFormatToColorFormat(pFrame->format);
            // Frames at the described source size keep its aspect text; other sizes use the
            // frame's sample aspect, 4:3 SAR at 960 by 720 giving 16:9.
            if (pFrame->width == m_iSourceWidth && pFrame->height == m_iSourceHeight)
                src.dbAspect = SourceAspect();
            else if (ValidRational(pFrame->sample_aspect_ratio) && pFrame->height > 0)
                src.dbAspect = av_q2d(pFrame->sample_aspect_ratio) * pFrame->width / pFrame->height;
            m_scalerSource = now;
            // The rescaler gets a copy, so m_out stays as Setup chose it.
            SVideoFormat dst = m_out;
            m_rescaler->InitWithPixelFormat(&src, pFrame->format, now.bFullRange, &dst,
                                            m_iAspectMode);
        }
        m_rescaler->Scale(pFrame->data, pFrame->linesize, planes, m_out.iLineSize);
    }
    // The description always reports the output format, whatever size the decoded frame had.
    pInfo->iType = 1;
    pInfo->dbTime = dbTime;
    pInfo->sVideo.iWidth = m_out.iWidth;
    pInfo->sVideo.iHeight = m_out.iHeight;
    for (int i = 0; i < 4; ++i) pInfo->sVideo.iLineSize[i] = m_out.iLineSize[i];
    pInfo->sVideo.enumColorFormat = m_out.enumColorFormat;
}

}  // namespace filedecoder
