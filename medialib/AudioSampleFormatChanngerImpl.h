// The audio sample-format converter over libswresample.
#pragma once

#include "AudioSampleFormatChannger.h"

#include "LibavOwners.h"

class CAudioSampleFormatChanngerImpl : public CAudioSampleFormatChannger {
public:
    // bError is set when the conversion cannot be set up.
    CAudioSampleFormatChanngerImpl(int iInFormat, int iOutFormat, bool* pbError);
    ~CAudioSampleFormatChanngerImpl() override;

    int Convert(const void* pIn, void* pOut, int nSamples) override;

private:
    qbav::SwrPtr m_swr;
};
