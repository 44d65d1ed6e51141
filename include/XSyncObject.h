// Thread and lock layer of the media library: Win32-style handles for events,
// semaphores and threads, and the CX class family every lock of the library
// goes through.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

typedef int BOOL;
typedef uint32_t DWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD INFINITE = 0xFFFFFFFFu;

enum XHandleType : int32_t {
    XHANDLE_EVENT = 1,
    XHANDLE_THREAD = 2,
    XHANDLE_SEMAPHORE = 3,
};

// One heap record per object; a null handle is invalid.
struct XHandleRecord {
    int32_t iType;
    void* pImpl;     // event/semaphore: the sync record; thread: the thread record
    int32_t iParam;  // event: manual-reset flag; semaphore: maximum count
};
typedef XHandleRecord* XHANDLE;

typedef long (*XTHREAD_START_ROUTINE)(void* pArg);

XHANDLE CreateEvent(void* pAttributes, BOOL bManualReset, BOOL bInitialState);
BOOL SetEvent(XHANDLE hEvent);
BOOL ResetEvent(XHANDLE hEvent);
XHANDLE CreateSemaphore(void* pAttributes, int32_t lInitialCount, int32_t lMaximumCount);
BOOL ReleaseSemaphore(XHANDLE hSemaphore, int32_t lReleaseCount, int32_t* plPreviousCount);
XHANDLE CreateThread(void* pAttributes, uint32_t dwStackSize, XTHREAD_START_ROUTINE pfnStart,
                     void* pArg, uint32_t dwCreationFlags, uint32_t* pdwThreadId);
// Timeout in milliseconds: 0 polls, INFINITE (-1) waits without limit.
// Returns WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(XHANDLE hHandle, DWORD dwMilliseconds);
BOOL CloseHandle(XHANDLE hHandle);

// The counting record under events and semaphores. Its count is raised by
// every successful signal and lowered by every successful wait; waiters are
// served first in, first out.
struct XSemRecord;
XSemRecord* XSemCreate(int32_t iInitialCount);
void XSemDestroy(XSemRecord* pSem);
DWORD XSemWait(XSemRecord* pSem, DWORD dwMilliseconds);
DWORD XSemTryWait(XSemRecord* pSem);
BOOL XSemSignal(XSemRecord* pSem);
int32_t XSemGetCount(const XSemRecord* pSem);

class CXSyncObject {
public:
    virtual ~CXSyncObject() = default;
    // Timeout in milliseconds: 0 polls, -1 waits without limit.
    virtual BOOL Lock(int iTimeoutMs) = 0;
    virtual BOOL Unlock() = 0;
    BOOL TryLock() { return Lock(0); }
};

// Recursive mutex; Lock ignores the timeout and always waits.
class CXCriticalSection : public CXSyncObject {
public:
    CXCriticalSection() = default;
    CXCriticalSection(const CXCriticalSection&) = delete;
    CXCriticalSection& operator=(const CXCriticalSection&) = delete;
    BOOL Lock(int iTimeoutMs = -1) override;
    BOOL Unlock() override;

private:
    std::recursive_mutex m_mutex;
};

class CXHandleSyncObject : public CXSyncObject {
public:
    CXHandleSyncObject() : m_hHandle(nullptr) {}
    explicit CXHandleSyncObject(XHANDLE hHandle) : m_hHandle(hHandle) {}
    ~CXHandleSyncObject() override;
    CXHandleSyncObject(const CXHandleSyncObject&) = delete;
    CXHandleSyncObject& operator=(const CXHandleSyncObject&) = delete;
    BOOL Lock(int iTimeoutMs = -1) override;
    BOOL Unlock() override { return TRUE; }
    XHANDLE GetHandle() const { return m_hHandle; }

protected:
    XHANDLE m_hHandle;
};

class CXEvent : public CXHandleSyncObject {
public:
    explicit CXEvent(BOOL bManualReset = FALSE);
    BOOL Unlock() override { return ::SetEvent(m_hHandle); }
    BOOL SetEvent() { return ::SetEvent(m_hHandle); }
    BOOL ResetEvent() { return ::ResetEvent(m_hHandle); }
};

class CXSemaphore : public CXHandleSyncObject {
public:
    explicit CXSemaphore(int32_t lMaximumCount);
    BOOL Unlock() override { return ::ReleaseSemaphore(m_hHandle, 1, nullptr); }
    BOOL Release(int32_t lCount) { return ::ReleaseSemaphore(m_hHandle, lCount, nullptr); }
};

class CXBaseThread : public CXHandleSyncObject {
public:
    CXBaseThread() = default;
    // Starts a thread running pfnStart(pArg). A thread started earlier by this
    // object is let go (detached), not waited for. Flags and stack size are not used.
    BOOL Create(XTHREAD_START_ROUTINE pfnStart, void* pArg, uint32_t dwFlags = 0,
                uint32_t dwStackSize = 1048576);
    // Waits until the thread has ended, whatever the timeout.
    BOOL Lock(int iTimeoutMs = -1) override;
    BOOL Unlock() override { return TRUE; }
};

// Scoped guard: Lock(-1) on construction, Unlock() on destruction.
class CXAutoLock {
public:
    explicit CXAutoLock(CXSyncObject* pObject) : m_pObject(pObject) {
        if (m_pObject) m_pObject->Lock(-1);
    }
    explicit CXAutoLock(CXSyncObject& object) : CXAutoLock(&object) {}
    ~CXAutoLock() {
        if (m_pObject) m_pObject->Unlock();
    }
    CXAutoLock(const CXAutoLock&) = delete;
    CXAutoLock& operator=(const CXAutoLock&) = delete;

private:
    CXSyncObject* m_pObject;
};

// A worker woken by an auto-reset event whenever its producer adds work.
struct XNotifyThreadHandle {
    std::atomic<bool> bRunning{true};
    CXEvent event{FALSE};
    CXBaseThread thread;
};

// A worker that rests on `run` and reports its rest through `idle`.
struct XLoopThreadHandle {
    XLoopThreadHandle() { idle.SetEvent(); }
    std::atomic<bool> bQuit{false};
    std::atomic<bool> bRunning{false};
    CXEvent run{TRUE};
    CXEvent idle{TRUE};
    CXBaseThread thread;
};
