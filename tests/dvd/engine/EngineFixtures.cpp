// The engine tests' title sets: a remux of a fixture program stream with
// tracks moved in time, authored by dvdauthor, and a title set with an
// unreadable stretch.
#include "EngineFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "LibavOwners.h"

// Declared here so RunDvdauthor can hand the parent's whole environment on to dvdauthor, after its
// own VIDEO_FORMAT entry.
extern char** environ;

namespace fs = std::filesystem;

namespace enginetest {

namespace {

// Every fixture failure throws std::runtime_error, so a test fails with the message instead of
// working on a half-made title set.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// The streams of the remux: source stream id, added delay (90 kHz).
struct Route {
    // Matched as Remux compares it: an input id of 0x100 or above by its low byte only, so route
    // 0x80 takes an input stream whose id is 0x180.
    int sourceId;
    // Ticks at 90 kHz added to every pts and dts of the route's output stream; it can be negative,
    // as in the LPCM routes, where the source's own first time is subtracted.
    int64_t delay;
};

// Copies the packets of the routed streams from a program stream into a new one written by the
// "dvd" muxer, without decoding. A source stream named in several routes becomes one output stream
// per route, in route order; this is how one AC-3 or subpicture stream is duplicated with a second
// delay. Streams named by no route are dropped.
void Remux(const std::string& in, const std::string& out, const std::vector<Route>& routes) {
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    // The guard puts the previous log level back on every exit, including the throws from Fail.
    struct Restore {
        int level;
        ~Restore() { av_log_set_level(level); }
    } restore{level};
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), av_find_input_format("mpeg"), nullptr) < 0)
        Fail("cannot open " + in);
    const qbav::InputFormatPtr icOwner(ic);
    // Probes the streams so their codec parameters are filled in before they are copied to the
    // output streams.
    avformat_find_stream_info(ic, nullptr);
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "dvd", out.c_str());
    if (!oc) Fail("no dvd muxer");
    const qbav::OutputFormatPtr ocOwner(oc);
    // For each input stream index, the (output index, delay) pairs it feeds; an empty list means
    // its packets are read and dropped.
    std::vector<std::vector<std::pair<int, int64_t>>> targets(
        ic->nb_streams);  // output index, delay
    for (const Route& r : routes) {
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            const int id = ic->streams[i]->id;
            if ((id >= 0x100 ? (id & 0xFF) : id) != r.sourceId) continue;
            AVStream* st = avformat_new_stream(oc, nullptr);
            avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar);
            st->codecpar->codec_tag = 0;
            // Every output stream uses the 90 kHz base the delays are in, so a delay is added
            // after rescaling.
            st->time_base = AVRational{1, 90000};
            targets[i].push_back({st->index, r.delay});
        }
    }
    AVDictionary* opts = nullptr;
    // 10080000 bit/s and 2048-byte packets, the DVD mux rate and sector size.
    av_dict_set(&opts, "muxrate", "10080000", 0);
    av_dict_set(&opts, "packetsize", "2048", 0);
    if (avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) < 0) Fail("cannot create " + out);
    if (avformat_write_header(oc, &opts) < 0) Fail("cannot start " + out);
    av_dict_free(&opts);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    const qbav::PacketPtr copyOwner(av_packet_alloc());
    AVPacket* copy = copyOwner.get();
    while (av_read_frame(ic, pkt) >= 0) {
        for (const auto& [index, delay] : targets[size_t(pkt->stream_index)]) {
            // Each route gets its own reference to the packet, so one route's delay and stream
            // index never reach the next; av_interleaved_write_frame takes over that reference and
            // leaves copy blank for the next av_packet_ref.
            av_packet_ref(copy, pkt);
            av_packet_rescale_ts(copy, ic->streams[pkt->stream_index]->time_base,
                                 AVRational{1, 90000});
            if (copy->pts != AV_NOPTS_VALUE) copy->pts += delay;
            if (copy->dts != AV_NOPTS_VALUE) copy->dts += delay;
            copy->stream_index = index;
            // The source's byte offset means nothing in the new file.
            copy->pos = -1;
            if (av_interleaved_write_frame(oc, copy) < 0) Fail("cannot write " + out);
        }
        av_packet_unref(pkt);
    }
    av_write_trailer(oc);
}

// Returns the first pts, in 90 kHz ticks, of a packet whose id matches (by low byte from 0x100
// on), or -1. Unlike FirstPts in the engine helpers, it skips stream probing and gives -1 rather
// than throwing when no stream matches.
int64_t FirstPtsOf(const std::string& file, int streamId) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, file.c_str(), av_find_input_format("mpeg"), nullptr) < 0)
        Fail("cannot open " + file);
    const qbav::InputFormatPtr icOwner(ic);
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    int64_t first = -1;
    while (first < 0 && av_read_frame(ic, pkt) >= 0) {
        const int id = ic->streams[pkt->stream_index]->id;
        if ((id >= 0x100 ? (id & 0xFF) : id) == streamId && pkt->pts != AV_NOPTS_VALUE)
            first = av_rescale_q(pkt->pts, ic->streams[pkt->stream_index]->time_base,
                                 AVRational{1, 90000});
        av_packet_unref(pkt);
    }
    return first;
}

// Runs dvdauthor -x with the XML, found through PATH, with stdout and stderr both in
// folder/dvdauthor.log; waits for it and throws unless it exited with status 0.
void RunDvdauthor(const std::string& xml, const std::string& folder) {
    std::vector<std::string> args = {"dvdauthor", "-x", xml};
    std::vector<char*> argv;
    // argv points into args' strings, so args must outlive posix_spawnp.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // VIDEO_FORMAT=PAL is placed ahead of every inherited entry.
    std::vector<std::string> env = {"VIDEO_FORMAT=PAL"};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder + "/dvdauthor.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Runs after the open, so fd 2 becomes a copy of the log descriptor and both streams share one
    // file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, "dvdauthor", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number rather than setting errno; nonzero means no child was
    // started.
    if (err != 0) Fail("cannot run dvdauthor");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("dvdauthor failed, see " + log);
}

// Writes a dvdauthor XML with an empty VMGM and one title set holding one PGC of the given
// program, the declarations placed after the video line in the order dvdauthor numbers the tracks,
// then runs dvdauthor and returns the title set it wrote, with one IFO and one VOB.
dvdfix::TitleSet Author(const std::string& program, const std::string& work,
                        const std::string& declarations) {
    const std::string xml = work + "/dvd.xml";
    std::ofstream x(xml);
    x << "<dvdauthor dest=\"" << work << "/out\">\n <vmgm/>\n <titleset>\n  <titles>\n"
      << "   <video format=\"pal\" aspect=\"4:3\"/>\n"
      << declarations << "   <pgc><vob file=\"" << program << "\"/></pgc>\n"
      << "  </titles>\n </titleset>\n</dvdauthor>\n";
    x.close();
    RunDvdauthor(xml, work);
    dvdfix::TitleSet set;
    set.folder = work + "/out/VIDEO_TS";
    set.ifo = set.folder + "/VTS_01_0.IFO";
    set.vobs = {set.folder + "/VTS_01_1.VOB"};
    if (!fs::exists(set.ifo) || !fs::exists(set.vobs[0])) Fail("dvdauthor made no title set");
    return set;
}

// Sector bounds set only by DamagedSet's one-time setup; both stay 0 when that setup skips.
int64_t g_damageStart = 0, g_damageEnd = 0;

}  // namespace

// Built once per process through call_once; if the setup throws, the flag stays unset and the next
// call tries again.
const dvdfix::TitleSet& TracksSet() {
    static std::once_flag once;
    static dvdfix::TitleSet set;
    std::call_once(once, [] {
        dvdfix::ProgramSpec spec;
        spec.subpicture = true;
        spec.mp2 = false;
        const std::string source = dvdfix::ProgramStream(spec);
        const std::string work = dvdfix::NewFolder("tracks");
        const int64_t video = FirstPtsOf(source, 0xE0);
        const int64_t lpcm = FirstPtsOf(source, 0xA0);
        const std::string program = work + "/tracks.mpg";
        // Two 0x80 routes give two AC-3 streams, the second 200 * 90 = 18000 ticks later; two 0x20
        // routes give two subpictures, the second 90000 ticks (1 s) later. For LPCM, with video at
        // 3600 and LPCM at 4500, the delay is 3600 + 7200 - 4500 = 6300, so LPCM starts at 10800,
        // 80 ms after the picture.
        Remux(source, program,
              {{0xE0, 0},
               {0x80, 0},
               {0x80, kSecondAc3DelayMs * 90},
               {0xA0, video + kLpcmLeadMs * 90 - lpcm},
               {0x20, 0},
               {0x20, 90000}});
        set = Author(
            program, work,
            "   <audio format=\"ac3\" lang=\"en\"/>\n   <audio format=\"ac3\" lang=\"de\"/>\n"
            "   <audio format=\"pcm\" lang=\"fr\"/>\n"
            "   <subpicture lang=\"en\"/>\n   <subpicture lang=\"de\"/>\n");
    });
    return set;
}

const dvdfix::TitleSet& CodingsSet() {
    static std::once_flag once;
    static dvdfix::TitleSet set;
    std::call_once(once, [] {
        dvdfix::ProgramSpec spec;
        spec.frames = 275;
        const std::string source = dvdfix::ProgramStream(spec);
        const std::string work = dvdfix::NewFolder("codings");
        const int64_t video = FirstPtsOf(source, 0xE0);
        std::vector<Route> routes = {{0xE0, 0}};
        // One route per coding track, each delay putting that track's first pts leadMs after the
        // first picture: 0xC0 with lead 500 lands 45000 ticks after the video's first pts.
        for (const CodingTrack& t : kCodingTracks) {
            // The second AC-3 track is a copy of the first.
            const int from = t.streamId == 0x81 ? 0x80 : t.streamId;
            routes.push_back({from, video + t.leadMs * 90 - FirstPtsOf(source, from)});
        }
        const std::string program = work + "/codings.mpg";
        Remux(source, program, routes);
        set = Author(
            program, work,
            "   <audio format=\"ac3\" lang=\"en\"/>\n   <audio format=\"ac3\" lang=\"de\"/>\n"
            "   <audio format=\"mp2\" lang=\"fr\"/>\n   <audio format=\"pcm\" lang=\"es\"/>\n");
    });
    return set;
}

// Authors a 5-second title with one AC-3 track, then copies it into a new folder with the VOB
// split in three: sectors before g_damageStart, a directory standing in for the damaged sectors,
// and the sectors from g_damageEnd on.
const dvdfix::TitleSet& DamagedSet() {
    static std::once_flag once;
    static dvdfix::TitleSet set;
    std::call_once(once, [] {
        dvdfix::ProgramSpec spec;
        spec.frames = 125;
        spec.ac3Streams = 1;
        spec.mp2 = false;
        spec.lpcmChannels = 0;
        const dvdfix::TitleSet whole = dvdfix::AuthorTitleSet({{spec}}, false);
        const std::string folder = dvdfix::NewFolder("damaged") + "/VIDEO_TS";
        // The directory is made first, because its reported size sets how many sectors the damage
        // spans.
        fs::create_directories(folder + "/VTS_01_2.VOB");
        struct stat st {};
        // Skips, leaving the set empty and both bounds 0, unless the size is a positive multiple
        // of 2048.
        if (::stat((folder + "/VTS_01_2.VOB").c_str(), &st) != 0 || st.st_size <= 0 ||
            st.st_size % 2048)
            return;
        const std::vector<uint8_t> vob = dvdfix::ReadFile(whole.vobs[0]);
        const int64_t sectors = int64_t(vob.size() / 2048);
        // Damage begins at 40% of the sectors: a VOB of 1000 sectors with a 4096-byte directory
        // gives sectors 400 up to 402.
        g_damageStart = sectors * 2 / 5;
        g_damageEnd = g_damageStart + int64_t(st.st_size / 2048);
        // The IFO is copied unchanged; the three files laid end to end span the same sector count
        // as the original VOB.
        fs::copy_file(whole.ifo, folder + "/VTS_01_0.IFO");
        const auto at = [&](int64_t sector) { return vob.begin() + long(sector * 2048); };
        dvdfix::WriteFile(folder + "/VTS_01_1.VOB",
                          std::vector<uint8_t>(vob.begin(), at(g_damageStart)));
        dvdfix::WriteFile(folder + "/VTS_01_3.VOB",
                          std::vector<uint8_t>(at(g_damageEnd), vob.end()));
        set.folder = folder;
        set.ifo = folder + "/VTS_01_0.IFO";
        set.vobs = {folder + "/VTS_01_1.VOB", folder + "/VTS_01_2.VOB", folder + "/VTS_01_3.VOB"};
    });
    return set;
}

// Calls DamagedSet first so the bounds are set before they are read.
int64_t DamageStart() {
    DamagedSet();
    return g_damageStart;
}

int64_t DamageEnd() {
    DamagedSet();
    return g_damageEnd;
}

}  // namespace enginetest
