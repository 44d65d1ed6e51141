#include "AudioSampleFormatChanngerImpl.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "MediaFormat.h"
#include "MediaLibrary.h"

namespace {
constexpr int kRate = 44100;
}

CAudioSampleFormatChanngerImpl::CAudioSampleFormatChanngerImpl(int iInFormat, int iOutFormat,
                                                               bool* pbError) {
    bool bError = false;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int ret = swr_alloc_set_opts2(
        &m_pSwr, &mono, static_cast<AVSampleFormat>(SampleFormatToAV(iOutFormat)), kRate, &mono,
        static_cast<AVSampleFormat>(SampleFormatToAV(iInFormat)), kRate, 0, nullptr);
    // A format FFmpeg has no number for cannot be converted (libswresample
    // would take "none" as the other side's format).
    if (ret < 0 || !m_pSwr || SampleFormatToAV(iOutFormat) < 0 || SampleFormatToAV(iInFormat) < 0) {
        swr_free(&m_pSwr);
        bError = true;
    } else {
        if (av_opt_set_chlayout(m_pSwr, "in_chlayout", &mono, 0) < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Unsupported number of input channels\n");
            bError = true;
        }
        if (av_opt_set_chlayout(m_pSwr, "out_chlayout", &mono, 0) < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Unsupported number of output channels\n");
            bError = true;
        }
        if (swr_init(m_pSwr) < 0) {
            av_log(nullptr, AV_LOG_FATAL, "swr_init() failed\n");
            swr_free(&m_pSwr);
            bError = true;
        }
    }
    if (pbError) *pbError = bError;
}

CAudioSampleFormatChanngerImpl::~CAudioSampleFormatChanngerImpl() { swr_free(&m_pSwr); }

int CAudioSampleFormatChanngerImpl::Convert(const void* pIn, void* pOut, int nSamples) {
    if (!m_pSwr) return AVERROR(EINVAL);
    if (!pIn || !pOut || nSamples < 0) return AVERROR(EINVAL);
    const uint8_t* in[1] = {static_cast<const uint8_t*>(pIn)};
    uint8_t* out[1] = {static_cast<uint8_t*>(pOut)};
    return swr_convert(m_pSwr, out, nSamples, in, nSamples);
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
