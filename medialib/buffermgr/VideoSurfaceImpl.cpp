// One picture buffer.
#include <cstdio>

#include "MediaBuffer.h"
#include "MediaLibrary.h"
#include "buffermgr/XAssert.h"

namespace {

size_t SurfaceBufferSize(const SSurfaceFormat& f) {
    if (f.iHeight <= 0 || f.iTotalLineSize <= 0) return 0;
    return static_cast<size_t>(f.iHeight) * static_cast<size_t>(f.iTotalLineSize);
}

}  // namespace

CVideoSurface::CVideoSurface(const SSurfaceFormat* pFormat, int* piResult) {
    m_sFormat = pFormat ? *pFormat : SSurfaceFormat{0, 0, 0, -1};
    int iResult = AllocBuffer();
    if (piResult) *piResult = iResult;
}

int CVideoSurface::AllocBuffer() {
    m_sDesc = SSurfaceDescription{m_sFormat.iWidth, m_sFormat.iHeight, m_sFormat.enumColorFormat, 0.0,
                                  m_sFormat.iTotalLineSize, nullptr};
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
    size_t size = SurfaceBufferSize(m_sFormat);
    if (size == 0) return 0;
    m_pBuffer = AllocAlignedBuffer(size);
    if (!m_pBuffer) return -1;
    m_nBufferSize = size;
    m_sDesc.pData = m_pBuffer;
    return 0;
}

CVideoSurface::~CVideoSurface() {
    if (WaitForReadCompletion(100) != 0) {
        std::fputs("Release VideoSurface with Not Read Completion\n", stdout);
        std::fflush(stdout);
    }
    if (WaitForWriteCompletion(100) != 0) {
        std::fputs("Release VideoSurface with Not Write Completion\n", stdout);
        std::fflush(stdout);
    }
    FreeAlignedBuffer(m_pBuffer);
}

int CVideoSurface::GetSurfaceFormat(SSurfaceFormat* pFormat) {
    if (!pFormat) return QB_E_POINTER;
    *pFormat = m_sFormat;
    return 0;
}

int CVideoSurface::SetDescription(const SSurfaceDescription* pDesc) {
    if (!pDesc) return QB_E_INVALIDARG;
    CXAutoLock lock(m_csDesc);
    m_sDesc = *pDesc;
    return 0;
}

int CVideoSurface::LockDescription(SSurfaceDescription* pDesc) {
    if (!pDesc) return QB_E_POINTER;
    m_csDesc.Lock(-1);
    *pDesc = m_sDesc;
    return 0;
}

int CVideoSurface::UnlockDescription() {
    m_csDesc.Unlock();
    return 0;
}

int CVideoSurface::SetPosInPlayList(uint32_t dwPos) {
    m_dwPosInPlayList = dwPos;
    return 0;
}

int CVideoSurface::GetPosInPlayList(uint32_t* pdwPos) {
    X_ASSERT(pdwPos != nullptr, "FALSE");
    X_ASSERT(m_dwPosInPlayList != 0xFFFFFFFFu, "m_dwPosInPlayList != 0xFFFFFFFF");
    *pdwPos = m_dwPosInPlayList;
    return 0;
}

int CVideoSurface::ChangeSurfaceDescription(const SSurfaceFormat* pFormat) {
    X_ASSERT(m_ulWriteCount.load() > 0, "FALSE");
    if (!pFormat) return QB_E_INVALIDARG;
    CXAutoLock lock(m_csDesc);
    m_sFormat = *pFormat;
    FreeAlignedBuffer(m_pBuffer);
    int iResult = AllocBuffer();
    m_dwPosInPlayList = 0xFFFFFFFFu;
    return iResult;
}
