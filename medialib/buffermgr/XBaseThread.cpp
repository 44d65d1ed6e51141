// Handle layer over C++ threads, mutexes and condition variables.
//
// Events and semaphores share one counting record. A signal hands its unit
// straight to the longest-waiting thread when there is one, so wake-ups are
// first in, first out and no other thread can take the unit in between. A
// manual-reset event is never taken by its waiters: it stays signalled until
// ResetEvent. All deadlines run on the monotonic clock.
#include "XSyncObject.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <new>
#include <thread>

struct XSemWaiter {
    std::condition_variable cv;
    bool bGranted = false;
};

struct XSemRecord {
    std::mutex mutex;
    std::atomic<int32_t> count{0};
    std::list<XSemWaiter*> waiters;
};

struct XThreadRecord {
    std::thread thread;
    std::mutex joinMutex;
    bool bJoined = false;
};

namespace {

// The record of the thread this code runs on, when it was started here.
thread_local XThreadRecord* t_pCurrentThread = nullptr;

// Waits for a unit of the record. With bTake the unit is consumed (semaphores,
// auto-reset events); without it the waiter only waits for the count to be set.
DWORD SemWait(XSemRecord* pSem, DWORD dwMilliseconds, bool bTake) {
    if (!pSem) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(pSem->mutex);
    if (pSem->count.load() > 0) {
        if (bTake) pSem->count.fetch_sub(1);
        return WAIT_OBJECT_0;
    }
    if (dwMilliseconds == 0) return WAIT_TIMEOUT;

    XSemWaiter waiter;
    pSem->waiters.push_back(&waiter);
    auto granted = [&waiter] { return waiter.bGranted; };
    if (dwMilliseconds == INFINITE) {
        waiter.cv.wait(lock, granted);
        return WAIT_OBJECT_0;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    if (waiter.cv.wait_until(lock, deadline, granted)) return WAIT_OBJECT_0;
    pSem->waiters.remove(&waiter);
    return WAIT_TIMEOUT;
}

// Signals one unit: to the first waiter if any, else into the count.
void SemSignalLocked(XSemRecord* pSem) {
    if (!pSem->waiters.empty()) {
        XSemWaiter* pWaiter = pSem->waiters.front();
        pSem->waiters.pop_front();
        pWaiter->bGranted = true;
        pWaiter->cv.notify_one();
    } else {
        pSem->count.fetch_add(1);
    }
}

XSemRecord* AsSem(XHANDLE h, int32_t iType) {
    if (!h || h->iType != iType) return nullptr;
    return static_cast<XSemRecord*>(h->pImpl);
}

}  // namespace

XSemRecord* XSemCreate(int32_t iInitialCount) {
    XSemRecord* pSem = new (std::nothrow) XSemRecord;
    if (pSem) pSem->count.store(iInitialCount < 0 ? 0 : iInitialCount);
    return pSem;
}

void XSemDestroy(XSemRecord* pSem) {
    if (!pSem) return;
    pSem->count.store(-1);
    delete pSem;
}

DWORD XSemWait(XSemRecord* pSem, DWORD dwMilliseconds) {
    return SemWait(pSem, dwMilliseconds, true);
}

DWORD XSemTryWait(XSemRecord* pSem) { return SemWait(pSem, 0, true); }

BOOL XSemSignal(XSemRecord* pSem) {
    if (!pSem) return FALSE;
    std::lock_guard<std::mutex> lock(pSem->mutex);
    SemSignalLocked(pSem);
    return TRUE;
}

int32_t XSemGetCount(const XSemRecord* pSem) { return pSem ? pSem->count.load() : -1; }

XHANDLE CreateEvent(void*, BOOL bManualReset, BOOL bInitialState) {
    XHANDLE h = new (std::nothrow) XHandleRecord{XHANDLE_EVENT, nullptr, bManualReset ? 1 : 0};
    if (!h) return nullptr;
    XSemRecord* pSem = XSemCreate(bInitialState ? 1 : 0);
    if (!pSem) {
        delete h;
        return nullptr;
    }
    h->pImpl = pSem;
    return h;
}

BOOL SetEvent(XHANDLE hEvent) {
    XSemRecord* pSem = AsSem(hEvent, XHANDLE_EVENT);
    if (!pSem) return FALSE;
    std::lock_guard<std::mutex> lock(pSem->mutex);
    if (pSem->count.load() != 0) return FALSE;  // already signalled
    if (hEvent->iParam) {
        // Manual reset: every waiter passes and the event stays set.
        for (XSemWaiter* pWaiter : pSem->waiters) {
            pWaiter->bGranted = true;
            pWaiter->cv.notify_one();
        }
        pSem->waiters.clear();
        pSem->count.store(1);
    } else {
        SemSignalLocked(pSem);
    }
    return TRUE;
}

BOOL ResetEvent(XHANDLE hEvent) {
    XSemRecord* pSem = AsSem(hEvent, XHANDLE_EVENT);
    if (!pSem) return FALSE;
    std::lock_guard<std::mutex> lock(pSem->mutex);
    pSem->count.store(0);
    return TRUE;
}

XHANDLE CreateSemaphore(void*, int32_t lInitialCount, int32_t lMaximumCount) {
    XHANDLE h = new (std::nothrow) XHandleRecord{XHANDLE_SEMAPHORE, nullptr, lMaximumCount};
    if (!h) return nullptr;
    XSemRecord* pSem = XSemCreate(lInitialCount);
    if (!pSem) {
        delete h;
        return nullptr;
    }
    h->pImpl = pSem;
    return h;
}

BOOL ReleaseSemaphore(XHANDLE hSemaphore, int32_t lReleaseCount, int32_t*) {
    XSemRecord* pSem = AsSem(hSemaphore, XHANDLE_SEMAPHORE);
    if (!pSem) return FALSE;
    if (lReleaseCount <= 0) return TRUE;
    std::lock_guard<std::mutex> lock(pSem->mutex);
    for (int32_t i = 0; i < lReleaseCount; ++i) {
        if (pSem->count.load() >= hSemaphore->iParam) return FALSE;
        SemSignalLocked(pSem);
    }
    return TRUE;
}

XHANDLE CreateThread(void*, uint32_t, XTHREAD_START_ROUTINE pfnStart, void* pArg, uint32_t,
                     uint32_t*) {
    if (!pfnStart) return nullptr;
    XHANDLE h = new (std::nothrow) XHandleRecord{XHANDLE_THREAD, nullptr, 0};
    if (!h) return nullptr;
    XThreadRecord* pThread = new (std::nothrow) XThreadRecord;
    if (!pThread) {
        delete h;
        return nullptr;
    }
    try {
        pThread->thread = std::thread([pThread, pfnStart, pArg] {
            t_pCurrentThread = pThread;
            pfnStart(pArg);
        });
    } catch (...) {
        delete pThread;
        delete h;
        return nullptr;
    }
    h->pImpl = pThread;
    return h;
}

DWORD WaitForSingleObject(XHANDLE hHandle, DWORD dwMilliseconds) {
    if (!hHandle || !hHandle->pImpl) return WAIT_FAILED;
    switch (hHandle->iType) {
    case XHANDLE_EVENT:
        return SemWait(static_cast<XSemRecord*>(hHandle->pImpl), dwMilliseconds,
                       hHandle->iParam == 0);
    case XHANDLE_SEMAPHORE:
        return SemWait(static_cast<XSemRecord*>(hHandle->pImpl), dwMilliseconds, true);
    case XHANDLE_THREAD: {
        // Joins whatever the timeout; a thread is joined once.
        XThreadRecord* pThread = static_cast<XThreadRecord*>(hHandle->pImpl);
        if (pThread == t_pCurrentThread) return WAIT_FAILED;  // a thread cannot join itself
        std::lock_guard<std::mutex> lock(pThread->joinMutex);
        if (pThread->bJoined) return WAIT_OBJECT_0;
        if (!pThread->thread.joinable()) return WAIT_FAILED;
        pThread->thread.join();
        pThread->bJoined = true;
        return WAIT_OBJECT_0;
    }
    default:
        return WAIT_FAILED;
    }
}

BOOL CloseHandle(XHANDLE hHandle) {
    if (!hHandle || !hHandle->pImpl) return FALSE;
    switch (hHandle->iType) {
    case XHANDLE_EVENT:
    case XHANDLE_SEMAPHORE:
        XSemDestroy(static_cast<XSemRecord*>(hHandle->pImpl));
        break;
    case XHANDLE_THREAD: {
        // A thread nobody joined is detached so that its resources go back
        // to the system when it ends.
        XThreadRecord* pThread = static_cast<XThreadRecord*>(hHandle->pImpl);
        {
            std::lock_guard<std::mutex> lock(pThread->joinMutex);
            if (!pThread->bJoined && pThread->thread.joinable()) pThread->thread.detach();
        }
        delete pThread;
        break;
    }
    default:
        return FALSE;
    }
    hHandle->pImpl = nullptr;
    delete hHandle;
    return TRUE;
}

BOOL CXCriticalSection::Lock(int) {
    m_mutex.lock();
    return TRUE;
}

BOOL CXCriticalSection::Unlock() {
    m_mutex.unlock();
    return TRUE;
}

CXHandleSyncObject::~CXHandleSyncObject() {
    if (m_hHandle) {
        CloseHandle(m_hHandle);
        m_hHandle = nullptr;
    }
}

BOOL CXHandleSyncObject::Lock(int iTimeoutMs) {
    return WaitForSingleObject(m_hHandle, static_cast<DWORD>(iTimeoutMs)) == WAIT_OBJECT_0;
}

CXEvent::CXEvent(BOOL bManualReset) { m_hHandle = CreateEvent(nullptr, bManualReset, FALSE); }

CXSemaphore::CXSemaphore(int32_t lMaximumCount) {
    m_hHandle = CreateSemaphore(nullptr, 0, lMaximumCount);
}

BOOL CXBaseThread::Create(XTHREAD_START_ROUTINE pfnStart, void* pArg, uint32_t dwFlags,
                          uint32_t dwStackSize) {
    if (m_hHandle) {
        CloseHandle(m_hHandle);
        m_hHandle = nullptr;
    }
    m_hHandle = CreateThread(nullptr, dwStackSize, pfnStart, pArg, dwFlags, nullptr);
    return m_hHandle != nullptr;
}

BOOL CXBaseThread::Lock(int) { return WaitForSingleObject(m_hHandle, INFINITE) == WAIT_OBJECT_0; }
