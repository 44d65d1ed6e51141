// Program streams with spumux-authored subpictures: PNG images written with
// libavcodec's png encoder, the spumux script, and the subpicture packets
// read back with libavformat.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "Fixtures.h"
#include "FixturesInternal.h"
#include "SubpictureFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#ifndef SPUMUX_PROGRAM
// The program name can be overridden at build time by defining SPUMUX_PROGRAM.
#define SPUMUX_PROGRAM "spumux"
#endif

namespace spufix {

// The rectangle is clipped to the image. Negative x or y, or sizes reaching past the edges, only
// skip the parts outside. Pixels are four bytes each, row after row.
void RgbaImage::fill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, width); ++col) {
            uint8_t* p = &rgba[(size_t(row) * width + col) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
}

namespace {

// Rounds to centiseconds: 75.456 s gives 7546, which is written as 00:01:15.46. The hours field is
// always 00, and the minutes do not wrap at 60.
std::string TimeCode(double seconds) {
    const long centis = long(seconds * 100.0 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "00:%02ld:%02ld.%02ld", centis / 6000, centis / 100 % 60,
                  centis % 100);
    return text;
}

// The key holds the video size, the frame count and, for each cue in order, its times, offsets,
// image size and a hash of its RGBA bytes.
std::string SpecKey(const SpumuxSpec& spec) {
    std::ostringstream key;
    key << "spumux|" << spec.width << 'x' << spec.height << '|' << spec.frameCount;
    for (const SpumuxCue& cue : spec.cues) {
        const std::string pixels(cue.image.rgba.begin(), cue.image.rgba.end());
        key << '|' << cue.start << ',' << cue.end << ',' << cue.x << ',' << cue.y << ','
            << cue.image.width << 'x' << cue.image.height << ',' << fixtures::HashKey(pixels);
    }
    return key.str();
}

}  // namespace

// The frame's rows are copied one by one to respect its linesize. One frame is sent, then nullptr
// to flush, and every packet received is appended to the file.
void WritePng(const std::string& path, const RgbaImage& image) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec) throw std::runtime_error("spumux fixture: no png encoder");
    qbav::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = image.width;
    ctx->height = image.height;
    ctx->pix_fmt = AV_PIX_FMT_RGBA;
    ctx->time_base = AVRational{1, 25};
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error("spumux fixture: png encoder");
    qbav::FramePtr frame(av_frame_alloc());
    frame->width = image.width;
    frame->height = image.height;
    frame->format = AV_PIX_FMT_RGBA;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("spumux fixture: frame");
    for (int y = 0; y < image.height; ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0],
                    &image.rgba[size_t(y) * image.width * 4], size_t(image.width) * 4);
    qbav::PacketPtr packet(av_packet_alloc());
    std::ofstream out(path, std::ios::binary);
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 ||
        avcodec_send_frame(ctx.get(), nullptr) < 0)
        throw std::runtime_error("spumux fixture: png encoding");
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
        out.write(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet.get());
    }
    // A failed write is only noticed here, through the stream state after all packets.
    if (!out) throw std::runtime_error("spumux fixture: cannot write " + path);
}

// The source video is written before CachedFile is called, on every call. Inside the callback, the
// PNGs and the XML script go into a side directory named after the output, which is removed only
// after the program succeeds.
std::string SpumuxProgramStream(const SpumuxSpec& spec, const std::string& nameHint) {
    fixtures::MediaSpec video = fixtures::VideoSpec("dvd", "mpg", "mpeg2video", spec.frameCount);
    video.width = spec.width;
    video.height = spec.height;
    video.gopSize = 12;
    // The muxer's buffer warnings are noise here.
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_FATAL);
    const std::string input = fixtures::WriteMedia(video, "spumux-video");
    av_log_set_level(level);

    return fixtures::CachedFile(SpecKey(spec), nameHint, "mpg", [&](const std::string& output) {
        const std::filesystem::path dir = output + ".d";
        std::filesystem::create_directories(dir);
        std::ofstream script(dir / "subpictures.xml");
        script << "<subpictures>\n <stream>\n";
        for (size_t i = 0; i < spec.cues.size(); ++i) {
            const SpumuxCue& cue = spec.cues[i];
            const std::string png = (dir / ("cue" + std::to_string(i) + ".png")).string();
            WritePng(png, cue.image);
            script << "  <spu start=\"" << TimeCode(cue.start) << "\" end=\"" << TimeCode(cue.end)
                   << "\" image=\"" << png << "\" xoffset=\"" << cue.x << "\" yoffset=\"" << cue.y
                   << "\"/>\n";
        }
        script << " </stream>\n</subpictures>\n";
        script.close();
        const std::string log = (dir / "spumux.log").string();
        // The video file goes to the program's standard input and the output file takes its
        // standard output. Standard error goes to the log, which becomes the exception text if the
        // exit status is nonzero.
        const std::string command = std::string(SPUMUX_PROGRAM) + " -m dvd -s 0 '" +
                                    (dir / "subpictures.xml").string() + "' < '" + input + "' > '" +
                                    output + "' 2> '" + log + "'";
        if (std::system(command.c_str()) != 0) {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            throw std::runtime_error("spumux failed: " + text.str());
        }
        std::filesystem::remove_all(dir);
    });
}

// Only the first stream with the DVD subtitle codec is read. Its packets are kept in read order
// with their pts and a copy of their bytes. Missing input, missing stream info and a missing
// stream each throw.
std::vector<SubpicturePacket> ReadSubpicturePackets(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    qbav::InputFormatPtr input(raw);
    // The demuxer's notes on the streams' start times are noise here.
    const int level = av_log_get_level();
    // Only errors are logged while stream info is probed, and the previous level comes back
    // straight after.
    av_log_set_level(AV_LOG_ERROR);
    const int found = avformat_find_stream_info(input.get(), nullptr);
    av_log_set_level(level);
    if (found < 0) throw std::runtime_error("no stream info in " + path);
    int index = -1;
    // The index < 0 condition ends the search at the first match.
    for (unsigned i = 0; i < input->nb_streams && index < 0; ++i)
        if (input->streams[i]->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE) index = int(i);
    if (index < 0) throw std::runtime_error("no subpicture stream in " + path);
    std::vector<SubpicturePacket> packets;
    qbav::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            packets.push_back(SubpicturePacket{
                packet->pts, std::vector<uint8_t>(packet->data, packet->data + packet->size)});
        // Each packet is unreferenced after its bytes are copied, so the same packet object can be
        // reused for the next read.
        av_packet_unref(packet.get());
    }
    return packets;
}

}  // namespace spufix
