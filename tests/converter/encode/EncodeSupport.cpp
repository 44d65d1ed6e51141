// Encoding-suite helpers.
#include "EncodeSupport.h"

#include <cstdio>

#include "ConverterTestSupport.h"
#include "Fixtures.h"
#include "MediaLibrary.h"
#include "core/ConverterImpl.h"

namespace enctest {

Run Convert(const std::vector<std::string>& words) {
    InitMediaLibrary();
    qbconv::CConverterImpl c;
    convtest::Args args(words);
    c.ConvertFiles(args.argc(), args.argv(), nullptr, 0);
    Run r;
    c.GetLastResult(&r.result);
    r.duplicated = c.State().frames_duplicated;
    r.dropped = c.State().frames_dropped;
    return r;
}

const StreamProbe* Probe::Of(AVMediaType type) const {
    for (const StreamProbe& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

Probe ProbeFile(const std::string& path) {
    Probe p;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return p;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        return p;
    }
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        StreamProbe s;
        s.type = par->codec_type;
        s.codec = par->codec_id;
        s.width = par->width;
        s.height = par->height;
        s.sampleRate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        s.pixFmt = static_cast<AVPixelFormat>(par->format);
        s.sar = par->sample_aspect_ratio;
        s.timeBase = ic->streams[i]->time_base;
        p.streams.push_back(s);
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        StreamProbe& s = p.streams[pkt->stream_index];
        s.packets++;
        s.pts.push_back(pkt->pts);
        s.dts.push_back(pkt->dts);
        if (pkt->pts != AV_NOPTS_VALUE)
            s.duration = std::max(s.duration, (pkt->pts + pkt->duration) * av_q2d(s.timeBase));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    p.duration = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration / 1e6;
    avformat_close_input(&ic);
    p.ok = true;
    return p;
}

std::string OutPath(const std::string& name) {
    const std::string path = fixtures::TempDir() + "/" + name;
    std::remove(path.c_str());
    return path;
}

}  // namespace enctest
