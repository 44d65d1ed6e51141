// AC-3 streams encoded at test time with libavcodec, and its reference decode.
#include "Ac3Fixture.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "Fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace ac3test {

namespace {

constexpr double kPi = 3.14159265358979323846;

using qbav::CodecContextPtr;
using qbav::FramePtr;
using qbav::PacketPtr;

// Turns a negative libav return code into a std::runtime_error that carries the step name and
// libav's own message text; zero and positive codes pass through untouched.
void Check(int err, const char* what) {
    if (err < 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(err, buf, sizeof buf);
        throw std::runtime_error(std::string("ac3 fixture: ") + what + ": " + buf);
    }
}

AVChannelLayout LayoutFor(const std::string& name) {
    AVChannelLayout layout{};
    Check(av_channel_layout_from_string(&layout, name.c_str()), "channel layout");
    return layout;
}

// Builds an ac3 encoder from the spec, feeds it spec.frames frames of planar float signal and
// collects every packet it emits, including those released by the final flush. Throws through
// Check on any libav failure.
EncodedStream EncodeNow(const EncodeSpec& spec) {
    const AVCodec* codec = avcodec_find_encoder_by_name("ac3");
    if (!codec) throw std::runtime_error("ac3 fixture: libavcodec has no ac3 encoder");
    qbav::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = spec.sampleRate;
    ctx->ch_layout = LayoutFor(spec.layout);
    const int channels = ctx->ch_layout.nb_channels;
    ctx->bit_rate = spec.bitRate;
    ctx->time_base = AVRational{1, spec.sampleRate};
    // Coupling is forced on for every stream. The start band is only overridden when the spec
    // gives one, so -1 leaves the encoder's own choice.
    Check(av_opt_set_int(ctx->priv_data, "channel_coupling", 1, 0), "channel_coupling");
    if (spec.cplStartBand >= 0)
        Check(av_opt_set_int(ctx->priv_data, "cpl_start_band", spec.cplStartBand, 0),
              "cpl_start_band");
    Check(avcodec_open2(ctx.get(), codec, nullptr), "open encoder");

    qbav::FramePtr frame(av_frame_alloc());
    qbav::PacketPtr packet(av_packet_alloc());
    EncodedStream out;
    // Pulls packets until the encoder wants more input or is finished. Each packet is kept twice:
    // as its own entry in frames and appended to the contiguous bytes.
    auto drain = [&] {
        for (;;) {
            const int err = avcodec_receive_packet(ctx.get(), packet.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            Check(err, "receive packet");
            out.frames.emplace_back(packet->data, packet->data + packet->size);
            out.bytes.insert(out.bytes.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    const int size = ctx->frame_size;  // 1536
    // The sample index f * size + i runs on across frames, so the signal is continuous over frame
    // boundaries. For example, frame 2 starts at sample 3072 when size is 1536.
    for (int f = 0; f < spec.frames; ++f) {
        // av_frame_unref at the end of each pass resets these fields and frees the buffer, so
        // format, size, rate and layout must be set again before every av_frame_get_buffer.
        frame->format = ctx->sample_fmt;
        frame->nb_samples = size;
        frame->sample_rate = spec.sampleRate;
        Check(av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout), "layout");
        Check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
        for (int c = 0; c < channels; ++c) {
            float* plane = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < size; ++i)
                plane[i] =
                    float(SignalSample(int64_t(f) * size + i, c, spec.sampleRate, spec.level));
        }
        // With the time base at 1/sampleRate, pts is simply the index of the frame's first sample.
        frame->pts = int64_t(f) * size;
        Check(avcodec_send_frame(ctx.get(), frame.get()), "send frame");
        av_frame_unref(frame.get());
        drain();
    }
    // A null frame puts the encoder into draining mode, and the following drain collects the
    // packets it still holds back.
    Check(avcodec_send_frame(ctx.get(), nullptr), "flush");
    drain();
    return out;
}

}  // namespace

int LayoutChannels(const std::string& layout) { return LayoutFor(layout).nb_channels; }

double SignalSample(int64_t n, int channel, int sampleRate, double level) {
    // The fixture tone plus tones at about -26 and -32 dBFS in the upper bands.
    const double tone = fixtures::ExpectedSample(n % sampleRate, channel, sampleRate) / 32768.0;
    const double t = double(n) / sampleRate;
    const double high1 = 0.05 * std::sin(2 * kPi * (5200.0 + 900.0 * channel) * t);
    const double high2 =
        0.025 * std::sin(2 * kPi * (11300.0 + 650.0 * channel) * t + 0.3 * channel);
    const double high3 = 0.012 * std::sin(2 * kPi * (16100.0 - 430.0 * channel) * t);
    return level * (tone + high1 + high2 + high3);
}

// The mutex is held across the whole encode, so concurrent callers with the same spec wait and
// then share one result. Returned references stay valid for the process because std::map never
// moves its elements on later inserts. The key includes level as a double, so only exactly equal
// levels share an entry.
const EncodedStream& Encode(const EncodeSpec& spec) {
    static std::mutex lock;
    static std::map<std::tuple<std::string, int64_t, int, int, int, double>, EncodedStream> cache;
    std::lock_guard<std::mutex> guard(lock);
    const auto key = std::make_tuple(spec.layout, spec.bitRate, spec.sampleRate, spec.frames,
                                     spec.cplStartBand, spec.level);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, EncodeNow(spec)).first;
    return it->second;
}

std::vector<std::vector<float>> ReferenceDecode(const std::vector<std::vector<uint8_t>>& frames,
                                                bool checkCrc) {
    const AVCodec* codec = avcodec_find_decoder_by_name("ac3");
    if (!codec) throw std::runtime_error("ac3 fixture: libavcodec has no ac3 decoder");
    qbav::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    // A drc_scale of 0 disables dynamic range compression, so the reference output is the plain
    // decoded signal.
    Check(av_opt_set_double(ctx->priv_data, "drc_scale", 0.0, 0), "drc_scale");
    ctx->err_recognition = checkCrc ? AV_EF_CRCCHECK : 0;
    Check(avcodec_open2(ctx.get(), codec, nullptr), "open decoder");
    qbav::FramePtr frame(av_frame_alloc());
    qbav::PacketPtr packet(av_packet_alloc());
    std::vector<std::vector<float>> out;
    // The channel count is fixed by the first decoded frame. Later frames contribute at most that
    // many channels, and each channel's samples are appended in decode order.
    auto drain = [&] {
        for (;;) {
            const int err = avcodec_receive_frame(ctx.get(), frame.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            Check(err, "receive frame");
            if (frame->format != AV_SAMPLE_FMT_FLTP)
                throw std::runtime_error("ac3 fixture: not planar float");
            const int channels = frame->ch_layout.nb_channels;
            if (out.empty()) out.resize(size_t(channels));
            for (int c = 0; c < channels && c < int(out.size()); ++c) {
                const float* p = reinterpret_cast<const float*>(frame->extended_data[c]);
                out[size_t(c)].insert(out[size_t(c)].end(), p, p + frame->nb_samples);
            }
            av_frame_unref(frame.get());
        }
    };
    // Each frame is copied into a freshly allocated packet. A packet refused as invalid data is
    // passed over, and any other send failure throws.
    for (const auto& f : frames) {
        Check(av_new_packet(packet.get(), int(f.size())), "packet");
        std::copy(f.begin(), f.end(), packet->data);
        const int err = avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
        if (err < 0 && err != AVERROR_INVALIDDATA) Check(err, "send packet");
        drain();
    }
    // The flush's return value is ignored; the drain that follows collects whatever the decoder
    // still holds.
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    return out;
}

double SnrDb(const std::vector<double>& reference, const std::vector<double>& test, size_t from,
             size_t to) {
    double signal = 0.0, noise = 0.0;
    // Only indices inside [from, to) and inside both vectors count. For example, reference {1, 1}
    // against test {1, 0.9} gives signal 2 and noise 0.01, so 10 log10(200) ≈ 23 dB.
    for (size_t i = from; i < to && i < reference.size() && i < test.size(); ++i) {
        signal += reference[i] * reference[i];
        noise += (test[i] - reference[i]) * (test[i] - reference[i]);
    }
    // Identical inputs give zero noise, and 200 dB is returned instead of dividing by zero.
    if (noise == 0.0) return 200.0;
    return 10.0 * std::log10(signal / noise);
}

std::vector<double> LowPass(const std::vector<double>& x, double cutoffHz, int sampleRate) {
    // half = 200 gives 401 taps centred on i = 0.
    const int half = 200;
    // fc is the cutoff as a fraction of the sample rate. For example, 4000 Hz at 48000 gives 1/12,
    // so the centre tap is 2 * fc = 1/6.
    const double fc = cutoffHz / sampleRate;
    std::vector<double> h(size_t(2 * half + 1));
    // The zeroth-order modified Bessel function by its power series: each step multiplies term by
    // (v / 2k)^2, which builds ((v/2)^k / k!)^2, truncated after 59 terms.
    auto i0 = [](double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k) {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    const double beta = 9.0;
    for (int i = -half; i <= half; ++i) {
        const double sinc = i == 0 ? 2 * fc : std::sin(2 * kPi * fc * i) / (kPi * i);
        const double r = double(i) / half;
        // r runs from -1 to 1 across the taps. The window is 1 at the centre and falls to 1 /
        // I0(9) at both ends.
        h[size_t(i + half)] = sinc * i0(beta * std::sqrt(1.0 - r * r)) / i0(beta);
    }
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        double acc = 0.0;
        // Taps are indexed symmetrically about n, which is what removes the filter delay. Samples
        // before 0 or past the end count as zero, so the first and last 200 outputs are shaped by
        // the edges.
        for (int i = -half; i <= half; ++i) {
            const int64_t j = int64_t(n) - i;
            if (j >= 0 && j < int64_t(x.size())) acc += h[size_t(i + half)] * x[size_t(j)];
        }
        y[n] = acc;
    }
    return y;
}

}  // namespace ac3test
