// Saturating volume scaling.
#include "encode/AudioVolume.h"

#include <algorithm>
#include <cstdint>

namespace qbconv {

// Compares the packed form of the format, so each planar variant (S16P, FLTP and so on) is
// accepted like its packed one.
bool VolumeSupported(AVSampleFormat fmt) {
    switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        return true;
    default:
        return false;
    }
}

namespace {

// Rounds to nearest with +128 before the shift and clamps to [lo, hi]; the product is taken in 64
// bits. With vol 512, a sample of 1000 becomes (512000 + 128) >> 8 = 2000, while 20000 would give
// 40000 and clamps to 32767 for S16.
template <typename T>
void ScaleInt(T* p, int64_t n, int64_t vol, int64_t lo, int64_t hi) {
    for (int64_t i = 0; i < n; i++)
        p[i] = static_cast<T>(std::clamp((p[i] * vol + 128) >> 8, lo, hi));
}

}  // namespace

void ApplyVolume(AVFrame* frame, int vol) {
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    // Planar frames give one plane per channel of nb_samples values; packed frames give one plane
    // holding every channel interleaved. For 1024 stereo samples that is two planes of 1024, or
    // one plane of 2048.
    const int64_t n = static_cast<int64_t>(frame->nb_samples) * (planar ? 1 : channels);
    for (int pl = 0; pl < planes; pl++) {
        uint8_t* data = frame->extended_data[pl];
        switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit samples centre on 128, so the offset is removed before scaling and
            // added back after. A sample of 200 at vol 128 gives ((72 * 128 + 128) >> 8) + 128 =
            // 164.
            for (int64_t i = 0; i < n; i++)
                data[i] = static_cast<uint8_t>(std::clamp<int64_t>(
                    (((data[i] - 128) * static_cast<int64_t>(vol) + 128) >> 8) + 128, 0, 255));
            break;
        case AV_SAMPLE_FMT_S16:
            ScaleInt(reinterpret_cast<int16_t*>(data), n, vol, INT16_MIN, INT16_MAX);
            break;
        case AV_SAMPLE_FMT_S32:
            ScaleInt(reinterpret_cast<int32_t*>(data), n, vol, INT32_MIN, INT32_MAX);
            break;
        case AV_SAMPLE_FMT_FLT: {
            auto* p = reinterpret_cast<float*>(data);
            // Floating-point samples are scaled without clamping.
            for (int64_t i = 0; i < n; i++) p[i] = p[i] * static_cast<float>(vol) / 256.0f;
            break;
        }
        case AV_SAMPLE_FMT_DBL: {
            auto* p = reinterpret_cast<double*>(data);
            for (int64_t i = 0; i < n; i++) p[i] = p[i] * vol / 256.0;
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace qbconv
