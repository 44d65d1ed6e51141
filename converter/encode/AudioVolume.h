// The -vol change of decoded samples (256 = unchanged), saturating at each
// format's range; packed and planar formats alike.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace qbconv {

// False when the sample format cannot be scaled.
bool VolumeSupported(AVSampleFormat fmt);
// Scales every sample of `frame` (writable) by vol / 256.
void ApplyVolume(AVFrame* frame, int vol);

}  // namespace qbconv
