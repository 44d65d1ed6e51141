// The engine tests' helpers: engine opens and reads, libav reference decodes.
#include "EngineTestSupport.h"

#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "Fixtures.h"
#include "nav/VobFiles.h"

namespace enginetest {

// Sets the title and the four options the header calls neutral; every other option keeps the
// EngineOptions defaults.
dvdengine::EngineOptions Neutral(int title) {
    dvdengine::EngineOptions o;
    o.title = title;
    o.frameRateCode = -1;
    o.fieldMode = 0;
    o.audioMode = 4;
    o.ac3Gain = 1.0;
    return o;
}

// Always returns an OpenTitle; result stays -1 when the IFO does not parse, so callers check
// result. On the heap, the list whose address the engine is given never moves with the returned
// pointer.
std::unique_ptr<OpenTitle> Open(const std::string& ifo, const dvdengine::EngineOptions& options) {
    auto t = std::make_unique<OpenTitle>();
    if (!t->list.VTSParseIFO(ifo)) return t;
    int chroma = 0;
    t->result = t->engine.MPEG2DecOpen(dvd::FindVobFiles(ifo), &t->list, options, &t->rate, &chroma,
                                       &t->width, &t->height);
    return t;
}

// Calls MPEG2DecNextFrame until it returns false or maxFrames calls are made, appending each
// call's PCM whether or not a picture came with it; calls counts every call that returned true.
Output ReadAll(OpenTitle& t, int maxFrames, bool keepPictures) {
    Output out;
    // Width and height are read once; the planes are taken as w wide with chroma w / 2, copying w
    // * h luma and w * h / 4 bytes per chroma plane.
    const int w = t.engine.MPEG2DecGetWidth(), h = t.engine.MPEG2DecGetHeight();
    for (int i = 0; i < maxFrames; ++i) {
        dvdengine::EngineFrame f;
        int fw = 0, fh = 0, count = 0;
        const int16_t* pcm = nullptr;
        if (!t.engine.MPEG2DecNextFrame(&f, &fw, &fh, &pcm, &count)) break;
        ++out.calls;
        if (pcm && count > 0) out.pcm.insert(out.pcm.end(), pcm, pcm + count);
        if (!f.y) continue;
        Frame frame;
        // The bar code is read even when keepPictures drops the planes.
        frame.index = fixtures::ReadFrameIndexYUV420P(f.y, w, f.u, w / 2, f.v, w / 2, w, h);
        if (keepPictures) {
            frame.y.assign(f.y, f.y + size_t(w) * h);
            frame.u.assign(f.u, f.u + size_t(w) * h / 4);
            frame.v.assign(f.v, f.v + size_t(w) * h / 4);
        }
        out.frames.push_back(std::move(frame));
    }
    return out;
}

// Sums squared differences over the region; equal regions give 99 rather than an infinite log.
// Example: 256 pixels with se = 256 give 10 * log10(65025), about 48.1 dB.
double Psnr(const uint8_t* a, const uint8_t* b, int w, int h, int stride) {
    double se = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = double(a[y * stride + x]) - double(b[y * stride + x]);
            se += d * d;
        }
    if (se == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * w * h / se);
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const int n = int(a.size());
    // Treats each vector as one row of n bytes; b must be at least as long as a.
    return Psnr(a.data(), b.data(), n, 1, n);
}

namespace {

// Forces the mpeg demuxer; ownership is taken before probing so the context is freed if that throw
// happens.
qbav::InputFormatPtr OpenVob(const std::string& file) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, file.c_str(), av_find_input_format("mpeg"), nullptr) < 0)
        throw std::runtime_error("libavformat cannot open " + file);
    qbav::InputFormatPtr owned(ic);
    if (avformat_find_stream_info(ic, nullptr) < 0)
        throw std::runtime_error("no stream info in " + file);
    return owned;
}

// The first stream whose id matches by low byte from 0x100 on; throws rather than returning -1.
int StreamOf(AVFormatContext* ic, int streamId) {
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const int id = ic->streams[i]->id;
        if ((id >= 0x100 ? (id & 0xFF) : id) == streamId) return int(i);
    }
    throw std::runtime_error("no stream " + std::to_string(streamId));
}

}  // namespace

int64_t FirstPts(const std::string& file, int streamId) {
    qbav::InputFormatPtr ic = OpenVob(file);
    const int index = StreamOf(ic.get(), streamId);
    qbav::PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        const bool ours = pkt->stream_index == index && pkt->pts != AV_NOPTS_VALUE;
        const int64_t pts = pkt->pts;
        const AVRational tb = ic->streams[pkt->stream_index]->time_base;
        // pts and time base are kept before the unref, which clears the packet.
        av_packet_unref(pkt.get());
        if (ours) return av_rescale_q(pts, tb, AVRational{1, 90000});
    }
    return -1;
}

// One pass that decodes only the chosen stream, then drains the decoder at end of file.
Reference DecodeReference(const std::string& file, int streamId) {
    Reference ref;
    qbav::InputFormatPtr ic = OpenVob(file);
    const int index = StreamOf(ic.get(), streamId);
    AVStream* st = ic->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw std::runtime_error("no decoder");
    qbav::CodecContextPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->thread_count = 1;
    if (st->codecpar->codec_id == AV_CODEC_ID_AC3)
        av_opt_set_double(dec->priv_data, "drc_scale", 0.0, 0);
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open the decoder");
    qbav::PacketPtr pkt(av_packet_alloc());
    qbav::FramePtr frame(av_frame_alloc());
    auto take = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            // Video frames are told from audio by a nonzero width; rows are copied one by one to
            // drop linesize padding, with 4:2:0 chroma halved each way.
            if (frame->width > 0) {
                Frame f;
                const int w = frame->width, h = frame->height;
                for (int y = 0; y < h; ++y)
                    f.y.insert(f.y.end(), frame->data[0] + y * frame->linesize[0],
                               frame->data[0] + y * frame->linesize[0] + w);
                for (int y = 0; y < h / 2; ++y) {
                    f.u.insert(f.u.end(), frame->data[1] + y * frame->linesize[1],
                               frame->data[1] + y * frame->linesize[1] + w / 2);
                    f.v.insert(f.v.end(), frame->data[2] + y * frame->linesize[2],
                               frame->data[2] + y * frame->linesize[2] + w / 2);
                }
                f.index = fixtures::ReadFrameIndex(frame.get());
                ref.frames.push_back(std::move(f));
            } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
                const int channels = frame->ch_layout.nb_channels;
                ref.audio.resize(size_t(channels));
                for (int c = 0; c < channels; ++c) {
                    const float* p = reinterpret_cast<const float*>(frame->extended_data[c]);
                    ref.audio[size_t(c)].insert(ref.audio[size_t(c)].end(), p,
                                                p + frame->nb_samples);
                }
            } else if (frame->format == AV_SAMPLE_FMT_S16P) {
                const int channels = frame->ch_layout.nb_channels;
                ref.audio.resize(size_t(channels));
                for (int c = 0; c < channels; ++c) {
                    const int16_t* p = reinterpret_cast<const int16_t*>(frame->extended_data[c]);
                    for (int i = 0; i < frame->nb_samples; ++i)
                        ref.audio[size_t(c)].push_back(p[i] / 32768.0);
                }
            } else {
                throw std::runtime_error("unexpected sample format");
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == index) {
            // Taken from the first packet with a pts, so it is the packet's time, not that of the
            // first decoded sample.
            if (ref.firstPts < 0 && pkt->pts != AV_NOPTS_VALUE)
                ref.firstPts = av_rescale_q(pkt->pts, st->time_base, AVRational{1, 90000});
            if (avcodec_send_packet(dec.get(), pkt.get()) >= 0) take();
        }
        av_packet_unref(pkt.get());
    }
    // A null packet starts draining, so the final take collects frames the decoder held back.
    avcodec_send_packet(dec.get(), nullptr);
    take();
    return ref;
}

}  // namespace enginetest
