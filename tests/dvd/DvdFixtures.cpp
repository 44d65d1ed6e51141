// DVD fixtures: program streams over libavformat's "dvd" muxer, title sets
// authored by dvdauthor, and libavformat's own view of their payloads.
#include "DvdFixtures.h"

#include "Fixtures.h"
#include "FixturesInternal.h"
#include "LibavOwners.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace dvdfix {

namespace {

// Forwards to the shared fixture failure, which does not return.
[[noreturn]] void Fail(const std::string& what, int err = 0) { fixtures::Fail(what, err); }

// Encoder state for one audio stream. next and total count samples per channel at 48 kHz. bits is
// the requested depth, which is only consulted for 24-bit LPCM.
struct Track {
    qbav::CodecContextPtr enc;
    AVStream* st = nullptr;
    qbav::FramePtr frame;
    int frameSize = 0;
    int64_t next = 0;   // next sample
    int64_t total = 0;  // samples to write
    int bits = 16;
};

// Writes one synthetic program stream for a ProgramSpec: MPEG-2 video at 352x288 and 25 fps, the
// requested audio tracks and an optional subpicture cue, interleaved by time. It holds a reference
// to the spec, so the spec must outlive the writer.
class ProgramWriter {
public:
    ProgramWriter(const ProgramSpec& spec, const std::string& path) : m_spec(spec), m_path(path) {}

    void Run() {
        AVFormatContext* oc = nullptr;
        int err =
            avformat_alloc_output_context2(&oc, nullptr, m_spec.muxer.c_str(), m_path.c_str());
        m_oc.reset(oc);
        if (err < 0 || !m_oc) Fail("no '" + m_spec.muxer + "' muxer", err);
        m_pkt.reset(av_packet_alloc());
        OpenVideo();
        // Audio lasts as long as the video. For example, 100 frames at 25 fps is 4 s, which is
        // 192000 samples.
        const int64_t samples = int64_t(m_spec.frames) * 48000 / 25;
        // Streams are created in this order: video, then each AC-3 track, MP2, LPCM, DTS and
        // subpicture. Stream indexes follow that order.
        for (int i = 0; i < m_spec.ac3Streams; ++i) OpenAudio("ac3", 2, 16, samples);
        if (m_spec.mp2) OpenAudio("mp2", 2, 16, samples);
        if (m_spec.lpcmChannels > 0)
            OpenAudio("pcm_dvd", m_spec.lpcmChannels, m_spec.lpcmBits, samples);
        if (m_spec.dts) OpenAudio("dca", 2, 16, samples);
        if (m_spec.subpicture) OpenSubpicture();
        AVDictionary* opts = nullptr;
        // The DVD-style muxers get a fixed mux rate and 2048-byte packets, the size of a DVD
        // sector.
        if (m_spec.muxer == "dvd" || m_spec.muxer == "vob") {
            av_dict_set(&opts, "muxrate", "10080000", 0);
            av_dict_set(&opts, "packetsize", "2048", 0);
        }
        err = avio_open(&m_oc->pb, m_path.c_str(), AVIO_FLAG_WRITE);
        if (err < 0) Fail("cannot create " + m_path, err);
        // The header is written only after every stream has been created.
        err = avformat_write_header(m_oc.get(), &opts);
        av_dict_free(&opts);
        if (err < 0) Fail("cannot write the program stream header", err);

        const double inf = std::numeric_limits<double>::infinity();
        int frame = 0;
        bool cueDone = !m_spec.subpicture;
        // Each pass emits whichever item is due first: the next video frame, the earliest audio
        // frame across all tracks, or the single subpicture cue at 0.4 s. On a tie, the cue goes
        // first, then video. Finished sources count as infinitely late, and the loop ends when all
        // three are.
        for (;;) {
            double tv = frame < m_spec.frames ? frame / 25.0 : inf;
            double ta = inf;
            Track* next = nullptr;
            for (Track& t : m_audio) {
                if (t.next >= t.total) continue;
                double at = double(t.next) / 48000.0;
                if (at < ta) {
                    ta = at;
                    next = &t;
                }
            }
            double ts = cueDone ? inf : 0.4;
            if (tv == inf && ta == inf && ts == inf) break;
            // For example, video frame 10 falls at 0.4 s, the same time as the cue, so the cue is
            // written first.
            if (ts <= tv && ts <= ta) {
                EncodeCue();
                cueDone = true;
            } else if (tv <= ta) {
                EncodeVideo(frame++);
            } else {
                // Reaching here means ta is finite and earlier than tv, so next was set in the
                // scan above.
                EncodeAudio(*next);
            }
        }
        // Null frames flush each encoder, so packets still held back for B-frames are written
        // before the trailer.
        Drain(m_venc.get(), m_vst, nullptr);
        for (Track& t : m_audio) Drain(t.enc.get(), t.st, nullptr);
        err = av_write_trailer(m_oc.get());
        if (err < 0) Fail("cannot finish " + m_path, err);
        avio_closep(&m_oc->pb);
    }

private:
    // Opens mpeg2video at a fixed quantiser, with the GOP length from the spec, up to two B-frames
    // and a 16/11 aspect ratio. The scene-change threshold is set very high so that key frames
    // follow the GOP alone.
    void OpenVideo() {
        const AVCodec* codec = avcodec_find_encoder_by_name("mpeg2video");
        if (!codec) Fail("no mpeg2video encoder");
        m_venc.reset(avcodec_alloc_context3(codec));
        m_venc->width = 352;
        m_venc->height = 288;
        m_venc->pix_fmt = AV_PIX_FMT_YUV420P;
        m_venc->time_base = AVRational{1, 25};
        m_venc->framerate = AVRational{25, 1};
        m_venc->gop_size = m_spec.gop;
        m_venc->max_b_frames = 2;
        m_venc->sample_aspect_ratio = AVRational{16, 11};
        // QSCALE with global_quality set to FF_QP2LAMBDA * 4 fixes the quantiser at 4.
        m_venc->flags |= AV_CODEC_FLAG_QSCALE;
        m_venc->global_quality = FF_QP2LAMBDA * 4;
        m_venc->rc_buffer_size = 224 * 1024 * 8;
        m_venc->rc_max_rate = 9000000;
        m_venc->thread_count = 1;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "sc_threshold", "1000000000", 0);
        int err = avcodec_open2(m_venc.get(), codec, &opts);
        av_dict_free(&opts);
        if (err < 0) Fail("cannot open mpeg2video", err);
        m_vst = avformat_new_stream(m_oc.get(), nullptr);
        m_vst->time_base = AVRational{1, 25};
        avcodec_parameters_from_context(m_vst->codecpar, m_venc.get());
        m_vframe.reset(av_frame_alloc());
        m_vframe->format = AV_PIX_FMT_YUV420P;
        m_vframe->width = 352;
        m_vframe->height = 288;
        if (av_frame_get_buffer(m_vframe.get(), 0) < 0) Fail("out of memory");
        // Each frame is painted into this RGB24 buffer and then converted by swscale into the
        // YUV420P frame.
        m_rgb.resize(352 * 288 * 3);
        m_sws.reset(sws_getContext(352, 288, AV_PIX_FMT_RGB24, 352, 288, AV_PIX_FMT_YUV420P,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_sws) Fail("no rgb24 to yuv420p conversion");
    }

    // Opens one 48 kHz audio encoder and appends its Track. samples is the per-channel total for
    // the stream.
    void OpenAudio(const char* name, int channels, int bits, int64_t samples) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) Fail(std::string("no ") + name + " encoder");
        Track t;
        t.enc.reset(avcodec_alloc_context3(codec));
        t.enc->sample_rate = 48000;
        t.bits = bits;
        // The encoder's first listed sample format is the default. pcm_dvd uses S32 for 24 bits
        // and S16 otherwise, and mp2 is forced to S16.
        t.enc->sample_fmt = codec->sample_fmts[0];
        if (std::string(name) == "pcm_dvd")
            t.enc->sample_fmt = bits == 24 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
        if (std::string(name) == "mp2") t.enc->sample_fmt = AV_SAMPLE_FMT_S16;
        if (std::string(name) == "dca") t.enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (bits == 24) t.enc->bits_per_raw_sample = 24;
        // Starts from the default layout for the channel count, then switches to the first layout
        // the encoder lists with that same count.
        av_channel_layout_default(&t.enc->ch_layout, channels);
        for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l)
            if (l->nb_channels == channels) {
                av_channel_layout_uninit(&t.enc->ch_layout);
                av_channel_layout_copy(&t.enc->ch_layout, l);
                break;
            }
        // pcm_dvd gets no set bit rate, DTS gets 768000 and the other codecs 192000.
        t.enc->bit_rate = std::string(name) == "pcm_dvd" ? 0
                          : std::string(name) == "dca"   ? 768000
                                                         : 192000;
        t.enc->time_base = AVRational{1, 48000};
        int err = avcodec_open2(t.enc.get(), codec, nullptr);
        if (err < 0) Fail(std::string("cannot open ") + name, err);
        t.st = avformat_new_stream(m_oc.get(), nullptr);
        t.st->time_base = AVRational{1, 48000};
        avcodec_parameters_from_context(t.st->codecpar, t.enc.get());
        // An encoder reporting no fixed frame size gets 960 samples per frame, which is 20 ms at
        // 48 kHz.
        t.frameSize = t.enc->frame_size > 0 ? t.enc->frame_size : 960;
        t.total = samples;
        t.frame.reset(av_frame_alloc());
        t.frame->format = t.enc->sample_fmt;
        t.frame->sample_rate = 48000;
        t.frame->nb_samples = t.frameSize;
        av_channel_layout_copy(&t.frame->ch_layout, &t.enc->ch_layout);
        if (av_frame_get_buffer(t.frame.get(), 0) < 0) Fail("out of memory");
        m_audio.push_back(std::move(t));
    }

    // Opens the dvdsub encoder with a millisecond time base, sized to match the video.
    void OpenSubpicture() {
        const AVCodec* codec = avcodec_find_encoder_by_name("dvdsub");
        if (!codec) Fail("no dvdsub encoder");
        m_senc.reset(avcodec_alloc_context3(codec));
        m_senc->time_base = AVRational{1, 1000};
        m_senc->width = 352;
        m_senc->height = 288;
        int err = avcodec_open2(m_senc.get(), codec, nullptr);
        if (err < 0) Fail("cannot open dvdsub", err);
        m_sst = avformat_new_stream(m_oc.get(), nullptr);
        m_sst->time_base = AVRational{1, 1000};
        avcodec_parameters_from_context(m_sst->codecpar, m_senc.get());
        av_dict_set(&m_sst->metadata, "language", "eng", 0);
    }

    void EncodeVideo(int index) {
        // The picture is chosen by firstFrame + index, so programs with different firstFrame
        // values show different pictures.
        fixtures::PaintFrame(m_spec.firstFrame + index, m_rgb.data(), 352 * 3, 352, 288);
        av_frame_make_writable(m_vframe.get());
        const uint8_t* src[4] = {m_rgb.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {352 * 3, 0, 0, 0};
        sws_scale(m_sws.get(), src, stride, 0, 288, m_vframe->data, m_vframe->linesize);
        // pts counts frames, because the encoder time base is 1/25.
        m_vframe->pts = index;
        Drain(m_venc.get(), m_vst, m_vframe.get());
    }

    void EncodeAudio(Track& t) {
        // The last frame may be short. For example, with 192000 samples and mp2's 1152-sample
        // frames, 166 full frames leave a final frame of 768.
        const int n = int(std::min<int64_t>(t.frameSize, t.total - t.next));
        av_frame_make_writable(t.frame.get());
        t.frame->nb_samples = n;
        const int channels = t.enc->ch_layout.nb_channels;
        const AVSampleFormat fmt = t.enc->sample_fmt;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                // Samples come from fixtures::ExpectedSample, indexed by absolute sample and
                // channel, so decoded audio can be checked against the same function.
                const int16_t s = fixtures::ExpectedSample(t.next + i, c, 48000);
                // 24-bit LPCM: the low byte carries a pattern of its own so the
                // 24-to-16 rounding is exercised.
                const int32_t wide =
                    (int32_t(s) << 16) |
                    (t.bits == 24 ? (((int(t.next + i) * 37 + c * 11) & 0xFF) << 8) : 0);
                // Interleaved formats write to slot i * channels + c of plane 0. Planar formats
                // write slot i of plane c.
                switch (fmt) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(t.frame->data[0])[i * channels + c] = s;
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(t.frame->data[0])[i * channels + c] = wide;
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(t.frame->extended_data[c])[i] = s / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(t.frame->extended_data[c])[i] = s;
                    break;
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<int32_t*>(t.frame->extended_data[c])[i] = wide;
                    break;
                default:
                    Fail("unexpected encoder sample format");
                }
            }
        // pts counts samples, because the audio time base is 1/48000.
        t.frame->pts = t.next;
        t.next += n;
        Drain(t.enc.get(), t.st, t.frame.get());
    }

    // Encodes one bitmap subtitle: a 200x40 rectangle at (76,230) filled with colour index 1,
    // which is palette entry 0xFFFFFFFF. It is shown for 800 ms starting at 0.4 s.
    void EncodeCue() {
        std::vector<uint8_t> pixels(size_t(200) * 40, 1);
        uint32_t palette[4] = {0, 0xFFFFFFFFu, 0, 0};
        AVSubtitleRect rect{};
        AVSubtitleRect* rects[1] = {&rect};
        rect.type = SUBTITLE_BITMAP;
        rect.x = 76;
        rect.y = 230;
        rect.w = 200;
        rect.h = 40;
        rect.nb_colors = 4;
        rect.data[0] = pixels.data();
        rect.linesize[0] = 200;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        AVSubtitle sub{};
        sub.num_rects = 1;
        sub.rects = rects;
        sub.end_display_time = 800;
        // AVSubtitle pts is in microseconds, so 400000 is 0.4 s, the cue time used in Run.
        sub.pts = 400000;
        std::vector<uint8_t> buf(1 << 20);
        int n = avcodec_encode_subtitle(m_senc.get(), buf.data(), int(buf.size()), &sub);
        if (n < 0) Fail("dvdsub failed", n);
        av_packet_unref(m_pkt.get());
        av_new_packet(m_pkt.get(), n);
        std::memcpy(m_pkt->data, buf.data(), size_t(n));
        // Timestamps are set in milliseconds and then rescaled into the stream's time base.
        m_pkt->pts = m_pkt->dts = 400;
        m_pkt->duration = 800;
        m_pkt->stream_index = m_sst->index;
        av_packet_rescale_ts(m_pkt.get(), AVRational{1, 1000}, m_sst->time_base);
        int err = av_interleaved_write_frame(m_oc.get(), m_pkt.get());
        if (err < 0) Fail("cannot write a subpicture", err);
    }

    // Sends a frame, or null to flush, then writes every packet the encoder returns. An EOF reply
    // to a flush is accepted.
    void Drain(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
        int err = avcodec_send_frame(enc, frame);
        if (err < 0 && !(frame == nullptr && err == AVERROR_EOF))
            Fail("encoder refused a frame", err);
        for (;;) {
            err = avcodec_receive_packet(enc, m_pkt.get());
            // EAGAIN means the encoder needs more input. EOF means it has been fully flushed.
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            if (err < 0) Fail("encoder failed", err);
            // Packets are rescaled from the encoder's time base to the stream's, which the muxer
            // may have changed when writing the header.
            av_packet_rescale_ts(m_pkt.get(), enc->time_base, st->time_base);
            m_pkt->stream_index = st->index;
            err = av_interleaved_write_frame(m_oc.get(), m_pkt.get());
            if (err < 0) Fail("cannot write a packet", err);
        }
    }

    const ProgramSpec& m_spec;
    std::string m_path;
    qbav::OutputFormatPtr m_oc;
    qbav::PacketPtr m_pkt;
    qbav::CodecContextPtr m_venc;
    AVStream* m_vst = nullptr;
    qbav::FramePtr m_vframe;
    qbav::SwsPtr m_sws;
    std::vector<uint8_t> m_rgb;
    std::vector<Track> m_audio;
    qbav::CodecContextPtr m_senc;
    AVStream* m_sst = nullptr;
};

// Lowers libav logging to errors for its lifetime and restores the earlier level when destroyed.
struct QuietLog {
    int level = av_log_get_level();
    QuietLog() { av_log_set_level(AV_LOG_ERROR); }
    ~QuietLog() { av_log_set_level(level); }
};

// Runs a program with arguments and environment additions; output goes to log.
void Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
         const std::string& log, const std::string& cwd) {
    // The child adds the environment entries, changes to cwd and sends stdout and stderr to the
    // log, then executes args[0] through PATH. It exits 126 if chdir fails and 127 if exec fails.
    // The parent waits and fails with the first 2000 characters of the log on any abnormal or
    // nonzero exit.
    pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        // putenv keeps the pointer it is given; these strings stay alive in the child until exec.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (chdir(cwd.c_str()) != 0) _exit(126);
        FILE* f = std::fopen(log.c_str(), "w");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        Fail(args[0] + " failed: " + text.str().substr(0, 2000));
    }
}

// Collects the VTS_01_1 to VTS_01_9 VOB files in order and stops at the first one missing. lower
// selects lowercase file names.
std::vector<std::string> VobsOf(const std::string& folder, bool lower) {
    std::vector<std::string> vobs;
    for (int i = 1; i < 10; ++i) {
        std::string name =
            std::string(lower ? "vts_01_" : "VTS_01_") + char('0' + i) + (lower ? ".vob" : ".VOB");
        if (!fs::exists(folder + "/" + name)) break;
        vobs.push_back(folder + "/" + name);
    }
    return vobs;
}

}  // namespace

// Writes a dvdauthor XML file for one title set with fixed PAL 4:3 video, AC-3, MP2 and PCM audio
// and one subpicture. Each title becomes one pgc, and each ProgramSpec one vob in it. dvdauthor
// then runs in a fresh folder, and the paths of the resulting IFO and VOB files are returned.
TitleSet AuthorTitleSet(const std::vector<std::vector<ProgramSpec>>& titles, bool chapters) {
    const std::string work = NewFolder("author");
    const std::string xml = work + "/dvd.xml";
    std::ofstream x(xml);
    x << "<dvdauthor dest=\"" << work << "/out\">\n"
      << " <vmgm/>\n"
      << " <titleset>\n"
      << "  <titles>\n"
      << "   <video format=\"pal\" aspect=\"4:3\"/>\n"
      << "   <audio format=\"ac3\" lang=\"en\"/>\n"
      << "   <audio format=\"mp2\" lang=\"de\"/>\n"
      << "   <audio format=\"pcm\" lang=\"fr\"/>\n"
      << "   <subpicture lang=\"en\"/>\n";
    for (size_t t = 0; t < titles.size(); ++t) {
        x << "   <pgc>";
        for (const ProgramSpec& p : titles[t]) {
            // ProgramStream supplies the path of the program stream file for the spec.
            x << "<vob file=\"" << ProgramStream(p) << "\"";
            if (t == 0 && chapters) {
                x << " chapters=\"0";
                // Only the first title gets chapters: a mark at 0 and one at each whole second
                // before its end. For example, 100 frames is 4 s, giving "0,0:01,0:02,0:03".
                for (int s = 1; s < p.frames / 25; ++s) x << ",0:" << (s < 10 ? "0" : "") << s;
                x << "\"";
            }
            x << "/>";
        }
        x << "</pgc>\n";
    }
    x << "  </titles>\n"
      << " </titleset>\n"
      << "</dvdauthor>\n";
    x.close();
    // dvdauthor wants the television standard from its environment.
    Run({"dvdauthor", "-x", xml}, {"VIDEO_FORMAT=PAL"}, work + "/dvdauthor.log", work);
    TitleSet set;
    set.folder = work + "/out/VIDEO_TS";
    set.ifo = set.folder + "/VTS_01_0.IFO";
    set.vobs = VobsOf(set.folder, false);
    if (!fs::exists(set.ifo) || set.vobs.empty()) Fail("dvdauthor made no title set");
    return set;
}

namespace {

// Builds three titles, all with subpicture: a alone, b, and a followed by c, with chapters on the
// first. The result must be a single VOB file.
TitleSet MakeAuthoredSet() {
    ProgramSpec a;
    a.subpicture = true;
    ProgramSpec b = a;
    b.frames = 25;
    b.firstFrame = 100;
    ProgramSpec c = a;
    c.frames = 30;
    c.firstFrame = 200;
    TitleSet set = AuthorTitleSet({{a}, {b}, {a, c}}, true);
    if (set.vobs.size() != 1) Fail("dvdauthor made more than one VOB file");
    return set;
}

}  // namespace

// mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with owner-only
// permissions.
std::string NewFolder(const std::string& hint) {
    std::string tmpl = fixtures::TempDir() + "/" + hint + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) Fail("mkdtemp failed for " + tmpl);
    return buf.data();
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream state after the write reports any write failure.
    if (!out) Fail("cannot write " + path);
}

// The cache key lists every field of the spec, so specs that differ in any field get separate
// files. The "mpeg2video" muxer writes an elementary stream, named with .m2v.
std::string ProgramStream(const ProgramSpec& spec) {
    std::ostringstream key;
    key << "dvdps|" << spec.frames << '|' << spec.gop << '|' << spec.firstFrame << '|'
        << spec.ac3Streams << '|' << spec.mp2 << '|' << spec.lpcmChannels << '|' << spec.lpcmBits
        << '|' << spec.subpicture << '|' << spec.muxer << '|' << spec.dts;
    const char* extension = spec.muxer == "mpeg2video" ? "m2v" : "mpg";
    // When called, the lambda writes the program stream to the given path with libav logging
    // quieted.
    return fixtures::CachedFile(key.str(), "program", extension, [&](const std::string& path) {
        QuietLog quiet;
        ProgramWriter w(spec, path);
        w.Run();
    });
}

// Authored once per process through call_once, which is also safe across threads. Every call
// returns the same set.
const TitleSet& AuthoredSet() {
    static std::once_flag once;
    static TitleSet set;
    std::call_once(once, [] { set = MakeAuthoredSet(); });
    return set;
}

int64_t SplitSector() {
    // Inside title 1 (the second program, sectors 379 to 571 of 807).
    const TitleSet& set = AuthoredSet();
    // The sector count is the VOB size in 2048-byte sectors. The split falls at 59% of it, so 807
    // sectors gives sector 476.
    const int64_t sectors = int64_t(fs::file_size(set.vobs[0]) / 2048);
    return sectors * 59 / 100;
}

// Copies the IFO and cuts the single VOB at a sector boundary into VTS_01_1 and VTS_01_2, so one
// program is split across the two files.
const TitleSet& SplitSet() {
    static std::once_flag once;
    static TitleSet set;
    std::call_once(once, [] {
        const TitleSet& whole = AuthoredSet();
        const std::string folder = NewFolder("split") + "/VIDEO_TS";
        fs::create_directories(folder);
        fs::copy_file(whole.ifo, folder + "/VTS_01_0.IFO");
        const std::vector<uint8_t> vob = ReadFile(whole.vobs[0]);
        const size_t cut = size_t(SplitSector()) * 2048;
        WriteFile(folder + "/VTS_01_1.VOB",
                  std::vector<uint8_t>(vob.begin(), vob.begin() + long(cut)));
        WriteFile(folder + "/VTS_01_2.VOB",
                  std::vector<uint8_t>(vob.begin() + long(cut), vob.end()));
        set.folder = folder;
        set.ifo = folder + "/VTS_01_0.IFO";
        set.vobs = VobsOf(folder, false);
    });
    return set;
}

// The same title set under lowercase file names, in a folder whose parent name contains a dot.
const TitleSet& LowerCaseSet() {
    static std::once_flag once;
    static TitleSet set;
    std::call_once(once, [] {
        const TitleSet& whole = AuthoredSet();
        const std::string folder = NewFolder("my.dvd") + "/video_ts";
        fs::create_directories(folder);
        fs::copy_file(whole.ifo, folder + "/vts_01_0.ifo");
        fs::copy_file(whole.vobs[0], folder + "/vts_01_1.vob");
        set.folder = folder;
        set.ifo = folder + "/vts_01_0.ifo";
        set.vobs = VobsOf(folder, true);
    });
    return set;
}

// Demuxes each file with the "mpeg" demuxer, with parsing turned off so packets are taken as
// muxed. Results are grouped by stream id, with ids of 0x100 and above folded to their low byte
// (0x180 becomes 0x80). For each id it keeps the concatenated bytes, each packet, and pts in 90
// kHz units, with a missing pts kept as AV_NOPTS_VALUE.
Demuxed DemuxWithLibav(const std::vector<std::string>& files) {
    Demuxed out;
    QuietLog quiet;
    for (const std::string& file : files) {
        AVFormatContext* raw = avformat_alloc_context();
        raw->flags |= AVFMT_FLAG_NOPARSE;
        const AVInputFormat* fmt = av_find_input_format("mpeg");
        // avformat_open_input frees the context when it fails.
        int err = avformat_open_input(&raw, file.c_str(), fmt, nullptr);
        if (err < 0) Fail("libavformat cannot open " + file, err);
        const qbav::InputFormatPtr ic(raw);
        const qbav::PacketPtr pkt(av_packet_alloc());
        while (av_read_frame(ic.get(), pkt.get()) >= 0) {
            const int id = ic->streams[pkt->stream_index]->id;
            const int key = id >= 0x100 ? (id & 0xFF) : id;
            out.bytes[key].insert(out.bytes[key].end(), pkt->data, pkt->data + pkt->size);
            out.packets[key].emplace_back(pkt->data, pkt->data + pkt->size);
            out.pts[key].push_back(pkt->pts == AV_NOPTS_VALUE
                                       ? AV_NOPTS_VALUE
                                       : av_rescale_q(pkt->pts,
                                                      ic->streams[pkt->stream_index]->time_base,
                                                      AVRational{1, 90000}));
            // The packet is unreferenced before the next read reuses it.
            av_packet_unref(pkt.get());
        }
    }
    return out;
}

}  // namespace dvdfix
