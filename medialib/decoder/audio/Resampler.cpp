// Setting up the audio blocker's resampler.
#include "decoder/audio/Resampler.h"

#include "ResamplerSetup.h"

namespace filedecoder {

void Resampler::Free() {
    m_swr.reset();
    av_channel_layout_uninit(&m_inLayout);
}

// With no context, nothing matches. A frame with unspecified channel order matches on channel
// count alone; otherwise the layouts must compare equal.
bool Resampler::Matches(const AVFrame* f, int iRate) const {
    return m_swr && m_iInFormat == f->format && m_iInRate == iRate &&
           m_inLayout.nb_channels == f->ch_layout.nb_channels &&
           (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_compare(&m_inLayout, &f->ch_layout) == 0);
}

int Resampler::Configure(const AVChannelLayout* pInLayout, int iInFormat, int iInRate,
                         const SAudioFormat& outFormat) {
    // Freeing first means a failure leaves the resampler not Ready, rather than still holding the
    // previous setup.
    Free();
    if (!pInLayout || pInLayout->nb_channels <= 0 || iInRate <= 0) return -1;
    AVChannelLayout in{};
    // Unordered input falls back to the default layout for its channel count. The output layout is
    // always the default for the output channel count.
    if (pInLayout->order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&in, pInLayout) < 0)
        av_channel_layout_default(&in, pInLayout->nb_channels);
    AVChannelLayout out{};
    av_channel_layout_default(&out, outFormat.nChannels);
    qbav::SwrPtr owned = SetUpResampler(
        out, static_cast<AVSampleFormat>(SampleFormatToAV(outFormat.enumSampleFormat)),
        outFormat.nSamplesPerSec, in, static_cast<AVSampleFormat>(SampleFormatToAV(iInFormat)),
        iInRate);
    av_channel_layout_uninit(&out);
    if (!owned) {
        av_channel_layout_uninit(&in);
        return -1;
    }
    m_swr = std::move(owned);
    // Ownership of the copied layout moves into m_inLayout, and the next Free releases it.
    m_inLayout = in;
    m_iInFormat = iInFormat;
    m_iInRate = iInRate;
    return 0;
}

}  // namespace filedecoder
