// Reading an encoded packet's quality statistics; PSNR in decibels.
#include "codec/QualityStats.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace qbconv {

// Reads the fixed little-endian header first. A missing block, or one under 5 bytes, returns the
// default record untouched.
CodedFrameStats ReadCodedFrameStats(const AVPacket* pkt) {
    CodedFrameStats s;
    size_t n = 0;
    const uint8_t* q = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &n);
    if (!q || n < 5) return s;
    s.present = 1;
    s.quality = static_cast<int32_t>(AV_RL32(q));
    s.picture_type = av_get_picture_type_char(static_cast<AVPictureType>(q[4]));
    // quality (4), picture type (1), error count (1), reserved (2), errors (8 each)
    if (n >= 6) {
        // The count byte is capped at 4 and at the number of whole 8-byte slots after the 8-byte
        // header. For example, n = 24 gives room 2, so a count byte of 3 reads only two errors; n
        // of 6 or 7 gives room 0.
        int count = q[5];
        if (count > 4) count = 4;
        const int room = n >= 8 ? static_cast<int>((n - 8) / 8) : 0;
        if (count > room) count = room;
        s.error_count = count;
        for (int i = 0; i < count; i++) s.error[i] = AV_RL64(q + 8 + 8 * i);
    }
    return s;
}

// For example, 0.01 gives 20 dB and 0 gives +inf.
double PsnrDb(double value) { return -10.0 * std::log10(value); }

// Each plane's figure uses its own error over its own scale. The "*" figure divides the summed
// errors by the summed scales, which weights planes by scale rather than averaging their dB
// values.
std::string FormatPsnrFields(const double error[3], const double scale[3]) {
    static const char kPlanes[3] = {'Y', 'U', 'V'};
    char buf[128];
    int n = std::snprintf(buf, sizeof(buf), "PSNR=");
    double errorSum = 0.0, scaleSum = 0.0;
    for (int i = 0; i < 3; i++) {
        n += std::snprintf(buf + n, sizeof(buf) - n, "%c:%2.2f ", kPlanes[i],
                           PsnrDb(error[i] / scale[i]));
        errorSum += error[i];
        scaleSum += scale[i];
    }
    std::snprintf(buf + n, sizeof(buf) - n, "*:%2.2f ", PsnrDb(errorSum / scaleSum));
    return buf;
}

}  // namespace qbconv
