// The general fixture writer over libavformat/libavcodec, and its cache.
#include "Fixtures.h"
#include "FixturesInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace fixtures {

// Builds the message from a "fixtures: " prefix and what; only a negative err adds libav's text
// for that code after a colon. It always throws std::runtime_error, so callers treat each Fail
// call as the end of their path.
void Fail(const std::string& what, int err) {
    std::string msg = "fixtures: " + what;
    if (err < 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
        av_strerror(err, buf, sizeof buf);
        msg += ": ";
        msg += buf;
    }
    throw std::runtime_error(msg);
}

namespace {

// Returns a non-null encoder or throws through Fail, so callers never check the result.
const AVCodec* FindEncoder(const std::string& name) {
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (!c) Fail("encoder '" + name + "' is not available in this libavcodec");
    return c;
}

// Header the text subtitle encoders parse their styles from.
const char kSubtitleHeader[] =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "PlayResX: 384\n"
    "PlayResY: 288\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,2,10,10,10,0\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// Both x264 names take the x264 option branch in OpenVideo rather than the fixed-quantiser one.
bool IsLibx264(const std::string& name) { return name == "libx264" || name == "libx264rgb"; }

// Fills count samples of every channel, starting at absolute sample index first, with
// ExpectedSample's 16-bit value in the frame's own format. Planar formats put sample i of channel
// c at index i of plane c. Interleaved ones put it at i * channels + c of plane 0, so stereo
// sample 3 of channel 1 lands at 7. S32 shifts the value to the high 16 bits, and float or double
// divide by 32768 so -32768 becomes -1.0.
void WriteAudioSamples(AVFrame* f, int64_t first, int count, int channels, int rate) {
    const AVSampleFormat fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < count; ++i) {
            const int16_t s = ExpectedSample(first + i, c, rate);
            const size_t at = planar ? size_t(i) : size_t(i) * channels + c;
            uint8_t* plane = f->extended_data[planar ? c : 0];
            switch (fmt) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(plane)[at] = s;
                break;
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
                reinterpret_cast<int32_t*>(plane)[at] = int32_t(s) * 65536;
                break;
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float*>(plane)[at] = s / 32768.0f;
                break;
            case AV_SAMPLE_FMT_DBL:
            case AV_SAMPLE_FMT_DBLP:
                reinterpret_cast<double*>(plane)[at] = s / 32768.0;
                break;
            default:
                Fail("unsupported encoder sample format");
            }
        }
    }
}

// A codec that lists no formats gets S16. Otherwise the outer loop walks the preference list, so
// the first preferred format the codec supports wins whatever order the codec lists them in.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec) {
    if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
    const AVSampleFormat preferred[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP,
                                        AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_S32P,
                                        AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP};
    for (AVSampleFormat want : preferred)
        for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
            if (*p == want) return want;
    Fail(std::string("no usable sample format for encoder ") + codec->name);
}

// Writes one file from a MediaSpec it holds by reference, so the spec and its subtitle list must
// outlive the writer; Run is meant to be called once.
class MediaWriter {
public:
    MediaWriter(const MediaSpec& spec, const std::string& path) : m_spec(spec), m_path(path) {}
    ~MediaWriter() {
        // Encoders and buffers go before the muxer they wrote into.
        m_subs.clear();
        m_venc.reset();
        m_aenc.reset();
        m_vframe.reset();
        m_aframe.reset();
        m_pkt.reset();
        m_sws.reset();
        m_oc.reset();
    }

    // Order: check encoders, make the muxer, open every stream, open the file, write the header,
    // fix start offsets, interleave the streams by time, flush the encoders, then write the
    // trailer.
    void Run() {
        // Every encoder first, so a missing one is reported before anything is written.
        if (!m_spec.videoCodec.empty()) FindEncoder(m_spec.videoCodec);
        if (!m_spec.audioCodec.empty()) FindEncoder(m_spec.audioCodec);
        for (const SubtitleSpec& s : m_spec.subtitles) FindEncoder(s.codec);

        // The context is put into m_oc before the error check, so it is freed even when allocation
        // partly fails.
        AVFormatContext* oc = nullptr;
        int err =
            avformat_alloc_output_context2(&oc, nullptr, m_spec.container.c_str(), m_path.c_str());
        m_oc.reset(oc);
        if (err < 0 || !m_oc) Fail("muxer '" + m_spec.container + "' is not available", err);
        m_pkt.reset(av_packet_alloc());
        if (!m_pkt) Fail("out of memory");

        if (!m_spec.videoCodec.empty()) OpenVideo();
        if (!m_spec.audioCodec.empty()) OpenAudio();
        for (const SubtitleSpec& s : m_spec.subtitles) OpenSubtitle(s);
        if (!m_oc->nb_streams) Fail("a fixture needs at least one stream");

        // Muxers flagged AVFMT_NOFILE handle their own output, so only the others get a file
        // opened here; the close at the end follows the same rule.
        if (!(m_oc->oformat->flags & AVFMT_NOFILE)) {
            err = avio_open(&m_oc->pb, m_path.c_str(), AVIO_FLAG_WRITE);
            if (err < 0) Fail("cannot create " + m_path, err);
        }
        err = avformat_write_header(m_oc.get(), nullptr);
        if (err < 0) Fail("cannot write the " + m_spec.container + " header", err);

        // Each stream's start offset is startTime in that stream's time base, taken after the
        // header because the muxer may change time bases there. For example, startTime 2.0 gives
        // 50 ticks at 1/25 and 96000 at 1/48000.
        const int64_t startUs = std::llround(m_spec.startTime * AV_TIME_BASE);
        for (AVStream* st : {m_vst, m_ast})
            if (st) m_offset[st->index] = av_rescale_q(startUs, AV_TIME_BASE_Q, st->time_base);
        for (Sub& s : m_subs)
            m_offset[s.st->index] = av_rescale_q(startUs, AV_TIME_BASE_Q, s.st->time_base);

        const double inf = std::numeric_limits<double>::infinity();
        // Generated audio starts at sample m_priming (see EncodeAudio), so the primed samples are
        // left out of the count. 48000 samples with 1024 priming encode 46976, covering indices
        // 1024 to 47999.
        const int64_t totalSamples =
            m_aenc ? std::max<int64_t>(0, AudioSampleCount(m_spec) - m_priming) : 0;
        int64_t nextFrame = 0, nextSample = 0;
        // Each turn encodes whichever stream's next item is earliest; ties go to video, then
        // audio, then subtitles. The loop stops once all three are infinite.
        for (;;) {
            // Frame n starts at n / frame rate; frame 30 at 30000/1001 starts at 1.001 s.
            double tv = m_venc && nextFrame < m_spec.frameCount
                            ? nextFrame / av_q2d(m_spec.frameRate)
                            : inf;
            // Audio time counts the priming samples, so the first chunk with 1024 priming at 48000
            // Hz sits at about 0.0213 s.
            double ta = m_aenc && nextSample < totalSamples
                            ? double(nextSample + m_priming) / m_spec.sampleRate
                            : inf;
            double ts = inf;
            Sub* sub = nullptr;
            for (Sub& s : m_subs) {
                double t = NextCueStart(s);
                if (t < ts) {
                    ts = t;
                    sub = &s;
                }
            }
            if (tv == inf && ta == inf && ts == inf) break;
            if (tv <= ta && tv <= ts) {
                EncodeVideo(int(nextFrame));
                ++nextFrame;
            } else if (ta <= ts) {
                // The last chunk may be short: 46976 samples in 1024-sample frames make 45 full
                // frames and one of 896.
                int n = int(std::min<int64_t>(m_audioFrameSize, totalSamples - nextSample));
                EncodeAudio(nextSample, n);
                nextSample += n;
            } else {
                EncodeCue(*sub);
            }
        }
        // A null frame tells each encoder to flush, and Drain writes what it still held.
        if (m_venc) Drain(m_venc.get(), m_vst, nullptr);
        if (m_aenc) Drain(m_aenc.get(), m_ast, nullptr);
        err = av_write_trailer(m_oc.get());
        if (err < 0) Fail("cannot finish " + m_path, err);
        if (m_oc->pb && !(m_oc->oformat->flags & AVFMT_NOFILE)) avio_closep(&m_oc->pb);
    }

private:
    // spec points into m_spec.subtitles. next counts this track's cues already written, indexing
    // text cues first and then bitmap cues. st stays null until OpenSubtitle finishes.
    struct Sub {
        const SubtitleSpec* spec;
        qbav::CodecContextPtr enc;
        AVStream* st;
        size_t next;
    };

    // The time base is the inverse frame rate, so a frame's pts is simply its index.
    void OpenVideo() {
        const AVCodec* codec = FindEncoder(m_spec.videoCodec);
        if (m_spec.width <= 0 || m_spec.height <= 0 || m_spec.frameRate.num <= 0 ||
            m_spec.frameRate.den <= 0 || m_spec.frameCount < 0 || m_spec.gopSize < 1)
            Fail("bad video parameters");
        m_venc.reset(avcodec_alloc_context3(codec));
        if (!m_venc) Fail("out of memory");
        m_venc->width = m_spec.width;
        m_venc->height = m_spec.height;
        m_venc->pix_fmt = m_spec.pixelFormat;
        m_venc->time_base = av_inv_q(m_spec.frameRate);
        m_venc->framerate = m_spec.frameRate;
        m_venc->gop_size = m_spec.gopSize;
        m_venc->sample_aspect_ratio = m_spec.sampleAspect;
        // Above 640×480 pixels: 0 threads (the library picks) unless the spec names a count, and a
        // looser crf for x264.
        const bool big = int64_t(m_spec.width) * m_spec.height > 640 * 480;
        m_venc->thread_count = m_spec.threads > 0 ? m_spec.threads : big ? 0 : 1;
        // Must be set before avcodec_open2 so the codec setup goes into extradata for the
        // container header.
        if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) m_venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // B-frames need a GOP longer than one frame, so a gopSize of 1 turns them off even when
        // asked for.
        const bool bFrames = m_spec.bFrames && m_spec.gopSize > 1;

        AVDictionary* opts = nullptr;
        // scenecut=0 keeps x264 from adding scene-change keyframes, leaving their placement to
        // gop_size.
        if (IsLibx264(m_spec.videoCodec)) {
            av_dict_set(&opts, "preset", "veryfast", 0);
            av_dict_set(&opts, "crf", big ? "20" : "16", 0);
            av_dict_set(&opts, "x264-params", "scenecut=0", 0);
            if (!bFrames) m_venc->max_b_frames = 0;
        } else {
            // Other encoders run at a fixed quantiser of 2. Where the encoder has an sc_threshold
            // option, a huge value stops scene-change keyframes.
            m_venc->flags |= AV_CODEC_FLAG_QSCALE;
            m_venc->global_quality = FF_QP2LAMBDA * 2;
            m_venc->max_b_frames = bFrames ? 2 : 0;
            if (av_opt_find(m_venc.get(), "sc_threshold", nullptr, 0, AV_OPT_SEARCH_CHILDREN))
                av_dict_set(&opts, "sc_threshold", "1000000000", 0);
        }
        // avcodec_open2 removes the options it used from opts; whatever is left is freed either
        // way.
        int err = avcodec_open2(m_venc.get(), codec, &opts);
        av_dict_free(&opts);
        if (err < 0) Fail("cannot open video encoder " + m_spec.videoCodec, err);

        // The stream's time base may be changed by the muxer at header writing, which is why Drain
        // rescales each packet.
        m_vst = avformat_new_stream(m_oc.get(), nullptr);
        if (!m_vst) Fail("out of memory");
        m_vst->time_base = m_venc->time_base;
        m_vst->avg_frame_rate = m_spec.frameRate;
        m_vst->sample_aspect_ratio = m_spec.sampleAspect;
        err = avcodec_parameters_from_context(m_vst->codecpar, m_venc.get());
        if (err < 0) Fail("cannot copy video parameters", err);

        // One frame buffer is allocated here and reused for every frame via
        // av_frame_make_writable.
        m_vframe.reset(av_frame_alloc());
        if (!m_vframe) Fail("out of memory");
        m_vframe->format = m_venc->pix_fmt;
        m_vframe->width = m_spec.width;
        m_vframe->height = m_spec.height;
        err = av_frame_get_buffer(m_vframe.get(), 0);
        if (err < 0) Fail("cannot allocate a video frame", err);
        // One RGB24 picture at 3 bytes a pixel, 230400 bytes at 320×240, which PaintFrame fills
        // and sws converts.
        m_rgb.resize(size_t(m_spec.width) * m_spec.height * 3);
        m_sws.reset(sws_getContext(m_spec.width, m_spec.height, AV_PIX_FMT_RGB24, m_spec.width,
                                   m_spec.height, m_venc->pix_fmt, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr));
        if (!m_sws) Fail("cannot convert rgb24 to the encoder's pixel format");
        const AVPixelFormat f = m_venc->pix_fmt;
        // For the full-range YUVJ formats, the destination range is set to 1 (full) and the other
        // colourspace details are kept, so the scaler does not output limited-range levels.
        if (f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P) {
            int* inv;
            int* table;
            int sr, dr, b, c, s;
            sws_getColorspaceDetails(m_sws.get(), &inv, &sr, &table, &dr, &b, &c, &s);
            sws_setColorspaceDetails(m_sws.get(), inv, sr, table, 1, b, c, s);
        }
    }

    void OpenAudio() {
        const AVCodec* codec = FindEncoder(m_spec.audioCodec);
        if (m_spec.sampleRate <= 0 || m_spec.channels <= 0) Fail("bad audio parameters");
        m_aenc.reset(avcodec_alloc_context3(codec));
        if (!m_aenc) Fail("out of memory");
        m_aenc->sample_rate = m_spec.sampleRate;
        m_aenc->sample_fmt = ChooseSampleFormat(codec);
        // A mask must have exactly one bit per channel: 0x3 fits 2 channels, 0x7 with 2 channels
        // fails. Without a mask, the default layout for the count is used.
        if (m_spec.channelMask) {
            if (av_popcount64(m_spec.channelMask) != m_spec.channels)
                Fail("channel mask does not match the channel count");
            av_channel_layout_from_mask(&m_aenc->ch_layout, m_spec.channelMask);
        } else {
            av_channel_layout_default(&m_aenc->ch_layout, m_spec.channels);
        }
        m_aenc->bit_rate = m_spec.audioBitRate;
        m_aenc->time_base = AVRational{1, m_spec.sampleRate};
        if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) m_aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* opts = nullptr;
        if (m_spec.audioCodec == "aac") av_dict_set(&opts, "aac_coder", "fast", 0);
        int err = avcodec_open2(m_aenc.get(), codec, &opts);
        av_dict_free(&opts);
        if (err < 0) Fail("cannot open audio encoder " + m_spec.audioCodec, err);

        m_ast = avformat_new_stream(m_oc.get(), nullptr);
        if (!m_ast) Fail("out of memory");
        m_ast->time_base = m_aenc->time_base;
        err = avcodec_parameters_from_context(m_ast->codecpar, m_aenc.get());
        if (err < 0) Fail("cannot copy audio parameters", err);

        // Without an edit list (or the like) a container cannot hide the encoder's
        // priming: the packets are moved up by it instead, so nothing starts before
        // the other streams and sample n still plays at n / rate.
        // An MP4 edit list only does so for a file that starts at 0.
        const std::string mux = m_oc->oformat->name;
        // The mov family is recognised by muxer name; any name containing "mp4" or "mov" counts.
        const bool movFamily = mux.find("mp4") != std::string::npos ||
                               mux.find("mov") != std::string::npos || mux == "ipod" ||
                               mux == "3gp" || mux == "3g2" || mux == "ismv" || mux == "f4v" ||
                               mux == "psp";
        const bool hidesPriming =
            (movFamily && m_spec.startTime == 0.0) || mux == "mp3" || mux == "ogg" || mux == "opus";
        // A negative initial_padding counts as no priming.
        m_priming = hidesPriming ? 0 : std::max(0, m_aenc->initial_padding);

        // Encoders with no fixed frame size, or with variable-size frames, get 1024-sample chunks.
        m_audioFrameSize = m_aenc->frame_size;
        if (m_audioFrameSize <= 0 || (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            m_audioFrameSize = 1024;
        m_aframe.reset(av_frame_alloc());
        if (!m_aframe) Fail("out of memory");
        m_aframe->format = m_aenc->sample_fmt;
        m_aframe->sample_rate = m_aenc->sample_rate;
        // The buffer is allocated at the full chunk size; EncodeAudio lowers nb_samples for a
        // shorter last chunk.
        m_aframe->nb_samples = m_audioFrameSize;
        av_channel_layout_copy(&m_aframe->ch_layout, &m_aenc->ch_layout);
        err = av_frame_get_buffer(m_aframe.get(), 0);
        if (err < 0) Fail("cannot allocate an audio frame", err);
    }

    // The Sub is pushed right after allocation so its smart pointer owns the context even if a
    // later Fail throws.
    void OpenSubtitle(const SubtitleSpec& s) {
        const AVCodec* codec = FindEncoder(s.codec);
        AVCodecContext* enc = avcodec_alloc_context3(codec);
        if (!enc) Fail("out of memory");
        m_subs.push_back(Sub{&s, qbav::CodecContextPtr(enc), nullptr, 0});
        enc->time_base = AVRational{1, 1000};
        // Without video, the subtitle canvas is 720×576.
        enc->width = m_spec.videoCodec.empty() ? 720 : m_spec.width;
        enc->height = m_spec.videoCodec.empty() ? 576 : m_spec.height;
        if (codec->type != AVMEDIA_TYPE_SUBTITLE) Fail("'" + s.codec + "' is no subtitle encoder");
        // DVD and DVB subtitles are bitmaps; every other subtitle encoder is treated as text and
        // gets the style header.
        const bool text =
            !(codec->id == AV_CODEC_ID_DVD_SUBTITLE || codec->id == AV_CODEC_ID_DVB_SUBTITLE);
        if (text) {
            enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(sizeof kSubtitleHeader));
            if (!enc->subtitle_header) Fail("out of memory");
            // The copy includes the terminating NUL, while the size given excludes it.
            std::memcpy(enc->subtitle_header, kSubtitleHeader, sizeof kSubtitleHeader);
            enc->subtitle_header_size = int(sizeof kSubtitleHeader - 1);
        }
        if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int err = avcodec_open2(enc, codec, nullptr);
        if (err < 0) Fail("cannot open subtitle encoder " + s.codec, err);
        AVStream* st = avformat_new_stream(m_oc.get(), nullptr);
        if (!st) Fail("out of memory");
        st->time_base = enc->time_base;
        err = avcodec_parameters_from_context(st->codecpar, enc);
        if (err < 0) Fail("cannot copy subtitle parameters", err);
        if (!s.language.empty()) av_dict_set(&st->metadata, "language", s.language.c_str(), 0);
        m_subs.back().st = st;
    }

    // Walks text cues first, then bitmap cues, in stored order, and returns infinity when the
    // track is done. With 2 text and 3 bitmap cues, next = 3 gives bitmapCues[1].start.
    double NextCueStart(const Sub& s) const {
        const size_t n = s.spec->textCues.size() + s.spec->bitmapCues.size();
        if (s.next >= n) return std::numeric_limits<double>::infinity();
        return s.next < s.spec->textCues.size()
                   ? s.spec->textCues[s.next].start
                   : s.spec->bitmapCues[s.next - s.spec->textCues.size()].start;
    }

    // The frame must be made writable again because the encoder may still hold the previous
    // buffer. AV_PICTURE_TYPE_NONE leaves the frame type to the encoder.
    void EncodeVideo(int index) {
        PaintFrame(index, m_rgb.data(), m_spec.width * 3, m_spec.width, m_spec.height);
        int err = av_frame_make_writable(m_vframe.get());
        if (err < 0) Fail("video frame not writable", err);
        const uint8_t* src[4] = {m_rgb.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {m_spec.width * 3, 0, 0, 0};
        sws_scale(m_sws.get(), src, srcStride, 0, m_spec.height, m_vframe->data,
                  m_vframe->linesize);
        m_vframe->pts = index;
        m_vframe->pict_type = AV_PICTURE_TYPE_NONE;
        Drain(m_venc.get(), m_vst, m_vframe.get());
    }

    // Sample values start at first + m_priming, while pts stays at first; Drain raises the audio
    // packets' timestamps by m_priming after encoding.
    void EncodeAudio(int64_t first, int count) {
        int err = av_frame_make_writable(m_aframe.get());
        if (err < 0) Fail("audio frame not writable", err);
        m_aframe->nb_samples = count;
        WriteAudioSamples(m_aframe.get(), first + m_priming, count, m_spec.channels,
                          m_spec.sampleRate);
        m_aframe->pts = first;
        Drain(m_aenc.get(), m_ast, m_aframe.get());
    }

    // Sends a frame (or the end when null) and writes every packet that comes out.
    void Drain(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
        // EAGAIN (wants more input) and EOF (fully flushed) end the loop; any other error throws.
        int err = avcodec_send_frame(enc, frame);
        if (err < 0) Fail(std::string("encoder ") + enc->codec->name + " refused a frame", err);
        for (;;) {
            err = avcodec_receive_packet(enc, m_pkt.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            if (err < 0) Fail(std::string("encoder ") + enc->codec->name + " failed", err);
            // Only audio packets are shifted by the priming, and only when it was not hidden by
            // the container.
            if (enc == m_aenc.get() && m_priming) {
                if (m_pkt->pts != AV_NOPTS_VALUE) m_pkt->pts += m_priming;
                if (m_pkt->dts != AV_NOPTS_VALUE) m_pkt->dts += m_priming;
            }
            // Encoder timestamps are converted to the stream's time base, which the muxer may have
            // altered.
            av_packet_rescale_ts(m_pkt.get(), enc->time_base, st->time_base);
            WritePacket(st);
        }
    }

    // Adds the stream's start offset to set timestamps only. av_interleaved_write_frame takes over
    // the packet's data, so m_pkt can be reused at once.
    void WritePacket(AVStream* st) {
        m_pkt->stream_index = st->index;
        const int64_t off = m_offset[st->index];
        if (m_pkt->pts != AV_NOPTS_VALUE) m_pkt->pts += off;
        if (m_pkt->dts != AV_NOPTS_VALUE) m_pkt->dts += off;
        int err = av_interleaved_write_frame(m_oc.get(), m_pkt.get());
        if (err < 0) Fail("cannot write a packet to " + m_path, err);
    }

    // Encodes the track's next cue as one rectangle and writes it as a key packet on the track's
    // stream.
    void EncodeCue(Sub& s) {
        const SubtitleSpec& spec = *s.spec;
        const bool text = s.next < spec.textCues.size();
        double start, end;
        AVSubtitleRect rect{};
        AVSubtitleRect* rects[1] = {&rect};
        AVSubtitle sub{};
        std::string line;
        std::vector<uint8_t> pixels;
        uint32_t palette[4] = {0, 0, 0, 0};
        if (text) {
            const TextCue& c = spec.textCues[s.next];
            start = c.start;
            end = c.end;
            // An ASS event line of read order, layer, style, name, margins, effect and text. Cue 0
            // with text "Hi" becomes "0,0,Default,,0,0,0,,Hi".
            line = std::to_string(s.next) + ",0,Default,,0,0,0,," + c.text;
            rect.type = SUBTITLE_ASS;
            rect.ass = line.data();
            sub.format = 1;
        } else {
            const BitmapCue& c = spec.bitmapCues[s.next - spec.textCues.size()];
            start = c.start;
            end = c.end;
            if (c.width <= 0 || c.height <= 0) Fail("empty bitmap cue");
            // Every pixel uses palette entry 1, an opaque ARGB colour from the cue's r, g, b; red
            // 255, 0, 0 gives 0xFFFF0000, while entry 0 stays zero.
            pixels.assign(size_t(c.width) * c.height, 1);
            palette[1] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            rect.type = SUBTITLE_BITMAP;
            rect.x = c.x;
            rect.y = c.y;
            rect.w = c.width;
            rect.h = c.height;
            rect.nb_colors = 4;
            rect.data[0] = pixels.data();
            rect.linesize[0] = c.width;
            rect.data[1] = reinterpret_cast<uint8_t*>(palette);
            sub.format = 0;
        }
        // next advances before the time check, which throws anyway on a bad cue.
        ++s.next;
        if (!(end > start)) Fail("a cue must end after it starts");
        sub.num_rects = 1;
        sub.rects = rects;
        sub.start_display_time = 0;
        // The display time is in milliseconds after pts, and pts is in microseconds: a cue from
        // 1.0 s to 2.5 s gives 1500 ms and pts 1000000.
        sub.end_display_time = uint32_t(std::lround((end - start) * 1000.0));
        sub.pts = std::llround(start * AV_TIME_BASE);

        // 4 MiB of room for one encoded cue; the packet then takes exactly the n bytes produced.
        std::vector<uint8_t> buf(size_t(4) << 20);
        int n = avcodec_encode_subtitle(s.enc.get(), buf.data(), int(buf.size()), &sub);
        if (n < 0) Fail(std::string("subtitle encoder ") + spec.codec + " failed", n);
        av_packet_unref(m_pkt.get());
        int err = av_new_packet(m_pkt.get(), n);
        if (err < 0) Fail("out of memory", err);
        std::memcpy(m_pkt->data, buf.data(), size_t(n));
        // Duration goes from milliseconds to the stream's time base; dts equals pts since
        // subtitles are not reordered.
        m_pkt->pts = av_rescale_q(sub.pts, AV_TIME_BASE_Q, s.st->time_base);
        m_pkt->dts = m_pkt->pts;
        m_pkt->duration = av_rescale_q(sub.end_display_time, AVRational{1, 1000}, s.st->time_base);
        m_pkt->flags |= AV_PKT_FLAG_KEY;
        WritePacket(s.st);
    }

    const MediaSpec& m_spec;
    std::string m_path;
    qbav::OutputFormatPtr m_oc;
    qbav::PacketPtr m_pkt;
    qbav::CodecContextPtr m_venc;
    AVStream* m_vst = nullptr;
    qbav::FramePtr m_vframe;
    qbav::SwsPtr m_sws;
    std::vector<uint8_t> m_rgb;
    qbav::CodecContextPtr m_aenc;
    AVStream* m_ast = nullptr;
    qbav::FramePtr m_aframe;
    int m_audioFrameSize = 1024;
    int m_priming = 0;
    std::vector<Sub> m_subs;
    // Start offset per stream index, in that stream's time base, added by WritePacket.
    std::map<int, int64_t> m_offset;
};

// Keeps the encoders' and muxers' chatter out of the test output while writing.
struct QuietLog {
    // Saves the current level, lowers it to errors only when it was more verbose, and restores it
    // on destruction, including when the writer throws.
    int level = av_log_get_level();
    QuietLog() {
        if (level > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    }
    ~QuietLog() { av_log_set_level(level); }
};

// Lists every spec field in a fixed order, so specs that differ get different keys. Doubles use 17
// digits so nearby values still differ, and each text is preceded by its length so a '|' inside it
// cannot merge two keys.
std::string SpecKey(const MediaSpec& s) {
    std::ostringstream k;
    k.precision(17);
    k << s.container << '|' << s.extension << '|' << s.videoCodec << '|' << s.width << 'x'
      << s.height << '|' << s.frameRate.num << '/' << s.frameRate.den << '|' << s.frameCount << '|'
      << s.gopSize << '|' << s.bFrames << '|' << s.sampleAspect.num << ':' << s.sampleAspect.den
      << '|' << int(s.pixelFormat) << '|' << s.threads << '|' << s.startTime << '|' << s.audioCodec
      << '|' << s.sampleRate << '|' << s.channels << '|' << s.channelMask << '|' << s.audioDuration
      << '|' << s.audioBitRate;
    for (const SubtitleSpec& sub : s.subtitles) {
        k << "|sub:" << sub.codec << ':' << sub.language;
        for (const TextCue& c : sub.textCues)
            k << "|t" << c.start << ',' << c.end << ',' << c.text.size() << ':' << c.text;
        for (const BitmapCue& c : sub.bitmapCues)
            k << "|b" << c.start << ',' << c.end << ',' << c.x << ',' << c.y << ',' << c.width
              << ',' << c.height << ',' << int(c.r) << ',' << int(c.g) << ',' << int(c.b);
    }
    return k.str();
}

}  // namespace

// FNV-1a, to name cached files after their parameters.
uint64_t HashKey(const std::string& key) {
    // 64-bit FNV-1a: each byte is XORed in and then multiplied by the prime, wrapping modulo 2^64.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Returns the cached path for key, or makes it with write(path) once.
std::string CachedFile(const std::string& key, const std::string& nameHint,
                       const std::string& extension,
                       const std::function<void(const std::string&)>& write) {
    // The cache lives for the whole process, and the lock is held during write, so concurrent
    // callers wait and each key is written at most once per success.
    static std::mutex mutex;
    static std::map<std::string, std::string> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // 16 hex digits plus the terminating NUL.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(HashKey(key)));
    std::string path = TempDir() + "/" + nameHint + "-" + hash;
    if (!extension.empty()) path += "." + extension;
    // The file is written under a hidden temporary name and renamed when done, so the final path
    // only ever names a finished file.
    const std::string part = TempDir() + "/.writing-" + hash;
    try {
        write(part);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
    std::filesystem::rename(part, path);
    cache.emplace(key, path);
    return path;
}

// The "media|" prefix keeps these keys apart from other kinds passed to CachedFile; QuietLog lasts
// for the whole write.
std::string WriteMedia(const MediaSpec& spec, const std::string& nameHint) {
    return CachedFile("media|" + SpecKey(spec), nameHint, spec.extension,
                      [&](const std::string& path) {
                          QuietLog quiet;
                          MediaWriter writer(spec, path);
                          writer.Run();
                      });
}

// No video, or a non-positive rate numerator, means 0; 50 frames at 25/1 last 2.0 s.
double VideoDuration(const MediaSpec& spec) {
    if (spec.videoCodec.empty() || spec.frameRate.num <= 0) return 0.0;
    return spec.frameCount / av_q2d(spec.frameRate);
}

// A negative audioDuration makes audio last as long as the video.
double AudioDuration(const MediaSpec& spec) {
    if (spec.audioCodec.empty()) return 0.0;
    return spec.audioDuration >= 0 ? spec.audioDuration : VideoDuration(spec);
}

// Rounded to the nearest sample: 2.0 s at 44100 Hz gives 88200.
int64_t AudioSampleCount(const MediaSpec& spec) {
    return std::llround(AudioDuration(spec) * spec.sampleRate);
}

// Lets callers check for an encoder without the exception FindEncoder throws.
bool HasEncoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

}  // namespace fixtures
