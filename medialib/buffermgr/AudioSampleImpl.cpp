// One block of audio samples.
#include <cstring>

#include "MediaBuffer.h"

// A null format becomes a zeroed SSamplesFormat. Its nSamples of 0 makes BufferSize return 0, so
// no memory is allocated.
CAudioSamples::CAudioSamples(const SSamplesFormat* pFormat, int* piResult)
    : CMediaBuffer(pFormat ? *pFormat : SSamplesFormat{}, piResult) {}

SSamplesDescription CAudioSamples::EmptyDescription(const SSamplesFormat& f) {
    return SSamplesDescription{f.sWaveFormatEx, f.nSamples, 0.0, nullptr};
}

// Bytes = channels × samples × bits / 8. For example, 2 channels × 1024 samples × 16 bits / 8 =
// 4096. A non-positive sample count gives 0.
size_t CAudioSamples::BufferSize(const SSamplesFormat& f) {
    if (f.nSamples <= 0) return 0;
    return static_cast<size_t>(f.sWaveFormatEx.nChannels) * static_cast<size_t>(f.nSamples) *
           f.sWaveFormatEx.wBitsPerSample / 8;
}

// Zeroes the whole buffer and sets the sample count to 0 under the description lock, so no reader
// sees the description half changed.
int CAudioSamples::ClearSamples() {
    CXAutoLock lock(m_csDesc);
    if (m_pBuffer) std::memset(m_pBuffer, 0, m_nBufferSize);
    m_sDesc.nSamples = 0;
    return 0;
}
