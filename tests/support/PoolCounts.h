// What a buffer pool of the media library holds, for the suites and benches
// that link it (header only: the fixture library itself does not).
#pragma once

#include <cstddef>
#include <cstdint>

#include "BufferPool.h"

namespace pooltest {

inline uint64_t FreeCount(CXBasePool& pool) {
    uint64_t n = 0;
    pool.GetFreeCount(&n);
    return n;
}

inline uint64_t TotalCount(CXBasePool& pool) {
    uint64_t n = 0;
    pool.GetTotalCount(&n);
    return n;
}

// Bytes of one TItem buffer of the pool, 0 when none can be taken without
// waiting; the buffer goes back unused.
template <typename TItem, typename TPool>
size_t BufferBytes(TPool& pool) {
    TItem* p = nullptr;
    if (pool.GetItem(&p, false) != 0 || !p) return 0;
    size_t n = p->GetBufferSize();
    p->SignalWriteCompletion();
    p->SignalReadCompletion();
    p->Release();
    return n;
}

}  // namespace pooltest
