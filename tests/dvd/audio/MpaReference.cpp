// MPEG audio test fixtures over libavcodec: mp2 encoding and reference decoding.
#include "MpaReference.h"

#include <cmath>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "Fixtures.h"
#include "LibavOwners.h"
#include "audio/mpa/MPADecoder.h"

namespace mpatest {

namespace {

// Throws std::runtime_error carrying `what`, followed by libav's text for err when err is
// non-zero. An err of 0 means there is no libav code to describe.
[[noreturn]] void Fail(const std::string& what, int err = 0) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (err) av_strerror(err, buf, sizeof(buf));
    throw std::runtime_error(what + (err ? std::string(": ") + buf : std::string()));
}

}  // namespace

// Feeds packed S16 frames of enc->frame_size samples, so the length rounds up to whole frames.
// With 1152-sample frames, one second at 48000 Hz takes 42 frames, and the last ends in 384 zero
// samples. Packets are concatenated as they arrive, giving bare layer II frames with no container.
std::vector<uint8_t> EncodeMp2(int sampleRate, int channels, int bitRate, double seconds) {
    const AVCodec* codec = avcodec_find_encoder_by_name("mp2");
    if (!codec) Fail("no mp2 encoder");
    qbav::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->sample_rate = sampleRate;
    enc->sample_fmt = AV_SAMPLE_FMT_S16;
    enc->bit_rate = bitRate;
    av_channel_layout_default(&enc->ch_layout, channels);
    int err = avcodec_open2(enc.get(), codec, nullptr);
    if (err < 0) Fail("cannot open the mp2 encoder at " + std::to_string(sampleRate) + " Hz", err);

    qbav::FramePtr frame(av_frame_alloc());
    qbav::PacketPtr pkt(av_packet_alloc());
    std::vector<uint8_t> out;
    // Pulls every ready packet. EAGAIN (more input wanted) and EOF (after the final flush) end the
    // loop normally, and any other negative code is a failure.
    auto drain = [&] {
        while ((err = avcodec_receive_packet(enc.get(), pkt.get())) >= 0) {
            out.insert(out.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt.get());
        }
        if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) Fail("mp2 encoding failed", err);
    };
    const int64_t total = std::llround(seconds * sampleRate);
    for (int64_t n = 0; n < total; n += enc->frame_size) {
        // av_frame_unref at the end of each pass clears format, rate, layout and buffers, so they
        // are set again before av_frame_get_buffer allocates a fresh buffer.
        frame->nb_samples = enc->frame_size;
        frame->format = enc->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        if ((err = av_frame_get_buffer(frame.get(), 0)) < 0) Fail("no frame buffer", err);
        // Packed S16 keeps the channels interleaved in data[0].
        auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < enc->frame_size; ++i)
            for (int c = 0; c < channels; ++c)
                s[i * channels + c] =
                    n + i < total ? fixtures::ExpectedSample(n + i, c, sampleRate) : 0;
        if ((err = avcodec_send_frame(enc.get(), frame.get())) < 0)
            Fail("mp2 encoder refused a frame", err);
        av_frame_unref(frame.get());
        drain();
    }
    // A null frame starts the encoder draining, so the last drain() collects its remaining packets
    // and stops on EOF.
    avcodec_send_frame(enc.get(), nullptr);
    drain();
    return out;
}

// The parser cuts the raw stream into frame-sized packets. Samples from every frame are appended
// interleaved, and sampleRate and channels end as the last decoded frame reported.
ReferenceAudio DecodeReference(const std::vector<uint8_t>& stream, const std::string& decoder) {
    const AVCodec* codec = avcodec_find_decoder_by_name(decoder.c_str());
    if (!codec) Fail("no decoder " + decoder);
    qbav::CodecContextPtr dec(avcodec_alloc_context3(codec));
    int err = avcodec_open2(dec.get(), codec, nullptr);
    if (err < 0) Fail("cannot open " + decoder, err);
    qbav::ParserPtr parser(av_parser_init(codec->id));
    if (!parser) Fail("no parser for " + decoder);
    qbav::FramePtr frame(av_frame_alloc());
    qbav::PacketPtr pkt(av_packet_alloc());

    ReferenceAudio ref;
    auto receive = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            ref.sampleRate = frame->sample_rate;
            ref.channels = frame->ch_layout.nb_channels;
            const int nch = ref.channels;
            // Both packed and planar float are accepted. Planar channels sit in extended_data[c]
            // and are re-interleaved here.
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
            if (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format)) !=
                AV_SAMPLE_FMT_FLT)
                Fail(decoder + " does not give float samples");
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < nch; ++c)
                    ref.samples.push_back(
                        planar ? reinterpret_cast<const float*>(frame->extended_data[c])[i]
                               : reinterpret_cast<const float*>(frame->data[0])[i * nch + c]);
            av_frame_unref(frame.get());
        }
    };
    const uint8_t* data = stream.data();
    int left = static_cast<int>(stream.size());
    while (true) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser may consume input without emitting a packet, or emit one after consuming
        // nothing. The loop therefore runs until input is used up and no packet comes out.
        const int used = av_parser_parse2(parser.get(), dec.get(), &out, &outSize, data, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) Fail("parser failed", used);
        data += used;
        left -= used;
        if (outSize > 0) {
            pkt->data = out;
            pkt->size = outSize;
            err = avcodec_send_packet(dec.get(), pkt.get());
            // Invalid data is skipped rather than fatal, so decoding goes on past a bad frame.
            if (err < 0 && err != AVERROR_INVALIDDATA) Fail(decoder + " refused a packet", err);
            receive();
        }
        // Once input is used up and nothing came out, one more pass with null data and zero length
        // makes the parser hand over the frame it still holds. The next empty pass, with data
        // already null, ends the loop.
        if (left == 0 && outSize == 0) {
            if (!data) break;
            data = nullptr;  // flush the parser
        }
    }
    // A null packet drains the frames still buffered in the decoder.
    avcodec_send_packet(dec.get(), nullptr);
    receive();
    return ref;
}

// Each piece goes in with one call. Calls with no input follow while HasPending() reports output
// still to deliver, so one piece can yield several frames. The call returns bytes of 16-bit
// output, hence bytes / 2. With piece 700, a 1000-byte stream is fed as 700 then 300 bytes.
std::vector<int16_t> DecodeOurs(const std::vector<uint8_t>& stream, int piece, int* sampleRate) {
    auto dec = std::make_unique<MPADecoder>();
    std::vector<int16_t> out;
    int rate = 0;
    for (size_t pos = 0; pos < stream.size(); pos += static_cast<size_t>(piece)) {
        const int n = static_cast<int>(std::min(stream.size() - pos, static_cast<size_t>(piece)));
        int notify = 0;
        const unsigned char* p = stream.data() + pos;
        int len = n;
        do {
            const int bytes = dec->MPADecDecode(p, len, &rate, &notify);
            out.insert(out.end(), dec->Output(), dec->Output() + bytes / 2);
            p = nullptr;
            len = 0;
        } while (dec->HasPending());
    }
    if (sampleRate) *sampleRate = rate;
    return out;
}

double SnrDb(const std::vector<int16_t>& ours, const ReferenceAudio& ref, size_t* compared) {
    // A mono reference is counted twice, matching our stereo output. i / 2 then maps both left and
    // right values to the same mono sample.
    const size_t refStereo = ref.channels == 1 ? ref.samples.size() * 2 : ref.samples.size();
    const size_t n = std::min(ours.size(), refStereo);
    double sig = 0.0, err = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double r = (ref.channels == 1 ? ref.samples[i / 2] : ref.samples[i]) * 32768.0;
        const double d = ours[i] - r;
        sig += r * r;
        err += d * d;
    }
    if (compared) *compared = n;
    // Identical output gives zero error, so 200 dB is returned instead of dividing by zero.
    if (err == 0.0) return 200.0;
    // For example, sig / err = 1e8 gives 80 dB, the threshold the tests require.
    return 10.0 * std::log10(sig / err);
}

}  // namespace mpatest
