// Encoded MPEG video fixtures, the libavcodec reference decoding and the
// comparison of decodings.
#include "VideoFixtures.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "LibavOwners.h"
#include "video/ByteSource.h"
#include "video/DecodeStatus.h"
#include "video/FrameStore.h"
#include "video/VideoDecoder.h"

namespace videofixtures {

namespace {

// Prefixes the message, adds libav's text for a negative error code, and throws runtime_error.
[[noreturn]] void Fail(const std::string& what, int err = 0) {
    std::string msg = "video fixtures: " + what;
    if (err < 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
        av_strerror(err, buf, sizeof buf);
        msg += std::string(": ") + buf;
    }
    throw std::runtime_error(msg);
}

// Joins the spec's fields into the cache key; the six flags are written back to back as digits.
// Specs with equal values in these fields share one cached encoding.
std::string Key(const EsSpec& s) {
    std::ostringstream k;
    k << s.codec << '|' << s.width << 'x' << s.height << '|' << s.frames << '|' << s.gopSize << '|'
      << s.bFrames << '|' << s.closedGop << s.interlaced << s.topFieldFirst << s.alternateScan
      << s.intraVlc << s.nonLinearQuant << '|' << s.displayAspect.num << ':' << s.displayAspect.den
      << '|' << s.frameRate.num << '/' << s.frameRate.den << '|' << s.qscale << '|' << s.bitRate
      << '|' << s.threads;
    return k.str();
}

// Chroma planes are half size, rounded up (width 65 gives 33); each sample comes from
// PatternSample.
void FillFrame(AVFrame* f, int index) {
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (f->width + 1) / 2 : f->width, h = p ? (f->height + 1) / 2 : f->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f->data[p][y * f->linesize[p] + x] = PatternSample(index, p, x, y);
    }
}

// Takes every packet the encoder has ready, stopping on EAGAIN or end of stream. Each packet is
// kept on its own and also appended to the flat elementary stream.
void Collect(AVCodecContext* enc, AVPacket* pkt, EncodedStream& out) {
    for (;;) {
        const int err = avcodec_receive_packet(enc, pkt);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        if (err < 0) Fail("encoding failed", err);
        out.packets.emplace_back(pkt->data, pkt->data + pkt->size);
        out.es.insert(out.es.end(), pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}

EncodedStream EncodeNow(const EsSpec& s) {
    const AVCodec* codec = avcodec_find_encoder_by_name(s.codec.c_str());
    if (!codec) Fail("no encoder " + s.codec);
    qbav::CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) Fail("out of memory");
    enc->width = s.width;
    enc->height = s.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // A time base of one over the frame rate makes each pts count whole frames.
    enc->time_base = av_inv_q(s.frameRate);
    enc->framerate = s.frameRate;
    enc->gop_size = s.gopSize;
    enc->max_b_frames = s.bFrames;
    enc->thread_count = s.threads;
    // Sample aspect from the wanted display aspect.
    av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den,
              int64_t(s.displayAspect.num) * s.height, int64_t(s.displayAspect.den) * s.width,
              1 << 20);
    if (s.closedGop) enc->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (s.interlaced) enc->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    if (s.bitRate > 0) {
        enc->bit_rate = s.bitRate;
        // The peak rate is 1.5 times the target (4000000 gives 6000000), and the buffer holds
        // bitRate bits.
        enc->rc_max_rate = s.bitRate * 3 / 2;
        enc->rc_buffer_size = int(s.bitRate);
    } else {
        // Without a bit rate, the quantiser is fixed: qscale converted to lambda.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * s.qscale;
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "sc_threshold", "1000000000", 0);
    if (s.alternateScan) av_dict_set(&opts, "alternate_scan", "1", 0);
    if (s.intraVlc) av_dict_set(&opts, "intra_vlc", "1", 0);
    if (s.nonLinearQuant) {
        av_dict_set(&opts, "non_linear_quant", "1", 0);
        enc->qmax = 28;  // the encoder's limit for the non-linear scale
    }
    const int err = avcodec_open2(enc.get(), codec, &opts);
    // avcodec_open2 leaves unused options in opts; they are freed either way before the error
    // check.
    av_dict_free(&opts);
    if (err < 0) Fail("cannot open " + s.codec, err);

    qbav::FramePtr frame(av_frame_alloc());
    qbav::PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt) Fail("out of memory");
    frame->format = enc->pix_fmt;
    frame->width = s.width;
    frame->height = s.height;
    // Alignment 0 lets libav choose the buffer alignment.
    if (av_frame_get_buffer(frame.get(), 0) < 0) Fail("no frame buffer");
    EncodedStream out;
    for (int i = 0; i < s.frames; ++i) {
        // The encoder may still reference the previous buffer, so it is made writable before each
        // fill.
        if (av_frame_make_writable(frame.get()) < 0) Fail("frame not writable");
        FillFrame(frame.get(), i);
        frame->pts = i;
        frame->interlaced_frame = s.interlaced;
        frame->top_field_first = s.topFieldFirst;
        const int e = avcodec_send_frame(enc.get(), frame.get());
        if (e < 0) Fail("encoder refused a frame", e);
        Collect(enc.get(), pkt.get(), out);
    }
    // A null frame starts draining, so the following Collect gathers the delayed packets up to end
    // of stream.
    avcodec_send_frame(enc.get(), nullptr);
    Collect(enc.get(), pkt.get(), out);
    return out;
}

Picture FromAvFrame(const AVFrame* f) {
    Picture p;
    p.width = f->width;
    p.height = f->height;
    // Chroma sizes are rounded up, as in FillFrame.
    p.chromaWidth = (f->width + 1) / 2;
    p.chromaHeight = (f->height + 1) / 2;
    for (int c = 0; c < 3; ++c) {
        const int w = c ? p.chromaWidth : p.width, h = c ? p.chromaHeight : p.height;
        p.plane[c].resize(size_t(w) * h);
        // Copies row by row so linesize padding is dropped and the plane becomes tightly packed.
        for (int y = 0; y < h; ++y)
            std::memcpy(&p.plane[c][size_t(y) * w], f->data[c] + y * f->linesize[c], w);
    }
    return p;
}

double Psnr(double sse, double n) {
    // Identical input returns 1e9 in place of infinity. Example: 256 samples with sse 256 give
    // 10·log10(65025), about 48.1 dB.
    return sse == 0 ? 1e9 : 10.0 * std::log10(255.0 * 255.0 * n / sse);
}

}  // namespace

// A deterministic test image per frame t: moving luma waves, a bright block and fine detail, plus
// opposite-signed chroma waves for Cb and Cr.
uint8_t PatternSample(int t, int plane, int x, int y) {
    double v;
    if (plane == 0) {
        v = 128 + 55 * std::sin((x + 1.7 * t) / 7.3) * std::cos((y - 0.9 * t) / 5.1) +
            25 * std::sin((x * 0.05 + y * 0.08) + t * 0.4);
        // A bright block moving 3.5 pixels right and 1.5 down per frame.
        const double bx = 40 + 3.5 * t, by = 30 + 1.5 * t;
        // The block covers x 40..87 and y 30..69 at t 0, and x 47..94 and y 33..72 at t 2; inside
        // it, luma runs from 230 down to 170 in steps of 4 with (x + y) & 15.
        if (x >= bx && x < bx + 48 && y >= by && y < by + 40) v = 230 - ((x + y) & 15) * 4;
        // Fine detail that the quantiser keeps some of.
        v += ((x * 7 + y * 13 + t * 3) % 11) - 5;
    } else {
        const double k = plane == 1 ? 1.0 : -1.0;
        v = 128 + k * 40 * std::sin((x + 0.8 * t) / 6.0 + plane) +
            20 * std::cos((y + 0.5 * t) / 4.0);
    }
    // Clamps to 0..255 before rounding, so the cast never wraps.
    return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Encodes once per key under a mutex; concurrent callers wait for the encoding. References into
// the map stay valid when later keys are inserted.
const EncodedStream& Encode(const EsSpec& spec) {
    static std::mutex mutex;
    static std::map<std::string, EncodedStream> cache;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string key = Key(spec);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, EncodeNow(spec)).first;
    return it->second;
}

std::vector<Picture> ReferenceDecode(const EncodedStream& stream, const std::string& decoder) {
    const AVCodec* codec = avcodec_find_decoder_by_name(decoder.c_str());
    if (!codec) Fail("no decoder " + decoder);
    qbav::CodecContextPtr dec(avcodec_alloc_context3(codec));
    // The reference decoder runs on one thread.
    dec->thread_count = 1;
    int err = avcodec_open2(dec.get(), codec, nullptr);
    if (err < 0) Fail("cannot open decoder", err);
    qbav::FramePtr frame(av_frame_alloc());
    qbav::PacketPtr pkt(av_packet_alloc());
    std::vector<Picture> out;
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            out.push_back(FromAvFrame(frame.get()));
            av_frame_unref(frame.get());
        }
    };
    for (const auto& p : stream.packets) {
        // Each stored packet is copied into a freshly allocated libav packet before sending.
        if (av_new_packet(pkt.get(), int(p.size())) < 0) Fail("out of memory");
        std::memcpy(pkt->data, p.data(), p.size());
        err = avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        // Invalid-data errors are tolerated, so damaged streams keep decoding; any other error
        // throws.
        if (err < 0 && err != AVERROR_INVALIDDATA) Fail("reference decoding failed", err);
        drain();
    }
    // A null packet flushes the decoder, and the final drain collects the delayed frames.
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    return out;
}

// Opens the sequence once to learn its geometry and frame rate, then rewinds and decodes picture
// by picture, collecting the output after each. It returns nothing when no sequence opens.
std::vector<Picture> DecodeWithOurs(const std::vector<uint8_t>& es, int blockSize) {
    using namespace dvdvideo;
    // blockSize bytes are handed over per refill.
    MemoryByteSource source(es.data(), es.size(), blockSize);
    VideoDecoder decoder;
    FrameStore store(decoder.Status());
    std::vector<Picture> out;
    decoder.SetSource(&source);
    decoder.video_bitreader_init();
    if (!decoder.OpenSequence()) return out;
    const FrameGeometry& g = decoder.Geometry();
    store.SetGeometry(g);
    FrameStoreSettings settings;
    settings.frameRate = StreamFrameRate(decoder.Sequence());
    store.SetSettings(settings);
    decoder.SetSink(&store);
    // Back to the start: the first sequence header is read again by the picture search.
    source.Rewind();
    decoder.video_bitreader_init();
    auto take = [&] {
        OutputFrame f;
        while (store.TakeFrame(f)) {
            Picture p;
            p.width = g.displayWidth;
            p.height = g.displayHeight;
            p.chromaWidth = (g.displayWidth + 1) / 2;
            p.chromaHeight = (g.displayHeight + 1) / 2;
            for (int c = 0; c < 3; ++c) {
                const int w = c ? p.chromaWidth : p.width, h = c ? p.chromaHeight : p.height;
                // Rows are read at the coded stride but only the display width is copied, which
                // crops the coded padding. For example, display 100 within coded 112 copies 100 of
                // 112 luma samples and 50 of 56 chroma.
                const int stride = c ? g.chromaWidth : g.codedWidth;
                p.plane[c].resize(size_t(w) * h);
                for (int y = 0; y < h; ++y)
                    std::memcpy(&p.plane[c][size_t(y) * w], f.plane[c] + size_t(y) * stride, w);
            }
            out.push_back(std::move(p));
        }
    };
    // Stops when the status reaches the stop level or no further picture header is found.
    while (decoder.Status() < kStatusStopLevel && decoder.find_picture_header()) {
        decoder.decode_picture();
        take();
    }
    // The held reference is flushed only after a plain end of input; any other stop keeps just
    // what was already taken.
    if (decoder.Status() == kStatusEndOfInput) {
        decoder.Status() = kStatusRunning;
        decoder.FlushReference();
        take();
    }
    return out;
}

std::string Comparison::Describe() const {
    std::ostringstream s;
    s << "min frame PSNR-Y " << minFramePsnrY << " dB, min macroblock PSNR-Y " << minMacroblockPsnrY
      << " dB, max |diff| " << maxAbsDiff << " (worst frame " << worstFrame << ")";
    return s.str();
}

// Pairs frames by index up to the shorter list; extra frames in either list are not compared.
Comparison Compare(const std::vector<Picture>& a, const std::vector<Picture>& b) {
    Comparison c;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const Picture& p = a[i];
        const Picture& q = b[i];
        // A size mismatch sets the minimum frame PSNR to 0 and records the frame as the worst,
        // without comparing samples.
        if (p.width != q.width || p.height != q.height) {
            c.minFramePsnrY = 0;
            c.worstFrame = int(i);
            continue;
        }
        double sse = 0;
        for (size_t k = 0; k < p.plane[0].size(); ++k) {
            const int d = int(p.plane[0][k]) - int(q.plane[0][k]);
            sse += d * d;
        }
        const double framePsnr = Psnr(sse, double(p.plane[0].size()));
        if (framePsnr < c.minFramePsnrY) {
            c.minFramePsnrY = framePsnr;
            c.worstFrame = int(i);
        }
        // Luma is scored in 16×16 blocks; edge blocks are partial, so width 40 gives columns of
        // 16, 16 and 8.
        for (int my = 0; my < p.height; my += 16) {
            for (int mx = 0; mx < p.width; mx += 16) {
                double s = 0;
                int count = 0;
                for (int y = my; y < std::min(my + 16, p.height); ++y)
                    for (int x = mx; x < std::min(mx + 16, p.width); ++x) {
                        const int d = int(p.plane[0][size_t(y) * p.width + x]) -
                                      int(q.plane[0][size_t(y) * p.width + x]);
                        s += d * d;
                        ++count;
                    }
                c.minMacroblockPsnrY = std::min(c.minMacroblockPsnrY, Psnr(s, count));
            }
        }
        // The largest sample difference is taken over all three planes.
        for (int pl = 0; pl < 3; ++pl)
            for (size_t k = 0; k < p.plane[pl].size(); ++k)
                c.maxAbsDiff =
                    std::max(c.maxAbsDiff, std::abs(int(p.plane[pl][k]) - int(q.plane[pl][k])));
    }
    return c;
}

}  // namespace videofixtures
