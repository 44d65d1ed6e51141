// Choosing the device's channel layout.
#include "player/ChannelLayout.h"

namespace qbplay {

// out is emptied first, so its channel count stays 0 unless envChannels has a default layout.
void WantedChannelLayout(const AVChannelLayout& stream, int envChannels, AVChannelLayout* out) {
    av_channel_layout_uninit(out);
    if (envChannels > 0) av_channel_layout_default(out, envChannels);
    if (out->nb_channels == 0) {
        if (stream.order != AV_CHANNEL_ORDER_UNSPEC && stream.nb_channels > 0)
            av_channel_layout_copy(out, &stream);
        else
            av_channel_layout_default(out, stream.nb_channels);
    }
    // Drops the stereo-downmix bits from a layout that has other channels too.
    if (out->order == AV_CHANNEL_ORDER_NATIVE && (out->u.mask & AV_CH_LAYOUT_STEREO_DOWNMIX) &&
        out->u.mask != AV_CH_LAYOUT_STEREO_DOWNMIX) {
        const uint64_t mask = out->u.mask & ~AV_CH_LAYOUT_STEREO_DOWNMIX;
        av_channel_layout_uninit(out);
        av_channel_layout_from_mask(out, mask);
    }
    // Steps down one channel at a time: 8 becomes 7 and then 6, 5 becomes 4, and 3 becomes 2.
    while (out->nb_channels == 3 || out->nb_channels == 5 || out->nb_channels > 6) {
        const int n = out->nb_channels - 1;
        av_channel_layout_uninit(out);
        av_channel_layout_default(out, n);
    }
}

}  // namespace qbplay
