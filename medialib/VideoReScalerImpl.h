// The video rescaler over libswscale: a source rectangle into a picture of
// another size and pixel format.
#pragma once

#include "LibavOwners.h"
#include "VideoReScaler.h"

class CVideoReScalerImpl : public CVideoReScaler {
public:
    CVideoReScalerImpl();
    ~CVideoReScalerImpl() override;

    int Init(SVideoFormat* pSrc, SVideoFormat* pDst, int iAspectMode) override;
    int Scale(const uint8_t* const pSrc[4], const int iSrcLineSize[4], uint8_t* const pDst[4],
              const int iDstLineSize[4]) override;
    int Uninit() override;

    // Init for a source given by its FFmpeg pixel format (any format FFmpeg
    // decodes to, not only the EColorFormat table) and its range (true: full
    // range YUV). The source record's enumColorFormat is not read.
    int InitWithPixelFormat(SVideoFormat* pSrc, int iSrcPixelFormat, bool bSrcFullRange,
                            SVideoFormat* pDst, int iAspectMode);

    // What the picture is made from, as given to the last Init.
    int SourcePixelFormat() const { return m_iSrcPixFmt; }
    bool SourceFullRange() const { return m_bSrcFullRange; }
    const SVideoFormat& SourceFormat() const { return m_src; }
    const SVideoFormat& DestinationFormat() const { return m_dst; }
    int EffectiveMode() const { return m_iMode; }
    bool HasContext() const { return m_sws != nullptr; }
    // Size of the source rectangle converted and of the picture produced.
    void GetGeometry(int* piRectW, int* piRectH, int* piPicW, int* piPicH) const;

private:
    void ComputeOffsets(const int iSrcLineSize[4], const int iDstLineSize[4]);
    void CopyPlanes(const uint8_t* const pSrc[4], const int iSrcLineSize[4], uint8_t* const pDst[4],
                    const int iDstLineSize[4]) const;

    SVideoFormat m_src{};
    SVideoFormat m_dst{};
    qbav::SwsPtr m_sws;
    int m_iMode = AM_STRETCH;
    int m_iRectW = 0, m_iRectH = 0;  // source rectangle converted
    int m_iPicW = 0, m_iPicH = 0;    // picture produced in the destination
    int m_iSrcOffset[4] = {0, 0, 0, 0};
    int m_iDstOffset[4] = {0, 0, 0, 0};
    int m_iSrcPixFmt = -1;  // AVPixelFormat
    int m_iDstPixFmt = -1;
    bool m_bSrcFullRange = false;
    bool m_bPlainCopy = false;  // same size, format and range: rows are copied
};
