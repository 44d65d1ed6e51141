// Video statistics file.
#include "encode/VideoStats.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/QualityStats.h"
#include "records/ConverterState.h"

namespace qbconv {

int WriteVideoStatistics(ConverterState& conv, const OutputStreamEntry& ost, int64_t frameSize) {
    // The statistics file is opened lazily on the first call and stays open in the converter state
    // for later calls.
    if (!conv.stats_file) {
        FILE* f = std::fopen(conv.stats_file_name.c_str(), "w");
        if (!f) {
            std::perror("fopen");
            return conv.Fail(kStepTranscode, AVERROR(errno), "vstats",
                             "Cannot open " + conv.stats_file_name + ": " + std::strerror(errno));
        }
        conv.stats_file.reset(f);
    }
    const AVCodecContext* enc = ost.encoder_context.get();
    // Returns before writing for non-video encoders, although the file has already been opened by
    // that point.
    if (enc->codec_type != AVMEDIA_TYPE_VIDEO) return 0;
    FILE* f = conv.stats_file.get();
    std::fprintf(f, "frame= %5d q= %2.1f ", static_cast<int>(ost.packets_written),
                 ost.coded_frame.quality / static_cast<double>(FF_QP2LAMBDA));
    if ((enc->flags & AV_CODEC_FLAG_PSNR) && ost.coded_frame.error_count > 0) {
        // The first error value is normalized by width × height × 255² to give the mean squared
        // error per pixel of the first plane before it is turned into dB.
        const double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
        std::fprintf(f, "PSNR= %6.2f ",
                     PsnrDb(static_cast<double>(ost.coded_frame.error[0]) / scale));
    }
    std::fprintf(f, "f_size= %6d ", static_cast<int>(frameSize));
    // The elapsed output time is floored at 0.01 s, so the average bitrate below never divides by
    // zero at the first frame.
    const double ti1 =
        std::max(0.01, static_cast<double>(ost.next_output_tick) * av_q2d(enc->time_base));
    // Treats the packet as lasting one encoder tick. For example, 1000 bytes at time base 1/25
    // gives 8000 × 25 / 1000 = 200 kbit/s.
    const double bitrate = frameSize * 8 / av_q2d(enc->time_base) / 1000.0;
    // The running average is all video bytes so far divided by the elapsed output time.
    const double avg = static_cast<double>(conv.video_bytes) * 8 / ti1 / 1000.0;
    std::fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(conv.video_bytes) / 1024, ti1, bitrate, avg);
    std::fprintf(f, "type= %c\n", ost.coded_frame.picture_type);
    return 0;
}

}  // namespace qbconv
