// Small helpers for pooled media buffers.
#pragma once

#include "MediaBuffer.h"

// A media buffer's description, copied out under its lock.
template <typename TDerived, typename TFormat, typename TDescription>
TDescription CopyDescription(CMediaBuffer<TDerived, TFormat, TDescription>* pBuffer) {
    TDescription desc;
    pBuffer->LockDescription(&desc);
    pBuffer->UnlockDescription();
    return desc;
}

// Ends the holder's read and drops its reference.
inline void GiveBack(CAVContent* pContent) {
    pContent->SignalReadCompletion();
    pContent->Release();
}
