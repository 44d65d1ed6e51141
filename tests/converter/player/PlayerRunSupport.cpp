// Runs of the player in child processes, and the fixtures they play.
#include "PlayerRunSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace playerrun {

namespace fs = std::filesystem;

// Each call takes the next value of one process-wide counter, whatever the hint, so two calls
// never share a folder: the first call NewFolder("probe") gives TempDir()/probe-1 and a later
// NewFolder("qbplay") gives qbplay-2. create_directories also creates any missing parents.
std::string NewFolder(const std::string& hint) {
    static std::atomic<int> counter{0};
    const std::string folder = fixtures::TempDir() + "/" + hint + "-" + std::to_string(++counter);
    fs::create_directories(folder);
    return folder;
}

namespace {

// Turns a finished child into a PlayerRun. It reads the samples the disk audio driver wrote to the
// file that HeadlessEnv named. It then parses the child's stdout. Picture lines count only when
// all five leading fields parse, as in "picture 3 pts=0.120 index=3 size=320x240 window=320x240
// audio=19200". The window and audio fields are optional and keep their defaults when absent.
PlayerRun Finish(ChildResult child, const std::string& folder) {
    PlayerRun run;
    run.child = std::move(child);
    run.folder = folder;
    run.audio = fixtures::ReadSamples(folder + "/sdl-audio.raw");
    for (const std::string& line : LinesStartingWith(run.child.out, "picture ")) {
        PictureLine p;
        if (sscanf(line.c_str(), "picture %d pts=%lf index=%d size=%dx%d", &p.n, &p.pts, &p.index,
                   &p.width, &p.height) == 5) {
            if (const char* w = strstr(line.c_str(), " window="))
                sscanf(w, " window=%dx%d", &p.windowWidth, &p.windowHeight);
            // The offset 7 is the length of " audio=", so atoll starts at the digits.
            if (const char* a = strstr(line.c_str(), " audio=")) p.audioBytes = atoll(a + 7);
            run.pictures.push_back(p);
        }
    }
    for (const std::string& line : LinesStartingWith(run.child.out, "action ")) {
        ActionLine a;
        const size_t after = line.find(" after ");
        // The offset 7 skips "action ". Given "action key:left after 12 audio=96000", action
        // becomes "key:left" and after becomes 12. Without " after ", action is the whole rest of
        // the line.
        a.action = line.substr(7, after == std::string::npos ? std::string::npos : after - 7);
        if (after != std::string::npos) a.after = atoi(line.c_str() + after + 7);
        if (const char* b = strstr(line.c_str(), " audio=")) a.audioBytes = atoll(b + 7);
        run.actions.push_back(a);
    }
    return run;
}

// The headless drivers send video nowhere and write the sound to sdl-audio.raw in the run's
// folder. A delay of 0 lets the disk driver write without pacing. The caller's pairs are appended
// after these defaults, so a pair for the same name comes later in the list.
std::vector<std::pair<std::string, std::string>> HeadlessEnv(
    const std::string& folder, const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"SDL_VIDEODRIVER", "dummy"},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", folder + "/sdl-audio.raw"},
        {"SDL_DISKAUDIODELAY", "0"},
        {"SDL_AUDIO_CHANNELS", ""},
    };
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace

// argv[0] is the probe itself, followed by the probe's own options. Then "--" comes before the
// player's arguments, so the two sets of options stay apart.
PlayerRun RunProbe(const std::vector<std::string>& probeArgs,
                   const std::vector<std::string>& playerArgs,
                   const std::vector<std::pair<std::string, std::string>>& env, int limitMs) {
    const std::string folder = NewFolder("probe");
    std::vector<std::string> args = {ProbePath()};
    args.insert(args.end(), probeArgs.begin(), probeArgs.end());
    args.push_back("--");
    args.insert(args.end(), playerArgs.begin(), playerArgs.end());
    return Finish(RunChild(ProbePath(), args, HeadlessEnv(folder, env), folder, limitMs), folder);
}

PlayerRun RunQbplay(const std::vector<std::string>& playerArgs,
                    const std::vector<std::pair<std::string, std::string>>& env, int limitMs) {
    const std::string folder = NewFolder("qbplay");
    std::vector<std::string> args = {QbplayPath()};
    args.insert(args.end(), playerArgs.begin(), playerArgs.end());
    return Finish(RunChild(QbplayPath(), args, HeadlessEnv(folder, env), folder, limitMs), folder);
}

// The index counts interleaved samples, not frames. For stereo, frame f starts at index 2f. An
// empty or all-zero vector gives -1.
long FirstAudible(const std::vector<int16_t>& data) {
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i] != 0) return static_cast<long>(i);
    return -1;
}

std::string ShortAv() {
    // 50 frames at the spec's 25 fps is 2 s, with FLAC audio added to the video.
    fixtures::MediaSpec s = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 50);
    s.audioCodec = "flac";
    s.sampleRate = 48000;
    s.channels = 2;
    return fixtures::WriteMedia(s, "qbplay_av");
}

std::string ShortVideoOnly() {
    fixtures::MediaSpec s = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 50);
    return fixtures::WriteMedia(s, "qbplay_video");
}

std::string Pal43() { return fixtures::Mpeg2DvdSub(); }

std::string LongVideo() {
    fixtures::MediaSpec s = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 800);
    s.width = 160;
    s.height = 120;
    s.frameRate = AVRational{10, 1};
    s.gopSize = 10;
    s.bFrames = false;
    return fixtures::WriteMedia(s, "qbplay_long");
}

// The file is built once and reused while it exists. Packets of an interleaved source are
// regrouped by (second, kind) and written in that key order.
std::string ChunkedAv() {
    const std::string path = fixtures::TempDir() + "/qbplay_chunked.mkv";
    if (fs::exists(path)) return path;
    fixtures::MediaSpec spec = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 35);
    spec.width = 160;
    spec.height = 120;
    spec.audioCodec = "flac";
    spec.sampleRate = 48000;
    spec.channels = 2;
    const std::string source = fixtures::WriteMedia(spec, "qbplay_interleaved");

    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, source.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("chunked fixture: open the source");
    qbav::InputFormatPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
        throw std::runtime_error("chunked fixture: stream information");
    // Packets by chunk (whole seconds of their time), video first.
    std::map<std::pair<int64_t, int>, std::vector<qbav::PacketPtr>> chunks;
    qbav::PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const AVStream* st = in->streams[pkt->stream_index];
        // The decode time is preferred, with the presentation time used when no decode time is
        // set.
        const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        // av_rescale_q rounds to the nearest second. A packet at 0.6 s therefore lands in chunk 1,
        // and one at 0.4 s lands in chunk 0.
        const int64_t second = av_rescale_q(ts, st->time_base, AVRational{1, 1});
        // The map orders keys by second first, then by this order value. Chunk (1,0) of video
        // therefore comes after (0,1) of audio and before (1,1); within a key, read order is kept.
        const int order = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : 1;
        qbav::PacketPtr owned(av_packet_alloc());
        // The data moves into its own packet, which leaves pkt blank for the next av_read_frame.
        av_packet_move_ref(owned.get(), pkt.get());
        chunks[{second, order}].push_back(std::move(owned));
    }

    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str()) < 0)
        throw std::runtime_error("chunked fixture: no matroska muxer");
    const qbav::OutputFormatPtr out(oc);
    // Output streams are created in input order, so stream index i means the same stream on both
    // sides.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = avformat_new_stream(oc, nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) < 0)
            throw std::runtime_error("chunked fixture: stream");
        st->time_base = in->streams[i]->time_base;
    }
    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(oc, nullptr) < 0)
        throw std::runtime_error("chunked fixture: header");
    for (auto& [key, packets] : chunks)
        for (qbav::PacketPtr& p : packets) {
            const int index = p->stream_index;
            // The muxer may choose its own time base when the header is written, so each packet is
            // converted from the input's time base.
            av_packet_rescale_ts(p.get(), in->streams[index]->time_base,
                                 oc->streams[index]->time_base);
            // av_write_frame keeps the given order. An interleaving write would sort packets by
            // time and undo the chunks.
            if (av_write_frame(oc, p.get()) < 0)
                throw std::runtime_error("chunked fixture: packet");
        }
    av_write_trailer(oc);
    return path;
}

// The scan walks frame by frame and skips silent frames. Where 64 frames remain, it asks where
// they sit in the pattern. Then it checks each later frame against the next pattern sample.
// Example: stereo audio following pattern sample 0 from frame 100 until silence at frame 5000
// gives {100, 5000, 0}, and the search resumes at 5000.
std::vector<SoundSpan> PatternSpans(const std::vector<int16_t>& audio, int channels, int rate) {
    std::vector<SoundSpan> spans;
    const long frames = static_cast<long>(audio.size()) / channels;
    auto matches = [&](long frame, int64_t pattern) {
        for (int c = 0; c < channels; ++c)
            if (audio[frame * channels + c] != fixtures::ExpectedSample(pattern, c, rate))
                return false;
        return true;
    };
    constexpr int kProbe = 64;  // frames that place a stretch in the pattern
    long i = 0;
    // Fewer than kProbe frames are left at the tail, so no new stretch can start there, although a
    // running stretch can still extend to the last frame.
    while (i + kProbe <= frames) {
        bool silent = true;
        for (int c = 0; c < channels; ++c) silent = silent && audio[i * channels + c] == 0;
        if (silent) {
            ++i;
            continue;
        }
        const int64_t start =
            fixtures::FindExactPatternIndex(&audio[i * channels], kProbe, channels, 0, rate);
        // A probe that fits nowhere, or fits without matching its own first frame, moves the
        // search on by one frame only.
        if (start < 0 || !matches(i, start)) {
            ++i;
            continue;
        }
        long end = i;
        while (end < frames && matches(end, start + (end - i))) ++end;
        spans.push_back(SoundSpan{i, end, start});
        i = end;
    }
    return spans;
}

// Pictures keep their print order. Unreadable bar codes stay in the result as -1.
std::vector<int> IndicesAfter(const PlayerRun& run, int n) {
    std::vector<int> out;
    for (const PictureLine& p : run.pictures)
        if (p.n > n) out.push_back(p.index);
    return out;
}

namespace {

// Encodes frames [first, first + count) of the pattern at w x h into the
// output stream, with their own encoder.
void EncodeSegment(AVFormatContext* oc, AVStream* st, int first, int count, int w, int h) {
    const AVCodec* codec = avcodec_find_encoder_by_name("mpeg2video");
    if (!codec) throw std::runtime_error("size change fixture: no mpeg2video encoder");
    const qbav::CodecContextPtr encOwner(avcodec_alloc_context3(codec));
    AVCodecContext* enc = encOwner.get();
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of 1/25, a pts equals the frame number. drain rescales it to the stream's
    // 1/90000, so frame 25 becomes 90000.
    enc->time_base = AVRational{1, 25};
    enc->framerate = AVRational{25, 1};
    enc->gop_size = 12;
    enc->max_b_frames = 0;
    // A fixed quantizer of 2 keeps quality the same from frame to frame, instead of using a
    // bit-rate target.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 2;
    if (avcodec_open2(enc, codec, nullptr) < 0)
        throw std::runtime_error("size change fixture: encoder open");
    const qbav::FramePtr frameOwner(av_frame_alloc());
    AVFrame* frame = frameOwner.get();
    frame->width = w;
    frame->height = h;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 0);
    const qbav::SwsPtr swsOwner(sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P,
                                               SWS_BICUBIC, nullptr, nullptr, nullptr));
    SwsContext* sws = swsOwner.get();
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    auto drain = [&] {
        while (avcodec_receive_packet(enc, pkt) >= 0) {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    for (int i = first; i < first + count; ++i) {
        std::vector<uint8_t> rgb = fixtures::PaintFrame(i, w, h);
        const uint8_t* src[] = {rgb.data()};
        const int stride[] = {w * 3};
        // The encoder may still hold the previous frame's buffer. This gives the frame buffers
        // that can be overwritten before sws_scale fills them.
        av_frame_make_writable(frame);
        sws_scale(sws, src, stride, 0, h, frame->data, frame->linesize);
        // pts is the global frame number, not i - first, so the second segment continues the first
        // one's timeline.
        frame->pts = i;
        if (i == first) frame->pict_type = AV_PICTURE_TYPE_I;
        avcodec_send_frame(enc, frame);
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        drain();
    }
    // A null frame puts the encoder into draining mode. The final drain then writes the frames it
    // still held before the context is freed.
    avcodec_send_frame(enc, nullptr);
    drain();
}

}  // namespace

// The file is built once and reused while it exists. It is an MPEG-TS file of mpeg2video at a 90
// kHz stream time base.
std::string SizeChange() {
    const std::string path = fixtures::TempDir() + "/qbplay_sizechange.ts";
    if (fs::exists(path)) return path;
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", path.c_str()) < 0)
        throw std::runtime_error("size change fixture: no mpegts muxer");
    const qbav::OutputFormatPtr ocOwner(oc);
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->time_base = AVRational{1, 90000};
    // The stream is declared at the first size; the first segment fills in
    // its parameters before the header is written.
    AVIOContext* pb = nullptr;
    if (avio_open(&pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        throw std::runtime_error("size change fixture: open");
    oc->pb = pb;
    bool headerWritten = false;
    {
        // Parameters first, header, then both segments.
        const AVCodec* codec = avcodec_find_encoder_by_name("mpeg2video");
        // An encoder opened only at the first size supplies the stream's codec parameters for the
        // header. It never encodes.
        const qbav::CodecContextPtr probeOwner(avcodec_alloc_context3(codec));
        AVCodecContext* probe = probeOwner.get();
        probe->width = 320;
        probe->height = 240;
        probe->pix_fmt = AV_PIX_FMT_YUV420P;
        probe->time_base = AVRational{1, 25};
        avcodec_open2(probe, codec, nullptr);
        avcodec_parameters_from_context(st->codecpar, probe);
        headerWritten = avformat_write_header(oc, nullptr) >= 0;
    }
    if (!headerWritten) throw std::runtime_error("size change fixture: header");
    EncodeSegment(oc, st, 0, 25, 320, 240);
    EncodeSegment(oc, st, 25, 25, 160, 120);
    av_write_trailer(oc);
    return path;
}

}  // namespace playerrun
