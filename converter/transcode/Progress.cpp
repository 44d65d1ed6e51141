// Progress reports and the closing statistics of a run.
#include "transcode/Progress.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "codec/QualityStats.h"
#include "records/ConverterState.h"

namespace qbconv {

// Each piece is appended with snprintf to a 1024-byte buffer, and n grows by the length the piece
// would have had. Once n reaches the buffer size, later pieces are skipped, and the result is cut
// to at most 1023 bytes.
std::string FormatProgressLine(const ProgressLineFields& f) {
    char buf[1024];
    int n = 0;
    auto put = [&](const char* fmt, auto... args) {
        if (n < static_cast<int>(sizeof(buf)))
            n += std::snprintf(buf + n, sizeof(buf) - n, fmt, args...);
    };
    if (f.haveVideo) {
        // Frames per second are rounded to the nearest whole number and stay 0 until more than a
        // second has passed. For example, 101 frames after 2.0 s give 50.5 + 0.5, which truncates
        // to 51.
        const int fps = f.seconds > 1.0f
                            ? static_cast<int>(static_cast<float>(f.frames) / f.seconds + 0.5f)
                            : 0;
        put("frame=%5d fps=%3d q=%3.1f ", static_cast<int>(f.frames), fps,
            static_cast<double>(f.q));
        if (f.last) put("L");
        put("%s", f.qpDigits.c_str());
        if (f.psnr) put("%s", FormatPsnrFields(f.psnrError, f.psnrScale).c_str());
    }
    for (float q : f.laterQ) put("q=%2.1f ", static_cast<double>(q));
    const int64_t t = f.outputTime;
    const double kb = static_cast<double>(f.totalSize) / 1024.0;
    put("size=%8.0fkB time=", kb);
    // The µs time splits into hours, minutes, seconds and hundredths, so 3,723,450,000 µs prints
    // as 01:02:03.45.
    put("%02d:%02d:%02d.%02d ", static_cast<int>(t / 3600000000LL),
        static_cast<int>(t / 60000000LL % 60), static_cast<int>(t / 1000000LL % 60),
        static_cast<int>(t / 10000LL % 100));
    // Bytes x 8 over milliseconds gives kbit/s: 1,000,000 bytes at t = 4,000,000 µs give 8,000,000
    // / 4000 = 2000. A zero time gives 0 instead of a division.
    const double bitrate =
        t ? static_cast<double>(f.totalSize) * 8.0 / (static_cast<double>(t) / 1000.0) : 0.0;
    put("bitrate=%6.1fkbits/s", bitrate);
    if (f.duplicated || f.dropped) put(" dup=%d drop=%d", f.duplicated, f.dropped);
    return std::string(buf, std::min<size_t>(n, sizeof(buf) - 1));
}

int64_t OutputTime(const TranscodeLists& lists) {
    // The minimum is kept in AV_TIME_BASE_Q. A stream that has written nothing counts as 0, which
    // holds the result at 0, and a negative minimum is raised to 0.
    int64_t t = INT64_MAX;
    for (const auto& ost : lists.output_streams) {
        const int64_t end = ost->mux_time == AV_NOPTS_VALUE ? 0 : ost->mux_time;
        t = std::min(t, av_rescale_q(end, ost->stream->time_base, AV_TIME_BASE_Q));
    }
    return t == INT64_MAX ? 0 : std::max<int64_t>(t, 0);
}

void ProgressReport::Update(ConverterState& conv, const TranscodeLists& lists, bool last,
                            int64_t timerStart, int64_t now) {
    if (!conv.options.print_stats && !last) return;
    if (!last) {
        // The first throttled call only starts the clock, so the first regular line comes at least
        // 500000 µs later. The last report skips the throttle.
        if (m_lastReport == -1) {
            m_lastReport = now;
            return;
        }
        if (now - m_lastReport < 500000) return;
        m_lastReport = now;
    }
    int64_t total = 0;
    if (!lists.output_files.empty() && lists.output_files[0]->ctx->pb) {
        AVIOContext* pb = lists.output_files[0]->ctx->pb;
        // This is the size of the first output's I/O context. When the size is unknown it falls
        // back to the write position, and to 0 when both fail.
        total = avio_size(pb);
        if (total < 0) total = avio_tell(pb);
        if (total < 0) total = 0;
    }
    ProgressLineFields f;
    for (const auto& ost : lists.output_streams) {
        if (ost->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const bool coded = !ost->copy_packets && ost->coded_frame.present;
        // Quality is held in lambda units, and dividing by FF_QP2LAMBDA gives the quantiser.
        // Copied streams and streams without a coded frame show -1.
        const float q = coded ? static_cast<float>(ost->coded_frame.quality) / FF_QP2LAMBDA : -1.0f;
        // Only the first video stream fills in frames, histogram and PSNR.
        if (f.haveVideo) {
            f.laterQ.push_back(q);
            continue;
        }
        f.haveVideo = true;
        f.frames = ost->packets_written;
        f.q = q;
        if (conv.options.qp_hist) {
            // Each report counts once, in the bin of the rounded q, and -1 is not counted. Only
            // bins 0..31 print, each as the hex of the rounded log2(count + 1): 15 counts print 4.
            const long bin = std::lrint(q);
            if (bin >= 0 && bin < static_cast<long>(m_qpHistogram.size())) m_qpHistogram[bin]++;
            for (size_t j = 0; j < 32; j++) {
                char digit[8];
                std::snprintf(digit, sizeof(digit), "%X",
                              static_cast<int>(std::lrint(std::log2(m_qpHistogram[j] + 1.0))));
                f.qpDigits += digit;
            }
        }
        const AVCodecContext* enc = ost->encoder_context.get();
        if (coded && enc && (enc->flags & AV_CODEC_FLAG_PSNR) &&
            ost->coded_frame.error_count >= 3) {
            f.psnr = true;
            const double pixels = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
            // Chroma planes are a quarter of the picture in 4:2:0, half in 4:2:2.
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(enc->pix_fmt);
            // 4:2:0 gives 1 + 1 = 2 (a quarter) and 4:2:2 gives 1 + 0 = 1 (a half). Without a
            // descriptor, 2 is assumed.
            const int chromaShift = desc ? desc->log2_chroma_w + desc->log2_chroma_h : 2;
            for (int j = 0; j < 3; j++) {
                // The last report takes the encoder's accumulated error, with the scale multiplied
                // by the packets written, which gives a whole-run figure. Other reports use the
                // latest coded frame over one picture.
                f.psnrError[j] =
                    static_cast<double>(last ? enc->error[j] : ost->coded_frame.error[j]);
                f.psnrScale[j] = last ? pixels * static_cast<double>(ost->packets_written) : pixels;
                if (j > 0) f.psnrScale[j] /= 1 << chromaShift;
            }
        }
    }
    f.seconds = static_cast<float>(now - timerStart) / 1000000.0f;
    f.last = last;
    f.totalSize = total;
    f.outputTime = OutputTime(lists);
    f.duplicated = conv.frames_duplicated;
    f.dropped = conv.frames_dropped;
    m_line = FormatProgressLine(f);
    if (line_sink) line_sink(m_line);
    // The division happens before the conversion, so current_time holds whole seconds.
    conv.current_time = static_cast<double>(f.outputTime / 1000000);

    if (last) {
        const int64_t sum = conv.video_bytes + conv.audio_bytes + conv.header_bytes;
        av_log(nullptr, AV_LOG_INFO, "\n");
        // Overhead is the first output's bytes beyond the payload sum, as a percentage of that
        // sum: 1,050,000 bytes against 1,000,000 print 5%.
        av_log(nullptr, AV_LOG_INFO,
               "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\n",
               conv.video_bytes / 1024.0, conv.audio_bytes / 1024.0, conv.header_bytes / 1024.0,
               100.0 * static_cast<double>(total - sum) / static_cast<double>(sum));
        if (!sum)
            av_log(nullptr, AV_LOG_WARNING,
                   "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters "
                   "if used)\n");
    }
}

}  // namespace qbconv
