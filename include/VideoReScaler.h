// Converts pictures to another size and pixel format: stretched, fitted
// inside with black bars, or filled by cropping.
#pragma once

#include <cstdint>

#include "MediaFormat.h"

class CVideoReScaler {
public:
    virtual ~CVideoReScaler() {}

    // Fixes the geometry for the two formats and the EAspectMode. A zero
    // dbAspect in either record is replaced by iWidth / iHeight. Returns 0.
    virtual int Init(SVideoFormat* pSrc, SVideoFormat* pDst, int iAspectMode) = 0;
    // Converts one picture; null planes and zero line sizes are unused.
    // Returns 0.
    virtual int Scale(const uint8_t* const pSrc[4], const int iSrcLineSize[4],
                      uint8_t* const pDst[4], const int iDstLineSize[4]) = 0;
    // Drops the conversion context. Returns 0.
    virtual int Uninit() = 0;
};

// A new rescaler, or null while the media library is not initialised.
CVideoReScaler* CreateVideoReScaler();
