// The whole "ifo" path against libavformat+libavcodec on the same title, in
// one process (files in the page cache after a first pass): frames per
// second of (a) opening the title's IFO in CFileDecoder and reading every
// picture at its own size, (b) the "mpeg" demuxer with libavcodec's MPEG-2
// video and AC-3 decoders over the title's VOB files. Prints the ratio
// (goal: at least 0.5) and the time of the stages. Processor time; each
// side runs five rounds and the best counts.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "LibavOwners.h"

#include "DvdFixtures.h"
#include "FileDecoder.h"
#include "IfoRegistry.h"
#include "MediaLibrary.h"
#include "engine/MPEG2Dec.h"
#include "nav/TitleList.h"
#include "nav/VobFiles.h"

namespace {

// Processor time of the process (both sides run on one thread), so that
// other work on the machine weighs less.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Best(int rounds, const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = CpuSeconds();
        fn();
        best = std::min(best, CpuSeconds() - t0);
    }
    return best;
}

// Pictures read through the "ifo" format and the file decoder.
int ThroughTheFileDecoder(const std::string& ifo) {
    CFileDecoder* dec = CreateFileDecoder();
    if (!dec || dec->Open(ifo.c_str(), nullptr) != 0) return -1;
    SMediaFileInfo info;
    dec->GetMediaFileInfo(&info);
    SVideoFormat v{};
    v.iWidth = info.iWidth;
    v.iHeight = info.iHeight;
    v.iLineSize[0] = info.iWidth;
    v.iLineSize[1] = v.iLineSize[2] = info.iWidth / 2;
    v.enumColorFormat = CF_YUV420P;
    dec->SetOutputFormat(&v, nullptr, AM_STRETCH);
    std::vector<uint8_t> picture(size_t(info.iWidth) * info.iHeight * 2);
    int frames = 0;
    for (SFrameInfo f{}; dec->ReadFrame(picture.data(), nullptr, &f) == 0;) frames += f.iType == 1;
    dec->Close();
    delete dec;
    return frames;
}

// Pictures of the VOB files decoded by libavcodec, with the first AC-3 track.
int ThroughLibav(const std::vector<std::string>& vobs) {
    int frames = 0;
    for (const std::string& file : vobs) {
        AVFormatContext* ic = nullptr;
        if (avformat_open_input(&ic, file.c_str(), av_find_input_format("mpeg"), nullptr) < 0)
            return -1;
        const qbav::InputFormatPtr icOwner(ic);
        avformat_find_stream_info(ic, nullptr);
        qbav::CodecContextPtr ctxOwner[2];
        AVCodecContext* ctx[2] = {nullptr, nullptr};
        int index[2] = {-1, -1};
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            const AVCodecParameters* p = ic->streams[i]->codecpar;
            const int k = p->codec_id == AV_CODEC_ID_MPEG2VIDEO ? 0
                          : p->codec_id == AV_CODEC_ID_AC3      ? 1
                                                                : -1;
            if (k < 0 || index[k] >= 0) continue;
            const AVCodec* codec = avcodec_find_decoder(p->codec_id);
            ctxOwner[k].reset(avcodec_alloc_context3(codec));
            ctx[k] = ctxOwner[k].get();
            avcodec_parameters_to_context(ctx[k], p);
            ctx[k]->thread_count = 1;
            avcodec_open2(ctx[k], codec, nullptr);
            index[k] = int(i);
        }
        const qbav::PacketPtr pktOwner(av_packet_alloc());
        AVPacket* pkt = pktOwner.get();
        const qbav::FramePtr frameOwner(av_frame_alloc());
        AVFrame* frame = frameOwner.get();
        auto drain = [&](int k) {
            while (avcodec_receive_frame(ctx[k], frame) >= 0) {
                frames += k == 0;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(ic, pkt) >= 0) {
            for (int k = 0; k < 2; ++k)
                if (pkt->stream_index == index[k] && ctx[k] &&
                    avcodec_send_packet(ctx[k], pkt) >= 0)
                    drain(k);
            av_packet_unref(pkt);
        }
        for (int k = 0; k < 2; ++k)
            if (ctx[k]) {
                avcodec_send_packet(ctx[k], nullptr);
                drain(k);
            }
    }
    return frames;
}

// Stage: the engine alone, in a decode mode and audio mode.
int ThroughTheEngine(const std::string& ifo, int mode, int audioMode) {
    dvd::TitleList list;
    if (!list.VTSParseIFO(ifo)) return -1;
    dvdengine::MPEG2Dec engine;
    dvdengine::EngineOptions options;
    options.frameRateCode = -1;
    options.audioMode = audioMode;
    engine.MPEG2DecSetMode(mode);
    double rate = 0;
    int chroma = 0, w = 0, h = 0;
    if (engine.MPEG2DecOpen(dvd::FindVobFiles(ifo), &list, options, &rate, &chroma, &w, &h) != 0)
        return -1;
    int frames = 0;
    dvdengine::EngineFrame f;
    const int16_t* pcm = nullptr;
    int count = 0;
    while (engine.MPEG2DecNextFrame(&f, &w, &h, &pcm, &count)) ++frames;
    return frames;
}

// Stage: the "ifo" format's packets, read with av_read_frame.
int ThroughTheFormat(const std::string& ifo) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, ifo.c_str(), IfoInputFormat(), nullptr) < 0) return -1;
    const qbav::InputFormatPtr icOwner(ic);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    int frames = 0;
    while (av_read_frame(ic, pkt) >= 0) {
        frames += pkt->stream_index == 0;
        av_packet_unref(pkt);
    }
    return frames;
}

}  // namespace

int main() {
    dvdfix::ProgramSpec spec;
    spec.frames = 25 * 20;
    std::printf("authoring a 20 s title set...\n");
    const dvdfix::TitleSet set = dvdfix::AuthorTitleSet({{spec}}, false);
    InitMediaLibrary();
    av_log_set_level(AV_LOG_ERROR);

    int ours = 0, theirs = 0;
    ThroughLibav(set.vobs);
    const double tOurs = Best(5, [&] { ours = ThroughTheFileDecoder(set.ifo); });
    const double tTheirs = Best(5, [&] { theirs = ThroughLibav(set.vobs); });
    const double fpsOurs = ours / tOurs, fpsTheirs = theirs / tTheirs;
    std::printf(
        "ifo path (open + every picture through CFileDecoder, 352x288 YUV 4:2:0): %d pictures, "
        "%.0f fps\n",
        ours, fpsOurs);
    std::printf(
        "libavformat + libavcodec (MPEG-2 video and AC-3 of the VOB):          %d pictures, %.0f "
        "fps\n",
        theirs, fpsTheirs);
    std::printf("ratio: %.2fx (goal >= 0.50x)\nstages:\n", fpsOurs / fpsTheirs);
    int formatFrames = 0;
    // Where the time goes: pictures only, with AC-3 kept at 48 kHz, with the
    // 44.1 kHz resampler (what a plain open does).
    const struct {
        const char* name;
        int mode, audioMode;
    } stages[] = {{"engine, pictures only", 2, 0},
                  {"engine, with AC-3 at 48 kHz", 1, 4},
                  {"engine, with AC-3 resampled to 44.1 kHz", 1, 0}};
    for (const auto& st : stages) {
        int n = 0;
        const double t = Best(5, [&] { n = ThroughTheEngine(set.ifo, st.mode, st.audioMode); });
        std::printf("  %-40s %5.0f fps, %4.0f us a picture\n", st.name, n / t, t / n * 1e6);
    }
    const double tFormat = Best(5, [&] { formatFrames = ThroughTheFormat(set.ifo); });
    std::printf("  %-40s %5.0f fps, %4.0f us a picture\n", "the format's packets (av_read_frame)",
                formatFrames / tFormat, tFormat / formatFrames * 1e6);
    std::printf("  %-40s %5.0f fps, %4.0f us a picture\n", "libav", fpsTheirs, 1e6 / fpsTheirs);
    return 0;
}
