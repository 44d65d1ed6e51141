// Reference counting of pooled objects.
#include "MediaBuffer.h"
#include "BufferPool.h"
#include "buffermgr/XAssert.h"

int64_t CXRefObject::AddRef() { return m_lRef.fetch_add(1) + 1; }

int64_t CXRefObject::Release() {
    X_ASSERT(m_lRef.load() > 0, "m_lRef > 0");
    // Read the manager before the decrement: once the count has dropped,
    // another holder may hand the object back or delete it.
    CXRefPoolManager* pManager = m_pManager.load();
    int64_t lRef = m_lRef.fetch_sub(1) - 1;
    if (lRef == 0) {
        X_ASSERT(m_pManager.load() == nullptr, "m_pManager == NULL");
        delete this;
    } else if (lRef == 1 && pManager) {
        // Only the pool's own reference is left.
        pManager->ReturnItem(this);
    }
    return lRef;
}

int64_t CXRefObject::SetRef(int64_t lRef) { return m_lRef.exchange(lRef); }

// A sequentially consistent load: ordered with every other count change.
int64_t CXRefObject::GetRef() { return m_lRef.load(std::memory_order_seq_cst); }

int64_t CXRefObject::SetTag(int iTag) {
    m_llTag = iTag;
    return iTag;
}

int64_t CXRefObject::GetTag() { return m_llTag; }
