// The part every pooled buffer shares: its format, its description under a
// lock, its place in the play list and its memory.
#include <cstdio>

#include "MediaBuffer.h"
#include "MediaDiagnostics.h"
#include "MediaLibrary.h"
#include "buffermgr/XAssert.h"

// The result of AllocBuffer is reported through piResult when one is given. The pool deletes an
// object whose result is negative.
template <typename TDerived, typename TFormat, typename TDescription>
CMediaBuffer<TDerived, TFormat, TDescription>::CMediaBuffer(const TFormat& format, int* piResult)
    : m_sFormat(format) {
    int iResult = AllocBuffer();
    if (piResult) *piResult = iResult;
}

// First rebuilds the description from the derived type's EmptyDescription, then sizes the memory
// with its BufferSize. A size of 0 succeeds and leaves no memory. A failed allocation returns -1
// with m_pBuffer null and a size of 0. Any earlier buffer must already be freed, as ChangeFormat
// does.
template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::AllocBuffer() {
    m_sDesc = TDerived::EmptyDescription(m_sFormat);
    m_sDesc.pData = nullptr;
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
    size_t size = TDerived::BufferSize(m_sFormat);
    if (size == 0) return 0;
    m_pBuffer = AllocAlignedBuffer(size);
    if (!m_pBuffer) return -1;
    m_nBufferSize = size;
    m_sDesc.pData = m_pBuffer;
    return 0;
}

// The destructor waits up to 100 ms each for open reads and writes. If they are still open it logs
// a diagnostic, but it frees the memory in either case.
template <typename TDerived, typename TFormat, typename TDescription>
CMediaBuffer<TDerived, TFormat, TDescription>::~CMediaBuffer() {
    if (WaitForReadCompletion(100) != 0) {
        MediaDiagnostic("Release %s with Not Read Completion\n", TDerived::kKindName);
    }
    if (WaitForWriteCompletion(100) != 0) {
        MediaDiagnostic("Release %s with Not Write Completion\n", TDerived::kKindName);
    }
    FreeAlignedBuffer(m_pBuffer);
}

template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::GetFormat(TFormat* pFormat) {
    if (!pFormat) return QB_E_POINTER;
    *pFormat = m_sFormat;
    return 0;
}

template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::SetDescription(const TDescription* pDesc) {
    if (!pDesc) return QB_E_INVALIDARG;
    CXAutoLock lock(m_csDesc);
    m_sDesc = *pDesc;
    return 0;
}

// On success the lock stays held after return, and every such call must be paired with
// UnlockDescription, as CopyDescription does. A null pointer returns before locking, so the caller
// must not unlock in that case.
template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::LockDescription(TDescription* pDesc) {
    if (!pDesc) return QB_E_POINTER;
    m_csDesc.Lock(-1);
    *pDesc = m_sDesc;
    return 0;
}

template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::UnlockDescription() {
    m_csDesc.Unlock();
    return 0;
}

template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::SetPosInPlayList(uint32_t dwPos) {
    m_dwPosInPlayList = dwPos;
    return 0;
}

// 0xFFFFFFFF means no play list position. ChangeFormat sets it, so the position must be set again
// before it is read.
template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::GetPosInPlayList(uint32_t* pdwPos) {
    X_ASSERT(pdwPos != nullptr, "FALSE");
    X_ASSERT(m_dwPosInPlayList != 0xFFFFFFFFu, "m_dwPosInPlayList != 0xFFFFFFFF");
    *pdwPos = m_dwPosInPlayList;
    return 0;
}

// Only a holder with an open write may change the format. Under the description lock it frees the
// memory and allocates it again for the new format, resetting the description. Data pointers
// copied out earlier no longer refer to this buffer. If the allocation fails, it returns -1 and
// leaves no memory.
template <typename TDerived, typename TFormat, typename TDescription>
int CMediaBuffer<TDerived, TFormat, TDescription>::ChangeFormat(const TFormat* pFormat) {
    X_ASSERT(m_ulWriteCount.load() > 0, "FALSE");
    if (!pFormat) return QB_E_INVALIDARG;
    CXAutoLock lock(m_csDesc);
    m_sFormat = *pFormat;
    FreeAlignedBuffer(m_pBuffer);
    int iResult = AllocBuffer();
    m_dwPosInPlayList = 0xFFFFFFFFu;
    return iResult;
}

// The template members are defined in this file, so only these two instantiations exist.
template class CMediaBuffer<CVideoSurface, SSurfaceFormat, SSurfaceDescription>;
template class CMediaBuffer<CAudioSamples, SSamplesFormat, SSamplesDescription>;
