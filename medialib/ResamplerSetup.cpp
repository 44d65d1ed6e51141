// Allocating, configuring and initialising a libswresample context.
#include "ResamplerSetup.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

qbav::SwrPtr SetUpResampler(const AVChannelLayout& out, AVSampleFormat outFormat, int iOutRate,
                            const AVChannelLayout& in, AVSampleFormat inFormat, int iInRate) {
    SwrContext* swr = nullptr;
    // This libswresample takes the layouts as non-const; it only reads them.
    const int ret =
        swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&out), outFormat, iOutRate,
                            const_cast<AVChannelLayout*>(&in), inFormat, iInRate, 0, nullptr);
    // Owned from here on, so each failing return below drops the context along with owned.
    qbav::SwrPtr owned(swr);
    // A negative result or a null context both mean allocation failed, and the caller gets null.
    if (ret < 0 || !owned) return nullptr;
    // The layouts are set again as options on the allocated context; a rejected layout ends the
    // set-up with null.
    if (av_opt_set_chlayout(swr, "in_chlayout", &in, 0) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Unsupported number of input channels\n");
        return nullptr;
    }
    if (av_opt_set_chlayout(swr, "out_chlayout", &out, 0) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Unsupported number of output channels\n");
        return nullptr;
    }
    // swr_init comes after every option is set, because it builds the conversion from the
    // configured values.
    if (swr_init(swr) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "swr_init() failed\n");
        return nullptr;
    }
    return owned;
}
