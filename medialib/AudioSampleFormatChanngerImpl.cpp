// The audio sample-format converter: one mono stream from one sample format
// into another.
#include "AudioSampleFormatChanngerImpl.h"

#include "MediaFormat.h"
#include "MediaLibrary.h"
#include "ResamplerSetup.h"

namespace {
constexpr int kRate = 44100;
}

CAudioSampleFormatChanngerImpl::CAudioSampleFormatChanngerImpl(int iInFormat, int iOutFormat,
                                                               bool* pbError) {
    // A format FFmpeg has no number for cannot be converted (libswresample
    // would take "none" as the other side's format).
    const int out = SampleFormatToAV(iOutFormat), in = SampleFormatToAV(iInFormat);
    if (out >= 0 && in >= 0) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        m_swr = SetUpResampler(mono, static_cast<AVSampleFormat>(out), kRate, mono,
                               static_cast<AVSampleFormat>(in), kRate);
    }
    if (pbError) *pbError = !m_swr;
}

CAudioSampleFormatChanngerImpl::~CAudioSampleFormatChanngerImpl() = default;

int CAudioSampleFormatChanngerImpl::Convert(const void* pIn, void* pOut, int nSamples) {
    if (!m_swr) return AVERROR(EINVAL);
    if (!pIn || !pOut || nSamples < 0) return AVERROR(EINVAL);
    const uint8_t* in[1] = {static_cast<const uint8_t*>(pIn)};
    uint8_t* out[1] = {static_cast<uint8_t*>(pOut)};
    return swr_convert(m_swr.get(), out, nSamples, in, nSamples);
}

CAudioSampleFormatChannger* CreateAudioSampleFormatChannger(int iInFormat, int iOutFormat) {
    if (!g_bMediaLibraryInitialized.load()) return nullptr;
    bool bError = false;
    auto* p = new CAudioSampleFormatChanngerImpl(iInFormat, iOutFormat, &bError);
    if (bError) {
        delete p;
        return nullptr;
    }
    return p;
}
