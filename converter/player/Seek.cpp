// Seek requests of the simple player: by keys (time or bytes), by the mouse
// (a fraction of the file), and the request itself, which the read thread
// carries out.
#include <cmath>
#include <cstdio>

#include "player/VideoState.h"

namespace qbplay {

void VideoState::streamSeek(int64_t pos, int64_t rel, bool byBytes) {
    // While an earlier request has not been taken by the read thread, later requests are ignored.
    if (seekReq) return;
    seekPos = pos;
    seekRel = rel;
    // Only the byte flag is changed; other bits of seekFlags are kept.
    seekFlags = byBytes ? (seekFlags | AVSEEK_FLAG_BYTE) : (seekFlags & ~AVSEEK_FLAG_BYTE);
    seekReq = true;
}

void VideoState::seekByKey(double incr) {
    AVFormatContext* fmt = ic.get();
    if (!fmt || !inputOpen) return;
    if (seekByBytes == 1) {
        // The byte position to seek from is the last known position of video, then of audio, then
        // the I/O position, else 0.
        int64_t pos = -1;
        if (videoStream >= 0 && videoCurrentPos >= 0)
            pos = videoCurrentPos;
        else if (audioStream >= 0 && audioCurrentPos >= 0)
            pos = audioCurrentPos;
        else if (fmt->pb)
            pos = avio_tell(fmt->pb);
        else
            pos = 0;
        // Seconds become bytes via bit rate / 8, or 180000 bytes per second without a bit rate.
        // For example, 10 s at 1600000 bit/s gives 2000000 bytes.
        if (fmt->bit_rate)
            incr *= fmt->bit_rate / 8.0;
        else
            incr *= 180000.0;
        pos += static_cast<int64_t>(incr);
        streamSeek(pos, static_cast<int64_t>(incr), true);
    } else {
        // Time seeking: target is the master clock plus incr, in AV_TIME_BASE units.
        const double pos = masterClock() + incr;
        streamSeek(static_cast<int64_t>(pos * AV_TIME_BASE),
                   static_cast<int64_t>(incr * AV_TIME_BASE), false);
    }
}

void VideoState::seekByMouse(double x) {
    AVFormatContext* fmt = ic.get();
    if (!fmt || !inputOpen || width <= 0) return;
    if (seekByBytes == 1 || fmt->duration <= 0) {
        const int64_t size = fmt->pb ? avio_size(fmt->pb) : -1;
        // x / width is the fraction of the file size; x 320 of width 640 in a 100 MB file seeks to
        // 50 MB.
        if (size > 0) streamSeek(static_cast<int64_t>(size * x / width), 0, true);
        return;
    }
    const double frac = x / width;
    // duration is in AV_TIME_BASE (microsecond) units, cut to whole seconds for the message.
    const int tns = static_cast<int>(fmt->duration / 1000000LL);
    const int thh = tns / 3600, tmm = (tns % 3600) / 60, tss = tns % 60;
    const int ns = static_cast<int>(frac * tns);
    const int hh = ns / 3600, mm = (ns % 3600) / 60, ss = ns % 60;
    fprintf(stderr, "Seek to %2.0f%% (%2d:%02d:%02d) of total duration (%2d:%02d:%02d)       \n",
            frac * 100, hh, mm, ss, thh, tmm, tss);
    int64_t ts = static_cast<int64_t>(frac * fmt->duration);
    // The fraction is of the duration, so the stream start time is added.
    if (fmt->start_time != AV_NOPTS_VALUE) ts += fmt->start_time;
    streamSeek(ts, 0, false);
}

}  // namespace qbplay
