// One block of audio samples.
#include <cstdio>
#include <cstring>

#include "MediaBuffer.h"
#include "MediaLibrary.h"
#include "buffermgr/XAssert.h"

namespace {

size_t SamplesBufferSize(const SSamplesFormat& f) {
    if (f.nSamples <= 0) return 0;
    return static_cast<size_t>(f.sWaveFormatEx.nChannels) * static_cast<size_t>(f.nSamples) *
           f.sWaveFormatEx.wBitsPerSample / 8;
}

}  // namespace

CAudioSamples::CAudioSamples(const SSamplesFormat* pFormat, int* piResult) {
    if (pFormat) {
        m_sFormat = *pFormat;
    } else {
        std::memset(&m_sFormat, 0, sizeof(m_sFormat));
    }
    int iResult = AllocBuffer();
    if (piResult) *piResult = iResult;
}

int CAudioSamples::AllocBuffer() {
    m_sDesc.sWaveFormatEx = m_sFormat.sWaveFormatEx;
    m_sDesc.nSamples = m_sFormat.nSamples;
    m_sDesc.dbTime = 0.0;
    m_sDesc.pData = nullptr;
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
    size_t size = SamplesBufferSize(m_sFormat);
    if (size == 0) return 0;
    m_pBuffer = AllocAlignedBuffer(size);
    if (!m_pBuffer) return -1;
    m_nBufferSize = size;
    m_sDesc.pData = m_pBuffer;
    return 0;
}

CAudioSamples::~CAudioSamples() {
    if (WaitForReadCompletion(100) != 0) {
        std::fputs("Release AudioSamples with Not Read Completion\n", stdout);
        std::fflush(stdout);
    }
    if (WaitForWriteCompletion(100) != 0) {
        std::fputs("Release AudioSamples with Not Write Completion\n", stdout);
        std::fflush(stdout);
    }
    FreeAlignedBuffer(m_pBuffer);
}

int CAudioSamples::GetSamplesFormat(SSamplesFormat* pFormat) {
    if (!pFormat) return QB_E_POINTER;
    *pFormat = m_sFormat;
    return 0;
}

int CAudioSamples::SetDescription(const SSamplesDescription* pDesc) {
    if (!pDesc) return QB_E_INVALIDARG;
    CXAutoLock lock(m_csDesc);
    m_sDesc = *pDesc;
    return 0;
}

int CAudioSamples::LockDescription(SSamplesDescription* pDesc) {
    if (!pDesc) return QB_E_POINTER;
    m_csDesc.Lock(-1);
    *pDesc = m_sDesc;
    return 0;
}

int CAudioSamples::UnlockDescription() {
    m_csDesc.Unlock();
    return 0;
}

int CAudioSamples::SetPosInPlayList(uint32_t dwPos) {
    m_dwPosInPlayList = dwPos;
    return 0;
}

int CAudioSamples::GetPosInPlayList(uint32_t* pdwPos) {
    X_ASSERT(pdwPos != nullptr, "FALSE");
    X_ASSERT(m_dwPosInPlayList != 0xFFFFFFFFu, "m_dwPosInPlayList != 0xFFFFFFFF");
    *pdwPos = m_dwPosInPlayList;
    return 0;
}

int CAudioSamples::ChangeSamplesDescription(const SSamplesFormat* pFormat) {
    X_ASSERT(m_ulWriteCount.load() > 0, "FALSE");
    if (!pFormat) return QB_E_INVALIDARG;
    CXAutoLock lock(m_csDesc);
    m_sFormat = *pFormat;
    FreeAlignedBuffer(m_pBuffer);
    int iResult = AllocBuffer();
    m_dwPosInPlayList = 0xFFFFFFFFu;
    return iResult;
}

int CAudioSamples::ClearSamples() {
    CXAutoLock lock(m_csDesc);
    if (m_pBuffer) std::memset(m_pBuffer, 0, m_nBufferSize);
    m_sDesc.nSamples = 0;
    return 0;
}
