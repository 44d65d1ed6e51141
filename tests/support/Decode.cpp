// Oracle decoding of fixtures with a bare libav loop.
#include "Fixtures.h"
#include "FixturesInternal.h"

#include <memory>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace fixtures {

// Opens the file, picks the best stream of the requested media type and opens a decoder for it.
// Each failing step goes to Fail with a message and, where one exists, the libav error code.
BareDecoder::BareDecoder(const std::string& path, AVMediaType type, int threads) {
    AVFormatContext* ic = nullptr;
    int err = avformat_open_input(&ic, path.c_str(), nullptr, nullptr);
    if (err < 0) Fail("cannot open " + path, err);
    // Ownership of the format context passes to m_input here, before any later step can fail.
    m_input.reset(ic);
    err = avformat_find_stream_info(ic, nullptr);
    if (err < 0) Fail("no stream information in " + path, err);
    const AVCodec* dec = nullptr;
    // av_find_best_stream returns a negative error code when no stream of this type exists, and it
    // fills dec with a matching decoder.
    m_index = av_find_best_stream(ic, type, -1, -1, &dec, 0);
    if (m_index < 0 || !dec)
        Fail(std::string("no ") + av_get_media_type_string(type) + " stream in " + path, m_index);
    m_codec.reset(avcodec_alloc_context3(dec));
    if (!m_codec) Fail("out of memory");
    AVStream* st = ic->streams[m_index];
    err = avcodec_parameters_to_context(m_codec.get(), st->codecpar);
    if (err < 0) Fail("bad codec parameters", err);
    // The decoder is given the stream's time base, so frame timestamps such as
    // best_effort_timestamp come out in Stream()->time_base. DecodeVideo and DecodeAudio rely on
    // this when they convert them to seconds.
    m_codec->pkt_timebase = st->time_base;
    m_codec->thread_count = threads;
    err = avcodec_open2(m_codec.get(), dec, nullptr);
    if (err < 0) Fail(std::string("cannot open decoder ") + dec->name, err);
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_packet || !m_frame) Fail("out of memory");
}

BareDecoder::~BareDecoder() = default;

// Reads packets in file order and sends only those of the chosen stream. Every frame the decoder
// yields goes to got, until got returns false or the input ends, and then the decoder is flushed.
void BareDecoder::Decode(const std::function<bool(AVFrame*)>& got) {
    AVCodecContext* codec = m_codec.get();
    AVPacket* pkt = m_packet.get();
    AVFrame* frame = m_frame.get();
    bool go = true;
    // Drains every frame the decoder has ready. EAGAIN means it needs more input, and EOF means it
    // is fully flushed after the null packet.
    auto receive = [&] {
        while (go) {
            int err = avcodec_receive_frame(codec, frame);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            if (err < 0) Fail("decoding failed", err);
            // A false result stops this drain loop and the outer read loop, and it also skips the
            // final flush.
            go = got(frame);
            // The frame is unreferenced right after the callback, so the callback must not keep
            // the AVFrame or its data past its own call.
            av_frame_unref(frame);
        }
    };
    while (go && av_read_frame(m_input.get(), pkt) >= 0) {
        if (pkt->stream_index == m_index) {
            int err = avcodec_send_packet(codec, pkt);
            // A packet rejected as invalid data is skipped and decoding goes on. Any other send
            // error is fatal.
            if (err < 0 && err != AVERROR_INVALIDDATA) Fail("decoder refused a packet", err);
            receive();
        }
        // Packets of every stream, including those not sent, are unreferenced so that pkt can be
        // reused by the next av_read_frame.
        av_packet_unref(pkt);
    }
    if (go) {
        // A null packet puts the decoder into draining mode, so frames it still holds back come
        // out in the receive that follows.
        avcodec_send_packet(codec, nullptr);
        receive();
    }
}

std::vector<DecodedVideoFrame> DecodeVideo(const std::string& path) {
    BareDecoder bare(path, AVMEDIA_TYPE_VIDEO);
    const AVRational tb = bare.Stream()->time_base;
    std::vector<DecodedVideoFrame> out;
    bare.Decode([&](AVFrame* f) {
        DecodedVideoFrame d;
        d.pts = f->best_effort_timestamp;
        // A missing timestamp becomes -1.0. For example, pts 3000 in a 1/12800 time base gives
        // 3000 / 12800 = 0.234375 s.
        d.time = d.pts == AV_NOPTS_VALUE ? -1.0 : d.pts * av_q2d(tb);
        d.key = f->key_frame != 0;
        d.index = ReadFrameIndex(f);
        out.push_back(d);
        return true;
    });
    return out;
}

// Converts every decoded frame to interleaved signed 16-bit samples, keeping the layout and rate
// of the first frame. The converter is created lazily, inside the first callback.
DecodedAudio DecodeAudio(const std::string& path) {
    BareDecoder bare(path, AVMEDIA_TYPE_AUDIO);
    const AVRational tb = bare.Stream()->time_base;
    DecodedAudio out;
    qbav::SwrPtr swr;
    bool first = true;
    bare.Decode([&](AVFrame* f) {
        if (first) {
            first = false;
            out.sampleRate = f->sample_rate;
            out.channels = f->ch_layout.nb_channels;
            // Unlike DecodeVideo, a missing first timestamp becomes 0.0 rather than -1.0.
            out.firstTime = f->best_effort_timestamp == AV_NOPTS_VALUE
                                ? 0.0
                                : f->best_effort_timestamp * av_q2d(tb);
            SwrContext* s = nullptr;
            // Input and output share the channel layout and rate, so only the sample format
            // changes, to packed S16.
            int err = swr_alloc_set_opts2(&s, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate,
                                          &f->ch_layout, AVSampleFormat(f->format), f->sample_rate,
                                          0, nullptr);
            if (err < 0 || !s) Fail("cannot set up the sample converter", err);
            swr.reset(s);
            err = swr_init(s);
            if (err < 0) Fail("cannot set up the sample converter", err);
        }
        // The converter and channel count are fixed by the first frame, so any later change of
        // format fails.
        if (f->ch_layout.nb_channels != out.channels || f->sample_rate != out.sampleRate)
            Fail("the audio format changes inside " + path);
        const size_t at = out.samples.size();
        // Grows the buffer by nb_samples times channels. For example, 1024 stereo samples add 2048
        // values.
        out.samples.resize(at + size_t(f->nb_samples) * out.channels);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.samples.data() + at);
        int n = swr_convert(swr.get(), &dst, f->nb_samples,
                            const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (n < 0) Fail("sample conversion failed", n);
        // Shrinks the buffer to the n samples per channel that swr_convert actually wrote.
        out.samples.resize(at + size_t(n) * out.channels);
        return true;
    });
    return out;
}

}  // namespace fixtures
