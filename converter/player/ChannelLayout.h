// The channel layout the simple player asks the audio device for.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace qbplay {

// From the environment's channel count (envChannels > 0) when it gives a
// layout, else the stream's layout when it matches its channel count, else
// the default layout of the count; without downmix channels; counts of 3, 5
// and above 6 lowered until the device takes them. Fills out.
void WantedChannelLayout(const AVChannelLayout& stream, int envChannels, AVChannelLayout* out);

}  // namespace qbplay
