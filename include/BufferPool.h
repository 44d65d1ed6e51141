// Bounded pools of reference-counted media buffers. A pool creates its
// buffers up front and takes each one back when the last holder other than
// the pool releases it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "MediaBuffer.h"
#include "XSyncObject.h"

// Told of every buffer that comes back to a pool.
class CXRefPoolListener {
public:
    virtual ~CXRefPoolListener() = default;
    virtual void OnItemReturned(CXRefObject* pItem) = 0;
};

// The buffers of one pool: the free list, the list of all buffers and the
// wake-up semaphore of blocked takers.
class CXRefPoolManager {
public:
    explicit CXRefPoolManager(CXRefPoolListener* pListener = nullptr);
    virtual ~CXRefPoolManager();
    CXRefPoolManager(const CXRefPoolManager&) = delete;
    CXRefPoolManager& operator=(const CXRefPoolManager&) = delete;

    // Adds the pool's reference and makes this manager the buffer's pool.
    int RegisterItem(CXRefObject* pItem);
    // 0 with a buffer (one reference for the caller), or -1 when none is free.
    int TryGetItem(CXRefObject** ppItem);
    // Waits for a free buffer: 0 with a buffer, -1 at once when the pool has
    // no buffers at all, QB_WAIT_TIMEOUT when iTimeoutMs (-1: no limit) ran out.
    int GetItemBlocking(CXRefObject** ppItem, int iTimeoutMs = -1);
    // Called by Release when only the pool's reference is left.
    void ReturnItem(CXRefObject* pItem);
    // Detaches every buffer from the pool and drops the pool's references.
    int Clear();
    uint64_t GetTotalCount();
    uint64_t GetFreeCount();

private:
    CXCriticalSection m_csFree;
    std::deque<CXRefObject*> m_freeItems;
    CXCriticalSection m_csAll;
    std::deque<CXRefObject*> m_allItems;
    CXSemaphore m_semWakeUp;
    uint64_t m_ulWaiters = 0;  // under m_csFree
    CXRefPoolListener* m_pListener;
};

// Counting and growth of a pool; subclasses create the buffers.
class CXBasePool {
public:
    CXBasePool() = default;
    virtual ~CXBasePool();
    CXBasePool(const CXBasePool&) = delete;
    CXBasePool& operator=(const CXBasePool&) = delete;

    // 0 with a new buffer holding the creator's reference and registered with
    // the manager, or -1.
    virtual int CreateItem(CXRefObject** ppItem) = 0;

protected:
    // Clears the pool, then creates iCount buffers; the pool may grow to
    // ulMaximum (created plus failed). Returns 0.
    int Init(uint64_t iCount, uint64_t ulMaximum);
    // A free buffer, or a new one while the pool may grow; QB_E_POOL_EXHAUSTED
    // when it may not.
    int GetItem(CXRefObject** ppItem);
    int GetItemBlocking(CXRefObject** ppItem, int iTimeoutMs);

public:
    int Clear();
    int ClearItems();
    int GetTotalCount(uint64_t* pulCount);
    int GetFreeCount(uint64_t* pulCount);

protected:
    CXRefPoolManager* m_pManager = nullptr;
    std::atomic<uint64_t> m_ulFailed{0};
    std::atomic<uint64_t> m_ulCreated{0};
    uint64_t m_ulMaximum = 0;
    CXCriticalSection m_csGrow;
};

// What the surface pool and the audio pool share: buffers of one format,
// created up front and handed out ready to be written.
//
// GetItem: the buffer comes flushed, with one read, one write and one
// reference for the taker. Results: 0; QB_E_POOL_EXHAUSTED without the
// blocking flag; with it, -1 when the pool has no buffers at all and
// QB_WAIT_TIMEOUT when iTimeoutMs (-1: no limit) ran out.
template <typename TItem, typename TFormat>
class CMediaBufferPool : public CXBasePool {
public:
    CMediaBufferPool();
    ~CMediaBufferPool() override;

    int CreateItem(CXRefObject** ppItem) override;
    virtual int Reset();
    virtual int GetItem(TItem** ppItem, bool bBlocking, int iTimeoutMs = -1);

    const TFormat& GetFormat() const { return m_sFormat; }

protected:
    // Takes a checked format and creates iCount buffers; the pool may grow to
    // the larger of iCount and iMaximum. 0, or -1 when none could be allocated.
    int InitBuffers(const TFormat& format, int iCount, int iMaximum);

private:
    TFormat m_sFormat;
};

extern template class CMediaBufferPool<CVideoSurface, SSurfaceFormat>;
extern template class CMediaBufferPool<CAudioSamples, SSamplesFormat>;

// Pool of video surfaces.
//
// Init: 0 when the pool holds its buffers. A total line size of 0 is derived
// from the colour format and the width (the planes one after another, each
// of full height). QB_E_INVALIDARG, with an empty pool, when the format still
// gives 0-byte pictures (no size, or a colour format of -1 without line
// sizes); -1 when none of iCount buffers could be allocated.
class CVideoSurfaceManager : public CMediaBufferPool<CVideoSurface, SSurfaceFormat> {
public:
    virtual int Init(const SSurfaceFormat* pFormat, int iCount, int iMaximum);
};

// Pool of audio blocks; the same contract as the surface pool (a format with
// no channels, no sample width or no frames is refused).
class CAudioSamplesManager : public CMediaBufferPool<CAudioSamples, SSamplesFormat> {
public:
    virtual int Init(const SSamplesFormat* pFormat, int iCount, int iMaximum);
};
