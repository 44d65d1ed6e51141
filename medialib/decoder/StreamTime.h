// Time helpers shared by the decoder's parts: stream time stamps in seconds
// and the tolerance under which two times count as equal.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace filedecoder {

// Times closer than this count as equal.
constexpr double kTimeEpsilon = 1e-6;

inline double StreamSeconds(int64_t ts, const AVStream* st) {
    if (!st || st->time_base.den == 0) return 0;
    return static_cast<double>(ts) * st->time_base.num / st->time_base.den;
}

inline bool ValidRational(AVRational r) { return r.num > 0 && r.den > 0; }

}  // namespace filedecoder
