// Read and write counting of media buffers.
#include <cstdlib>
#include <cstring>

#include "MediaBuffer.h"
#include "MediaLibrary.h"
#include "buffermgr/XAssert.h"

// The constructor makes one event for reads and one for writes. Flush requires both to be
// signalled while both counts are zero, and only then resets them.
CAVContent::CAVContent()
    : m_hReadCompletionEvent(CreateEvent(nullptr, TRUE, TRUE)),
      m_hWriteCompletionEvent(CreateEvent(nullptr, TRUE, TRUE)) {}

CAVContent::~CAVContent() {
    CloseHandle(m_hReadCompletionEvent);
    CloseHandle(m_hWriteCompletionEvent);
}

// The assertion requires the read event to be unsignalled, so Flush must run before the first
// increment of each use. The pool's GetItem calls Flush, then IncrementReadCount, then
// IncrementWriteCount, in that order.
int CAVContent::IncrementReadCount() {
    X_ASSERT(WaitForSingleObject(m_hReadCompletionEvent, 0) != WAIT_OBJECT_0,
             "WaitForSingleObject(m_hReadCompletionEvent, 0) != WAIT_OBJECT_0");
    m_ulReadCount.fetch_add(1);
    return 0;
}

int CAVContent::IncrementWriteCount() {
    X_ASSERT(WaitForSingleObject(m_hWriteCompletionEvent, 0) != WAIT_OBJECT_0,
             "WaitForSingleObject(m_hWriteCompletionEvent, 0) != WAIT_OBJECT_0");
    m_ulWriteCount.fetch_add(1);
    return 0;
}

namespace {

// Decrements with a compare-exchange loop. On a failed exchange, compare_exchange_weak reloads
// ulOld, so the assertion checks the fresh value on every attempt and the count can never wrap
// below zero. Only the caller that takes the count from 1 to 0 sets the event. Example: with two
// reads open, the first completion leaves 1 and signals nothing; the second leaves 0 and sets the
// event.
int SignalCompletion(std::atomic<uint64_t>& count, XHANDLE hEvent) {
    uint64_t ulOld = count.load();
    do {
        X_ASSERT(ulOld > 0, "FALSE");
    } while (!count.compare_exchange_weak(ulOld, ulOld - 1));
    if (ulOld == 1) SetEvent(hEvent);
    return 0;
}

// A null output pointer gives QB_E_POINTER, and nothing is written.
template <class T>
int CopyOut(T value, T* pOut) {
    if (!pOut) return QB_E_POINTER;
    *pOut = value;
    return 0;
}

}  // namespace

int CAVContent::SignalReadCompletion() {
    return SignalCompletion(m_ulReadCount, m_hReadCompletionEvent);
}

int CAVContent::SignalWriteCompletion() {
    return SignalCompletion(m_ulWriteCount, m_hWriteCompletionEvent);
}

// A buffer may be flushed only between uses: no read or write is open and both events are
// signalled. After the reset, the Wait calls block until the counts of the next use fall back to
// zero.
int CAVContent::Flush() {
    X_ASSERT(m_ulReadCount.load() == 0, "m_ulReadCount == 0");
    X_ASSERT(m_ulWriteCount.load() == 0, "m_ulWriteCount == 0");
    X_ASSERT(WaitForSingleObject(m_hReadCompletionEvent, 0) == WAIT_OBJECT_0 &&
                 WaitForSingleObject(m_hWriteCompletionEvent, 0) == WAIT_OBJECT_0,
             "FALSE");
    ResetEvent(m_hReadCompletionEvent);
    ResetEvent(m_hWriteCompletionEvent);
    return 0;
}

int CAVContent::GetReadCount(uint64_t* pulCount) { return CopyOut(m_ulReadCount.load(), pulCount); }

int CAVContent::GetWriteCount(uint64_t* pulCount) {
    return CopyOut(m_ulWriteCount.load(), pulCount);
}

int CAVContent::GetReadCompletionEvent(XHANDLE* phEvent) {
    return CopyOut(m_hReadCompletionEvent, phEvent);
}

int CAVContent::GetWriteCompletionEvent(XHANDLE* phEvent) {
    return CopyOut(m_hWriteCompletionEvent, phEvent);
}

// Returns 0 only when the event is signalled within the timeout, and -1 for any other wait result.
// The cast turns a negative timeout into a very large DWORD.
int CAVContent::WaitForReadCompletion(int iTimeoutMs) {
    return WaitForSingleObject(m_hReadCompletionEvent, static_cast<DWORD>(iTimeoutMs)) ==
                   WAIT_OBJECT_0
               ? 0
               : -1;
}

int CAVContent::WaitForWriteCompletion(int iTimeoutMs) {
    return WaitForSingleObject(m_hWriteCompletionEvent, static_cast<DWORD>(iTimeoutMs)) ==
                   WAIT_OBJECT_0
               ? 0
               : -1;
}

// Over-allocates by one page and zeroes the whole block. It returns a page-aligned pointer inside
// the block and stores the distance back to the block start in the four bytes just before that
// pointer. A size of zero, or one so large that adding a page would overflow, gives nullptr.
uint8_t* AllocAlignedBuffer(size_t size) {
    constexpr size_t kPage = 4096;
    if (size == 0 || size > SIZE_MAX - kPage) return nullptr;
    uint8_t* pBlock = static_cast<uint8_t*>(std::malloc(size + kPage));
    if (!pBlock) return nullptr;
    std::memset(pBlock, 0, size + kPage);
    // The first page boundary strictly after the start, so that the distance
    // word always fits before the buffer.
    uintptr_t addr = reinterpret_cast<uintptr_t>(pBlock);
    // Example: a block at 0x1008 gives (0x2008 & ~0xFFF) = 0x2000, a distance of 0xFF8. A block
    // already at 0x1000 gives 0x2000, a distance of 4096, and the buffer still ends exactly at the
    // block's end.
    uintptr_t aligned = (addr + kPage) & ~static_cast<uintptr_t>(kPage - 1);
    uint8_t* pBuffer = reinterpret_cast<uint8_t*>(aligned);
    uint32_t dwDistance = static_cast<uint32_t>(aligned - addr);
    std::memcpy(pBuffer - sizeof(uint32_t), &dwDistance, sizeof(uint32_t));
    return pBuffer;
}

// The pointer must come from AllocAlignedBuffer. The stored distance leads back to the pointer
// malloc returned. A null pointer is ignored.
void FreeAlignedBuffer(uint8_t* pBuffer) {
    if (!pBuffer) return;
    uint32_t dwDistance;
    std::memcpy(&dwDistance, pBuffer - sizeof(uint32_t), sizeof(uint32_t));
    std::free(pBuffer - dwDistance);
}
