// The library's one libswresample set-up, used by the audio sample-format
// converter and by the file decoder's audio blocker.
#pragma once

#include "LibavOwners.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

// A context converting from the input layout, libav sample format and rate
// into the output ones, initialised; null, with FFmpeg fatal-level messages
// for a layout or initialisation that fails, when it cannot be set up.
qbav::SwrPtr SetUpResampler(const AVChannelLayout& out, AVSampleFormat outFormat, int iOutRate,
                            const AVChannelLayout& in, AVSampleFormat inFormat, int iInRate);
