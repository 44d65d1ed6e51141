// A media buffer's description, copied out under its lock.
#pragma once

#include "MediaBuffer.h"

template <typename TDerived, typename TFormat, typename TDescription>
TDescription CopyDescription(CMediaBuffer<TDerived, TFormat, TDescription>* pBuffer) {
    TDescription desc;
    pBuffer->LockDescription(&desc);
    pBuffer->UnlockDescription();
    return desc;
}
