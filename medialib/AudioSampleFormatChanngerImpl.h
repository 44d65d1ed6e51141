#pragma once

#include "AudioSampleFormatChannger.h"

struct SwrContext;

class CAudioSampleFormatChanngerImpl : public CAudioSampleFormatChannger {
public:
    // bError is set when the conversion cannot be set up.
    CAudioSampleFormatChanngerImpl(int iInFormat, int iOutFormat, bool* pbError);
    ~CAudioSampleFormatChanngerImpl() override;

    int Convert(const void* pIn, void* pOut, int nSamples) override;

private:
    SwrContext* m_pSwr = nullptr;
};
