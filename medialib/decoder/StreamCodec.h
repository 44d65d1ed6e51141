// Opening a stream's decoder for the file decoder's parts, under the
// library's codec lock.
#pragma once

#include "LibavOwners.h"

namespace filedecoder {

// Opens the decoder of stream iStream of pFormat under the codec lock; null
// when the stream has no decoder or it does not open.
qbav::LockedCodecContextPtr OpenStreamCodec(AVFormatContext* pFormat, int iStream);

}  // namespace filedecoder
