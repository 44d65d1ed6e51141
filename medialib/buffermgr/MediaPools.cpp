// Pools of video surfaces and audio blocks.
#include <cstring>

#include "BufferPool.h"
#include "MediaFormat.h"
#include "MediaLibrary.h"

// The format stays zeroed until InitBuffers copies one in.
template <typename TItem, typename TFormat>
CMediaBufferPool<TItem, TFormat>::CMediaBufferPool() {
    std::memset(&m_sFormat, 0, sizeof(m_sFormat));
}

template <typename TItem, typename TFormat>
CMediaBufferPool<TItem, TFormat>::~CMediaBufferPool() {
    Clear();
}

// On failure the new item is deleted before anyone else can see it. On success the AddRef here is
// the creator's reference, and RegisterItem adds the pool's. When the creator's reference is
// dropped, only the pool's is left, and Release then puts the item on the free list.
template <typename TItem, typename TFormat>
int CMediaBufferPool<TItem, TFormat>::CreateItem(CXRefObject** ppItem) {
    *ppItem = nullptr;
    int iResult = 0;
    TItem* pItem = new TItem(&m_sFormat, &iResult);
    if (iResult < 0) {
        delete pItem;
        return -1;
    }
    pItem->AddRef();
    m_pManager->RegisterItem(pItem);
    *ppItem = pItem;
    return 0;
}

// A negative count is treated as 0, and the maximum is raised to at least the count: a count of 4
// with a maximum of 2 gives Init(4, 4). It returns -1 only when buffers were asked for and none
// could be created. A partial fill counts as success.
template <typename TItem, typename TFormat>
int CMediaBufferPool<TItem, TFormat>::InitBuffers(const TFormat& format, int iCount, int iMaximum) {
    m_sFormat = format;
    int n = iCount > 0 ? iCount : 0;
    CXBasePool::Init(static_cast<uint64_t>(n), static_cast<uint64_t>(n > iMaximum ? n : iMaximum));
    return (n > 0 && m_ulCreated.load() == 0) ? -1 : 0;
}

template <typename TItem, typename TFormat>
int CMediaBufferPool<TItem, TFormat>::Reset() {
    return Clear();
}

// Tries the free list first, or growth up to the maximum. Only when both fail and bBlocking is set
// does it wait. The item is handed out flushed, with one read and one write open, so the holder
// must signal both completions. Flush asserts that every completion of the previous use arrived.
template <typename TItem, typename TFormat>
int CMediaBufferPool<TItem, TFormat>::GetItem(TItem** ppItem, bool bBlocking, int iTimeoutMs) {
    if (!ppItem) return QB_E_POINTER;
    CXRefObject* pObject = nullptr;
    int iResult = CXBasePool::GetItem(&pObject);
    if (iResult != 0 && bBlocking) iResult = CXBasePool::GetItemBlocking(&pObject, iTimeoutMs);
    *ppItem = nullptr;
    // A success that yields no object is reported as -1.
    if (iResult != 0 || !pObject) return iResult != 0 ? iResult : -1;
    TItem* pItem = static_cast<TItem*>(pObject);
    pItem->Flush();
    pItem->IncrementReadCount();
    pItem->IncrementWriteCount();
    *ppItem = pItem;
    return 0;
}

template class CMediaBufferPool<CVideoSurface, SSurfaceFormat>;
template class CMediaBufferPool<CAudioSamples, SSamplesFormat>;

// The Reset comes first, so an Init that fails leaves the pool empty. When no total line size is
// given, it is the sum of the four plane line sizes for the width.
int CVideoSurfaceManager::Init(const SSurfaceFormat* pFormat, int iCount, int iMaximum) {
    Reset();
    if (!pFormat) return QB_E_INVALIDARG;
    SSurfaceFormat format = *pFormat;
    if (format.iTotalLineSize <= 0 && format.iWidth > 0) {
        int iLineSize[4];
        GetColorFormatLineSizes(format.enumColorFormat, format.iWidth, iLineSize);
        format.iTotalLineSize = iLineSize[0] + iLineSize[1] + iLineSize[2] + iLineSize[3];
    }
    if (format.iWidth <= 0 || format.iHeight <= 0 || format.iTotalLineSize <= 0)
        return QB_E_INVALIDARG;
    return InitBuffers(format, iCount, iMaximum);
}

// Requires at least one channel, at least 8 bits per sample and a positive sample count. Without
// these, BufferSize would come out as 0.
int CAudioSamplesManager::Init(const SSamplesFormat* pFormat, int iCount, int iMaximum) {
    Reset();
    if (!pFormat) return QB_E_INVALIDARG;
    const WAVEFORMATEX& wf = pFormat->sWaveFormatEx;
    if (wf.nChannels == 0 || wf.wBitsPerSample < 8 || pFormat->nSamples <= 0)
        return QB_E_INVALIDARG;
    return InitBuffers(*pFormat, iCount, iMaximum);
}
