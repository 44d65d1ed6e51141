// Pools of video surfaces and audio blocks.
#include <cstring>

#include "BufferPool.h"
#include "MediaFormat.h"
#include "MediaLibrary.h"

namespace {

template <class TItem>
int PrepareForHandOut(int iResult, CXRefObject* pObject, TItem** ppItem) {
    *ppItem = nullptr;
    if (iResult != 0 || !pObject) return iResult != 0 ? iResult : -1;
    TItem* pItem = static_cast<TItem*>(pObject);
    pItem->Flush();
    pItem->IncrementReadCount();
    pItem->IncrementWriteCount();
    *ppItem = pItem;
    return 0;
}

int CountOf(int iCount) { return iCount > 0 ? iCount : 0; }

}  // namespace

CVideoSurfaceManager::CVideoSurfaceManager() : m_sFormat{0, 0, 0, 0} {}

CVideoSurfaceManager::~CVideoSurfaceManager() { Clear(); }

int CVideoSurfaceManager::CreateItem(CXRefObject** ppItem) {
    *ppItem = nullptr;
    int iResult = 0;
    CVideoSurface* pSurface = new CVideoSurface(&m_sFormat, &iResult);
    if (iResult < 0) {
        delete pSurface;
        return -1;
    }
    pSurface->AddRef();
    m_pManager->RegisterItem(pSurface);
    *ppItem = pSurface;
    return 0;
}

int CVideoSurfaceManager::Init(const SSurfaceFormat* pFormat, int iCount, int iMaximum) {
    Reset();
    if (!pFormat) return QB_E_INVALIDARG;
    SSurfaceFormat format = *pFormat;
    if (format.iTotalLineSize <= 0 && format.iWidth > 0) {
        int iLineSize[4];
        GetColorFormatLineSizes(format.enumColorFormat, format.iWidth, iLineSize);
        format.iTotalLineSize = iLineSize[0] + iLineSize[1] + iLineSize[2] + iLineSize[3];
    }
    if (format.iWidth <= 0 || format.iHeight <= 0 || format.iTotalLineSize <= 0) return QB_E_INVALIDARG;
    m_sFormat = format;
    int n = CountOf(iCount);
    CXBasePool::Init(static_cast<uint64_t>(n), static_cast<uint64_t>(n > iMaximum ? n : iMaximum));
    return (n > 0 && m_ulCreated.load() == 0) ? -1 : 0;
}

int CVideoSurfaceManager::Reset() { return Clear(); }

int CVideoSurfaceManager::GetItem(CVideoSurface** ppItem, bool bBlocking, int iTimeoutMs) {
    if (!ppItem) return QB_E_POINTER;
    CXRefObject* pObject = nullptr;
    int iResult = CXBasePool::GetItem(&pObject);
    if (iResult != 0 && bBlocking) iResult = CXBasePool::GetItemBlocking(&pObject, iTimeoutMs);
    return PrepareForHandOut(iResult, pObject, ppItem);
}

CAudioSamplesManager::CAudioSamplesManager() { std::memset(&m_sFormat, 0, sizeof(m_sFormat)); }

CAudioSamplesManager::~CAudioSamplesManager() { Clear(); }

int CAudioSamplesManager::CreateItem(CXRefObject** ppItem) {
    *ppItem = nullptr;
    int iResult = 0;
    CAudioSamples* pSamples = new CAudioSamples(&m_sFormat, &iResult);
    if (iResult < 0) {
        delete pSamples;
        return -1;
    }
    pSamples->AddRef();
    m_pManager->RegisterItem(pSamples);
    *ppItem = pSamples;
    return 0;
}

int CAudioSamplesManager::Init(const SSamplesFormat* pFormat, int iCount, int iMaximum) {
    Reset();
    if (!pFormat) return QB_E_INVALIDARG;
    const WAVEFORMATEX& wf = pFormat->sWaveFormatEx;
    if (wf.nChannels == 0 || wf.wBitsPerSample < 8 || pFormat->nSamples <= 0) return QB_E_INVALIDARG;
    m_sFormat = *pFormat;
    int n = CountOf(iCount);
    CXBasePool::Init(static_cast<uint64_t>(n), static_cast<uint64_t>(n > iMaximum ? n : iMaximum));
    return (n > 0 && m_ulCreated.load() == 0) ? -1 : 0;
}

int CAudioSamplesManager::Reset() { return Clear(); }

int CAudioSamplesManager::GetItem(CAudioSamples** ppItem, bool bBlocking, int iTimeoutMs) {
    if (!ppItem) return QB_E_POINTER;
    CXRefObject* pObject = nullptr;
    int iResult = CXBasePool::GetItem(&pObject);
    if (iResult != 0 && bBlocking) iResult = CXBasePool::GetItemBlocking(&pObject, iTimeoutMs);
    return PrepareForHandOut(iResult, pObject, ppItem);
}
