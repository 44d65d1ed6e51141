// Oracle decoding of fixtures with a bare libav loop.
#include "Fixtures.h"

#include <memory>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace fixtures {

namespace {

[[noreturn]] void Fail(const std::string& what, int err = 0)
{
    std::string msg = "fixtures: " + what;
    if (err < 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
        av_strerror(err, buf, sizeof buf);
        msg += ": ";
        msg += buf;
    }
    throw std::runtime_error(msg);
}

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;

// Opens the file and the decoder of its best stream of `type`.
void OpenBest(const std::string& path, AVMediaType type, Input& input, Codec& codec, int& index)
{
    AVFormatContext* ic = nullptr;
    int err = avformat_open_input(&ic, path.c_str(), nullptr, nullptr);
    if (err < 0) Fail("cannot open " + path, err);
    input.reset(ic);
    err = avformat_find_stream_info(ic, nullptr);
    if (err < 0) Fail("no stream information in " + path, err);
    const AVCodec* dec = nullptr;
    index = av_find_best_stream(ic, type, -1, -1, &dec, 0);
    if (index < 0 || !dec)
        Fail(std::string("no ") + av_get_media_type_string(type) + " stream in " + path, index);
    codec.reset(avcodec_alloc_context3(dec));
    if (!codec) Fail("out of memory");
    AVStream* st = ic->streams[index];
    err = avcodec_parameters_to_context(codec.get(), st->codecpar);
    if (err < 0) Fail("bad codec parameters", err);
    codec->pkt_timebase = st->time_base;
    err = avcodec_open2(codec.get(), dec, nullptr);
    if (err < 0) Fail(std::string("cannot open decoder ") + dec->name, err);
}

// Feeds every packet of stream `index` (then the end) and calls got(frame) per frame.
template <typename F>
void DecodeAll(AVFormatContext* ic, AVCodecContext* codec, int index, F got)
{
    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!pkt || !frame) Fail("out of memory");
    auto receive = [&] {
        for (;;) {
            int err = avcodec_receive_frame(codec, frame.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            if (err < 0) Fail("decoding failed", err);
            got(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(ic, pkt.get()) >= 0) {
        if (pkt->stream_index == index) {
            int err = avcodec_send_packet(codec, pkt.get());
            if (err < 0 && err != AVERROR_INVALIDDATA) Fail("decoder refused a packet", err);
            receive();
        }
        av_packet_unref(pkt.get());
    }
    avcodec_send_packet(codec, nullptr);
    receive();
}

}  // namespace

std::vector<DecodedVideoFrame> DecodeVideo(const std::string& path)
{
    Input input;
    Codec codec;
    int index = -1;
    OpenBest(path, AVMEDIA_TYPE_VIDEO, input, codec, index);
    const AVRational tb = input->streams[index]->time_base;
    std::vector<DecodedVideoFrame> out;
    DecodeAll(input.get(), codec.get(), index, [&](AVFrame* f) {
        DecodedVideoFrame d;
        d.pts = f->best_effort_timestamp;
        d.time = d.pts == AV_NOPTS_VALUE ? -1.0 : d.pts * av_q2d(tb);
        d.key = f->key_frame != 0;
        d.index = ReadFrameIndex(f);
        out.push_back(d);
    });
    return out;
}

DecodedAudio DecodeAudio(const std::string& path)
{
    Input input;
    Codec codec;
    int index = -1;
    OpenBest(path, AVMEDIA_TYPE_AUDIO, input, codec, index);
    const AVRational tb = input->streams[index]->time_base;
    DecodedAudio out;
    std::unique_ptr<SwrContext, SwrFree> swr;
    bool first = true;
    DecodeAll(input.get(), codec.get(), index, [&](AVFrame* f) {
        if (first) {
            first = false;
            out.sampleRate = f->sample_rate;
            out.channels = f->ch_layout.nb_channels;
            out.firstTime = f->best_effort_timestamp == AV_NOPTS_VALUE ? 0.0
                                                                        : f->best_effort_timestamp * av_q2d(tb);
            SwrContext* s = nullptr;
            int err = swr_alloc_set_opts2(&s, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate,
                                          &f->ch_layout, AVSampleFormat(f->format), f->sample_rate, 0,
                                          nullptr);
            if (err < 0 || !s) Fail("cannot set up the sample converter", err);
            swr.reset(s);
            err = swr_init(s);
            if (err < 0) Fail("cannot set up the sample converter", err);
        }
        if (f->ch_layout.nb_channels != out.channels || f->sample_rate != out.sampleRate)
            Fail("the audio format changes inside " + path);
        const size_t at = out.samples.size();
        out.samples.resize(at + size_t(f->nb_samples) * out.channels);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.samples.data() + at);
        int n = swr_convert(swr.get(), &dst, f->nb_samples, const_cast<const uint8_t**>(f->extended_data),
                            f->nb_samples);
        if (n < 0) Fail("sample conversion failed", n);
        out.samples.resize(at + size_t(n) * out.channels);
    });
    return out;
}

}  // namespace fixtures
