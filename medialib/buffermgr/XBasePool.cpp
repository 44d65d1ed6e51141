// Free list, growth and blocking hand-out of pooled buffers.
#include <chrono>

#include "BufferPool.h"
#include "MediaLibrary.h"

// The listener may be null; CXBasePool::Init passes null.
CXRefPoolManager::CXRefPoolManager(CXRefPoolListener* pListener)
    : m_semWakeUp(0x7FFFFFFF), m_pListener(pListener) {}

CXRefPoolManager::~CXRefPoolManager() = default;

// Takes the pool's own reference and ties the item to this manager. The item enters the free list
// only when a Release leaves that one reference.
int CXRefPoolManager::RegisterItem(CXRefObject* pItem) {
    pItem->AddRef();
    pItem->SetManager(this);
    CXAutoLock lock(m_csAll);
    m_allItems.push_back(pItem);
    return 0;
}

// Never blocks. The AddRef gives the caller a reference on top of the pool's.
int CXRefPoolManager::TryGetItem(CXRefObject** ppItem) {
    CXAutoLock lock(m_csFree);
    if (m_freeItems.empty()) {
        *ppItem = nullptr;
        return -1;
    }
    CXRefObject* pItem = m_freeItems.front();
    m_freeItems.pop_front();
    pItem->AddRef();
    *ppItem = pItem;
    return 0;
}

// A thread that finds the free list empty counts itself as a waiter under m_csFree, the same lock
// ReturnItem holds while it pushes. A return therefore either puts an item where this check sees
// it or sees the waiter and releases a unit. A negative timeout waits without limit.
int CXRefPoolManager::GetItemBlocking(CXRefObject** ppItem, int iTimeoutMs) {
    *ppItem = nullptr;
    {
        CXAutoLock lock(m_csAll);
        if (m_allItems.empty()) return -1;  // waiting could never end
    }
    const bool bLimited = iTimeoutMs >= 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(bLimited ? iTimeoutMs : 0);
    for (;;) {
        CXRefObject* pItem = nullptr;
        m_csFree.Lock(-1);
        if (!m_freeItems.empty()) {
            pItem = m_freeItems.front();
            m_freeItems.pop_front();
        } else {
            ++m_ulWaiters;
        }
        m_csFree.Unlock();
        if (pItem) {
            pItem->AddRef();
            *ppItem = pItem;
            return 0;
        }

        // The time left is taken from the fixed deadline on each pass, so repeated wake-ups do not
        // extend the total wait. A value of 0 makes the semaphore wait a poll.
        int iWait = -1;
        if (bLimited) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            iWait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        // A wake-up does not promise an item, because another thread may take it first. The loop
        // then checks the list again and re-registers.
        if (m_semWakeUp.Lock(iWait)) continue;

        // Timed out: withdraw the registration. When a return already counted
        // this waiter and released a unit for it, take that unit instead, so
        // no stray unit is left behind.
        m_csFree.Lock(-1);
        if (m_ulWaiters > 0) {
            --m_ulWaiters;
        } else {
            m_semWakeUp.Lock(0);
        }
        // After the timeout the free list is checked once more, so an item returned at the last
        // moment is still handed out.
        if (!m_freeItems.empty()) {
            pItem = m_freeItems.front();
            m_freeItems.pop_front();
        }
        m_csFree.Unlock();
        if (pItem) {
            pItem->AddRef();
            *ppItem = pItem;
            return 0;
        }
        return QB_WAIT_TIMEOUT;
    }
}

// The listener is told before the lock is taken. Each registered waiter gets one unit and the
// count is cleared. Example: three waiters and one return wake all three; one gets the item and
// the other two register again.
void CXRefPoolManager::ReturnItem(CXRefObject* pItem) {
    if (m_pListener) m_pListener->OnItemReturned(pItem);
    CXAutoLock lock(m_csFree);
    m_freeItems.push_back(pItem);
    if (m_ulWaiters != 0) {
        m_semWakeUp.Release(static_cast<int32_t>(m_ulWaiters));
        m_ulWaiters = 0;
    }
}

// The free list is emptied first so nothing more is handed out, and the all-items list is moved
// out under its lock.
int CXRefPoolManager::Clear() {
    {
        CXAutoLock lock(m_csFree);
        m_freeItems.clear();
    }
    std::deque<CXRefObject*> items;
    {
        CXAutoLock lock(m_csAll);
        items.swap(m_allItems);
    }
    // Outside the lock: a release may delete the buffer, and a buffer held
    // elsewhere lives on without a pool.
    for (CXRefObject* pItem : items) {
        pItem->SetManager(nullptr);
        pItem->Release();
    }
    return 0;
}

uint64_t CXRefPoolManager::GetTotalCount() {
    CXAutoLock lock(m_csAll);
    return m_allItems.size();
}

uint64_t CXRefPoolManager::GetFreeCount() {
    CXAutoLock lock(m_csFree);
    return m_freeItems.size();
}

CXBasePool::~CXBasePool() { Clear(); }

// Any previous manager and its buffers are dropped first. A failed creation is counted, and
// failures count against the maximum in GetItem.
int CXBasePool::Init(uint64_t iCount, uint64_t ulMaximum) {
    Clear();
    m_ulMaximum = ulMaximum;
    m_pManager = new CXRefPoolManager(nullptr);
    for (uint64_t i = 0; i < iCount; ++i) {
        CXRefObject* pItem = nullptr;
        if (CreateItem(&pItem) < 0 || !pItem) {
            m_ulFailed.fetch_add(1);
            continue;
        }
        pItem->Release();  // the creator's reference: the buffer goes to the free list
        m_ulCreated.fetch_add(1);
    }
    return 0;
}

// Growth is serialized by m_csGrow, so the limit check and the creation do not race. Example: with
// a maximum of 4, three created and one failed, the pool reports QB_E_POOL_EXHAUSTED.
int CXBasePool::GetItem(CXRefObject** ppItem) {
    *ppItem = nullptr;
    if (!m_pManager) return -1;
    if (m_pManager->TryGetItem(ppItem) == 0) return 0;
    CXAutoLock lock(m_csGrow);
    if (m_ulCreated.load() + m_ulFailed.load() >= m_ulMaximum) return QB_E_POOL_EXHAUSTED;
    int iResult = CreateItem(ppItem);
    if (iResult < 0 || !*ppItem) {
        m_ulFailed.fetch_add(1);
        *ppItem = nullptr;
        return -1;
    }
    m_ulCreated.fetch_add(1);
    return 0;
}

int CXBasePool::GetItemBlocking(CXRefObject** ppItem, int iTimeoutMs) {
    *ppItem = nullptr;
    if (!m_pManager) return -1;
    return m_pManager->GetItemBlocking(ppItem, iTimeoutMs);
}

// Unlike ClearItems, this deletes the manager. GetItem then fails with -1 until Init runs again.
int CXBasePool::Clear() {
    if (m_pManager) {
        m_pManager->Clear();
        m_ulCreated.store(0);
        m_ulFailed.store(0);
        delete m_pManager;
        m_pManager = nullptr;
    }
    return 0;
}

// Keeps the manager and resets the counters, so GetItem can grow the pool again up to the same
// maximum.
int CXBasePool::ClearItems() {
    if (m_pManager) {
        m_pManager->Clear();
        m_ulCreated.store(0);
        m_ulFailed.store(0);
    }
    return 0;
}

// A null output is ignored. Without a manager, the count is 0.
int CXBasePool::GetTotalCount(uint64_t* pulCount) {
    if (pulCount) *pulCount = m_pManager ? m_pManager->GetTotalCount() : 0;
    return 0;
}

int CXBasePool::GetFreeCount(uint64_t* pulCount) {
    if (pulCount) *pulCount = m_pManager ? m_pManager->GetFreeCount() : 0;
    return 0;
}
