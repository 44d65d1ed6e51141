// The video rescaler: geometry, offsets, plain copies and libswscale.
#include "VideoReScalerImpl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "MediaLibrary.h"

namespace {

// Returns the stored aspect when it is finite and positive, else width over height, else 0 when
// the height is not positive.
double UsableAspect(const SVideoFormat& f) {
    if (std::isfinite(f.dbAspect) && f.dbAspect > 0) return f.dbAspect;
    return f.iHeight > 0 ? static_cast<double>(f.iWidth) / f.iHeight : 0.0;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Byte offsets of pixel (x, y) in each plane of a picture of this FFmpeg
// format; the library's own formats use its own table.
void PlaneOffsets(int iPixFmt, int x, int y, const int ls[4], int off[4]) {
    int cf = PixelFormatToColorFormat(iPixFmt);
    if (cf != CF_NONE) {
        GetColorFormatPlaneOffsets(x, y, cf, ls, off);
        return;
    }
    off[0] = off[1] = off[2] = off[3] = 0;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(iPixFmt));
    if (!desc) return;
    // For each plane, the first component stored in it gives the byte step, and chroma of non-RGB
    // formats is subsampled. For example, YUV420P at (16, 8) with line sizes 720/360/360 gives 16
    // + 8·720 = 5776 for plane 0, and 8 + 4·360 = 1448 for planes 1 and 2.
    for (int p = 0; p < 4; ++p) {
        int c = -1;
        for (int i = 0; i < desc->nb_components; ++i)
            if (desc->comp[i].plane == p) {
                c = i;
                break;
            }
        if (c < 0) continue;
        bool bChroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (c == 1 || c == 2);
        int sx = bChroma ? desc->log2_chroma_w : 0;
        int sy = bChroma ? desc->log2_chroma_h : 0;
        int64_t xb = static_cast<int64_t>(x >> sx) * desc->comp[c].step;
        // Bitstream formats give the step in bits, so it is turned into bytes here.
        if (desc->flags & AV_PIX_FMT_FLAG_BITSTREAM) xb /= 8;
        off[p] = static_cast<int>(xb + static_cast<int64_t>(y >> sy) * ls[p]);
    }
}

// Full-range YUV formats are the plain ones with the range set.
int PlainRangeFormat(int iPixFmt, bool* pbFull) {
    // A J format becomes its plain format, with *pbFull set to carry the range separately. Any
    // other format comes back unchanged and leaves *pbFull as it was.
    switch (iPixFmt) {
    case AV_PIX_FMT_YUVJ420P:
        *pbFull = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        *pbFull = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        *pbFull = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        *pbFull = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        *pbFull = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return iPixFmt;
    }
}

// Counts as YUV when it is not RGB and has at least three components; gray and unknown formats do
// not.
bool IsYuvFormat(int iPixFmt) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(iPixFmt));
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
}

}  // namespace

CVideoReScalerImpl::CVideoReScalerImpl() {
    m_src.enumColorFormat = CF_NONE;
    m_dst.enumColorFormat = CF_NONE;
}

CVideoReScalerImpl::~CVideoReScalerImpl() { Uninit(); }

int CVideoReScalerImpl::Uninit() {
    m_sws.reset();
    return 0;
}

// Takes the source pixel format from its color format, in limited range.
int CVideoReScalerImpl::Init(SVideoFormat* pSrc, SVideoFormat* pDst, int iAspectMode) {
    if (!pSrc) return 0;
    return InitWithPixelFormat(pSrc, ColorFormatToPixelFormat(pSrc->enumColorFormat), false, pDst,
                               iAspectMode);
}

// Returns 0 on every path. When the geometry or a format fails the checks below, there is neither
// a swscale context nor a plain copy, so Scale writes at most the black fill of fit mode.
int CVideoReScalerImpl::InitWithPixelFormat(SVideoFormat* pSrc, int iSrcPixelFormat,
                                            bool bSrcFullRange, SVideoFormat* pDst,
                                            int iAspectMode) {
    if (!pSrc || !pDst) return 0;
    Uninit();
    m_bPlainCopy = false;

    // A zero aspect in the caller's formats is filled in from width over height, so pSrc and pDst
    // are written to.
    if (pSrc->dbAspect == 0 && pSrc->iHeight != 0)
        pSrc->dbAspect = static_cast<double>(pSrc->iWidth) / pSrc->iHeight;
    if (pDst->dbAspect == 0 && pDst->iHeight != 0)
        pDst->dbAspect = static_cast<double>(pDst->iWidth) / pDst->iHeight;
    const double sa = UsableAspect(*pSrc);
    const double da = UsableAspect(*pDst);

    int mode = iAspectMode;
    // Aspects within 0.01 of each other leave nothing to fit or fill, so they stretch.
    if (mode != AM_STRETCH && sa - da > -0.01 && sa - da < 0.01) mode = AM_STRETCH;
    // Without both aspects there is nothing to fit or fill by.
    if ((mode == AM_FIT || mode == AM_FILL) && (sa <= 0 || da <= 0)) mode = AM_STRETCH;
    m_iMode = mode;

    const int sw = pSrc->iWidth > 0 ? pSrc->iWidth : 0, sh = pSrc->iHeight > 0 ? pSrc->iHeight : 0;
    const int dw = pDst->iWidth > 0 ? pDst->iWidth : 0, dh = pDst->iHeight > 0 ? pDst->iHeight : 0;
    switch (mode) {
    case AM_STRETCH:
        m_iRectW = sw, m_iRectH = sh;
        m_iPicW = dw, m_iPicH = dh;
        break;
    // Fit shrinks the output picture. A 16:9 source into a 720×576 destination with a 4:3 aspect
    // gives 576 · (4/3)/(16/9) = 432 rows, so the picture is 720×432.
    case AM_FIT:
        m_iRectW = sw, m_iRectH = sh;
        if (sa > da) {
            m_iPicW = dw;
            m_iPicH = static_cast<int>(dh * da / sa);
        } else {
            m_iPicW = static_cast<int>(dw * sa / da);
            m_iPicH = dh;
        }
        break;
    // Fill crops the source instead. A 1920×1080 16:9 source for a 4:3 destination keeps 1920 ·
    // 0.75 = 1440 columns.
    case AM_FILL:
        m_iPicW = dw, m_iPicH = dh;
        if (sa > da) {
            m_iRectW = static_cast<int>(sw * da / sa);
            m_iRectH = sh;
        } else {
            m_iRectW = sw;
            m_iRectH = static_cast<int>(sh * sa / da);
        }
        break;
    default:
        break;
    }
    // Results stay within the real sizes: the rectangle never exceeds the source, and the picture
    // never exceeds the destination.
    m_iRectW = Clamp(m_iRectW, 0, sw), m_iRectH = Clamp(m_iRectH, 0, sh);
    m_iPicW = Clamp(m_iPicW, 0, dw), m_iPicH = Clamp(m_iPicH, 0, dh);

    bool bFull = bSrcFullRange;
    m_iSrcPixFmt = PlainRangeFormat(iSrcPixelFormat, &bFull);
    // Range only matters for YUV sources; anything else is never marked full range.
    if (!IsYuvFormat(m_iSrcPixFmt)) bFull = false;
    m_bSrcFullRange = bFull;
    m_iDstPixFmt = ColorFormatToPixelFormat(pDst->enumColorFormat);

    const bool bValid = m_iRectW > 0 && m_iRectH > 0 && m_iPicW > 0 && m_iPicH > 0 &&
                        m_iSrcPixFmt != AV_PIX_FMT_NONE && m_iDstPixFmt != AV_PIX_FMT_NONE &&
                        (mode == AM_STRETCH || mode == AM_FIT || mode == AM_FILL);
    if (bValid) {
        // Same size, same format and limited range mean rows are copied without swscale.
        if (m_iRectW == m_iPicW && m_iRectH == m_iPicH && m_iSrcPixFmt == m_iDstPixFmt && !bFull) {
            m_bPlainCopy = true;
        } else {
            m_sws.reset(sws_getContext(m_iRectW, m_iRectH, static_cast<AVPixelFormat>(m_iSrcPixFmt),
                                       m_iPicW, m_iPicH, static_cast<AVPixelFormat>(m_iDstPixFmt),
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
            // For a full-range source only the source range flag is switched on; swscale's other
            // colour settings are read back and kept.
            if (m_sws && bFull) {
                int* inv = nullptr;
                int* table = nullptr;
                int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
                if (sws_getColorspaceDetails(m_sws.get(), &inv, &srcRange, &table, &dstRange,
                                             &brightness, &contrast, &saturation) >= 0)
                    sws_setColorspaceDetails(m_sws.get(), inv, 1, table, dstRange, brightness,
                                             contrast, saturation);
            }
        }
    }

    // The adjusted formats are kept for the offset sums. Offsets stay zero until Scale computes
    // them from the actual line sizes.
    m_src = *pSrc;
    m_dst = *pDst;
    std::memset(m_iSrcOffset, 0, sizeof(m_iSrcOffset));
    std::memset(m_iDstOffset, 0, sizeof(m_iDstOffset));
    return 0;
}

void CVideoReScalerImpl::GetGeometry(int* piRectW, int* piRectH, int* piPicW, int* piPicH) const {
    if (piRectW) *piRectW = m_iRectW;
    if (piRectH) *piRectH = m_iRectH;
    if (piPicW) *piPicW = m_iPicW;
    if (piPicH) *piPicH = m_iPicH;
}

// Offsets move the start of each plane. Fill mode crops the source from an offset, and fit mode
// places the picture inside the destination after the first bar, as LetterboxFirstBar gives it
// from the leftover size.
void CVideoReScalerImpl::ComputeOffsets(const int iSrcLineSize[4], const int iDstLineSize[4]) {
    const double sa = UsableAspect(m_src), da = UsableAspect(m_dst);
    switch (m_iMode) {
    case AM_STRETCH:
        std::memset(m_iSrcOffset, 0, sizeof(m_iSrcOffset));
        std::memset(m_iDstOffset, 0, sizeof(m_iDstOffset));
        break;
    case AM_FILL:
        std::memset(m_iDstOffset, 0, sizeof(m_iDstOffset));
        // A wider source has columns cropped; otherwise rows are cropped.
        if (sa > da)
            PlaneOffsets(m_iSrcPixFmt, LetterboxFirstBar(m_src.iWidth - m_iRectW), 0, iSrcLineSize,
                         m_iSrcOffset);
        else
            PlaneOffsets(m_iSrcPixFmt, 0, LetterboxFirstBar(m_src.iHeight - m_iRectH), iSrcLineSize,
                         m_iSrcOffset);
        break;
    case AM_FIT:
        std::memset(m_iSrcOffset, 0, sizeof(m_iSrcOffset));
        // A wider source gets bars above and below; otherwise bars go left and right.
        if (sa > da)
            GetColorFormatPlaneOffsets(0, LetterboxFirstBar(m_dst.iHeight - m_iPicH),
                                       m_dst.enumColorFormat, iDstLineSize, m_iDstOffset);
        else
            GetColorFormatPlaneOffsets(LetterboxFirstBar(m_dst.iWidth - m_iPicW), 0,
                                       m_dst.enumColorFormat, iDstLineSize, m_iDstOffset);
        break;
    default:
        break;
    }
}

// Copies the rows of each plane, with plane heights taken from the destination color format for
// m_iPicH. Each row is cut to the narrowest of the plane's row width and both pitches. Planes with
// a null pointer, a zero pitch or no rows are skipped.
void CVideoReScalerImpl::CopyPlanes(const uint8_t* const pSrc[4], const int iSrcLineSize[4],
                                    uint8_t* const pDst[4], const int iDstLineSize[4]) const {
    int rows[4];
    GetColorFormatPlaneHeights(m_dst.enumColorFormat, m_iPicH, rows);
    for (int p = 0; p < 4; ++p) {
        if (!pSrc[p] || !pDst[p] || iSrcLineSize[p] == 0 || iDstLineSize[p] == 0 || rows[p] <= 0)
            continue;
        // The row width is what the picture width needs in this plane; for example, 720 pixels of
        // YUYV422 is 1440 bytes.
        int width = av_image_get_linesize(static_cast<AVPixelFormat>(m_iDstPixFmt), m_iPicW, p);
        if (width <= 0) continue;
        int bytes = width;
        if (bytes > std::abs(iSrcLineSize[p])) bytes = std::abs(iSrcLineSize[p]);
        if (bytes > std::abs(iDstLineSize[p])) bytes = std::abs(iDstLineSize[p]);
        const uint8_t* s = pSrc[p] + m_iSrcOffset[p];
        uint8_t* d = pDst[p] + m_iDstOffset[p];
        for (int y = 0; y < rows[p]; ++y)
            std::memcpy(d + static_cast<int64_t>(y) * iDstLineSize[p],
                        s + static_cast<int64_t>(y) * iSrcLineSize[p], bytes);
    }
}

// Returns 0 in every case, and does nothing when an array or the first destination plane is
// missing.
int CVideoReScalerImpl::Scale(const uint8_t* const pSrc[4], const int iSrcLineSize[4],
                              uint8_t* const pDst[4], const int iDstLineSize[4]) {
    if (!pSrc || !iSrcLineSize || !pDst || !iDstLineSize || !pDst[0]) return 0;
    // Fit mode blackens the whole destination first, so the bars around the picture are black;
    // three planes are passed.
    if (m_iMode == AM_FIT && m_dst.iHeight > 0) {
        uint8_t* planes[3] = {pDst[0], pDst[1], pDst[2]};
        int ls[3] = {iDstLineSize[0], iDstLineSize[1], iDstLineSize[2]};
        FillColorFormatBlack(planes, m_dst.enumColorFormat, ls, m_dst.iHeight);
    }
    // Offsets are recomputed on every call, because they depend on the line sizes passed in.
    ComputeOffsets(iSrcLineSize, iDstLineSize);

    if (m_sws) {
        const uint8_t* src[4];
        uint8_t* dst[4];
        int srcLs[4], dstLs[4];
        for (int p = 0; p < 4; ++p) {
            src[p] = (iSrcLineSize[p] != 0 && pSrc[p]) ? pSrc[p] + m_iSrcOffset[p] : nullptr;
            dst[p] = (iDstLineSize[p] != 0 && pDst[p]) ? pDst[p] + m_iDstOffset[p] : nullptr;
            srcLs[p] = src[p] ? iSrcLineSize[p] : 0;
            dstLs[p] = dst[p] ? iDstLineSize[p] : 0;
        }
        // Every plane of either format must be there.
        const int nSrcPlanes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(m_iSrcPixFmt));
        const int nDstPlanes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(m_iDstPixFmt));
        // A frame with a missing plane is skipped rather than passed to sws_scale.
        for (int p = 0; p < nSrcPlanes && p < 4; ++p)
            if (!src[p]) return 0;
        for (int p = 0; p < nDstPlanes && p < 4; ++p)
            if (!dst[p]) return 0;
        // The source slice is the whole cropped rectangle, rows 0 to m_iRectH.
        sws_scale(m_sws.get(), src, srcLs, 0, m_iRectH, dst, dstLs);
    } else if (m_bPlainCopy) {
        CopyPlanes(pSrc, iSrcLineSize, pDst, iDstLineSize);
    }
    return 0;
}

// Returns null before InitMediaLibrary has run.
CVideoReScaler* CreateVideoReScaler() {
    if (!g_bMediaLibraryInitialized.load()) return nullptr;
    return new CVideoReScalerImpl();
}
