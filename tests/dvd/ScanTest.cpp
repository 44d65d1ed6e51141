// The scan of plain MPEG files against libavformat's own probe of them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DvdFixtures.h"
#include "Fixtures.h"
#include "stream/MpegScan.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "LibavOwners.h"

namespace {

// Reference facts from libavformat: each stream's codec and id, the container duration in seconds,
// and the count of video packets.
struct Probe {
    std::vector<std::pair<AVCodecID, int>> streams;  // codec and stream id
    double duration = 0;
    int64_t videoFrames = 0;
};

// Opens the file, finds stream info, records each stream, then reads every packet to count those
// on video streams; duration is converted from AV_TIME_BASE units and left at 0 when not positive.
Probe ProbeWithLibav(const std::string& path) {
    Probe p;
    AVFormatContext* ic = nullptr;
    EXPECT_EQ(avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
    // If the open failed the context stays null, and an empty probe is returned.
    if (!ic) return p;
    const qbav::InputFormatPtr icOwner(ic);
    EXPECT_GE(avformat_find_stream_info(ic, nullptr), 0);
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        p.streams.emplace_back(ic->streams[i]->codecpar->codec_id, ic->streams[i]->id);
    p.duration = ic->duration > 0 ? double(ic->duration) / AV_TIME_BASE : 0;
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    while (av_read_frame(ic, pkt) >= 0) {
        if (ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            ++p.videoFrames;
        av_packet_unref(pkt);
    }
    return p;
}

// Only the low byte of the stream id is compared, so a libavformat id such as 0x1C0 matches the
// caller's 0xC0.
bool Has(const Probe& p, AVCodecID codec, int id) {
    for (const auto& s : p.streams)
        if (s.first == codec && (s.second & 0xFF) == id) return true;
    return false;
}

struct ScanCase {
    const char* name;
    dvdfix::ProgramSpec spec;
    int readMode;
};

// Three fixtures: a program stream with three AC-3 streams and subpictures, a 75-frame program
// stream without AC-3 or LPCM, and a 60-frame video elementary stream, which alone is scanned with
// read mode 4.
std::vector<ScanCase> Cases() {
    dvdfix::ProgramSpec many;
    many.muxer = "vob";
    many.ac3Streams = 3;
    many.mp2 = false;
    many.subpicture = true;
    dvdfix::ProgramSpec mpa;
    mpa.muxer = "vob";
    mpa.frames = 75;
    mpa.ac3Streams = 0;
    mpa.lpcmChannels = 0;
    dvdfix::ProgramSpec es;
    es.muxer = "mpeg2video";
    es.frames = 60;
    es.ac3Streams = 0;
    es.mp2 = false;
    es.lpcmChannels = 0;
    return {{"program stream, three AC-3, LPCM, subpicture", many, 0},
            {"program stream, MPEG audio", mpa, 0},
            {"video elementary stream", es, 4}};
}

// Each case is scanned into one title with one cell; the picture count must match the video
// packets libavformat reads and the spec's frame count.
TEST(MpegScan, StreamsAndDurationsMatchLibavformat) {
    for (const ScanCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string file = dvdfix::ProgramStream(c.spec);
        const Probe probe = ProbeWithLibav(file);
        dvd::TitleList list;
        dvd::MpegScan scan;
        ASSERT_TRUE(scan.MPEG2DecScanFiles({file}, 0, c.readMode, true, false, true, &list))
            << scan.LastError();
        ASSERT_EQ(list.DVDGetTitleList().size(), 1u);
        const dvd::DVDTitleInfo& t = list.DVDGetTitleList()[0];
        EXPECT_EQ(t.bScanned, 1);
        ASSERT_EQ(t.nCells, 1);
        EXPECT_EQ(scan.Result().pictures[0], probe.videoFrames);
        EXPECT_EQ(probe.videoFrames, c.spec.frames);
        EXPECT_DOUBLE_EQ(scan.Result().frameRate, 25.0);
        // The cell duration is whole seconds of pictures at 25 per second: 75 frames give
        // floor(3.0) = 3 and 60 give 2.
        EXPECT_DOUBLE_EQ(t.pCells[0].dbDuration, std::floor(probe.videoFrames / 25.0));
        // libavformat gives an elementary stream no duration of its own.
        if (c.readMode != 4) {
            EXPECT_LT(std::fabs(t.pCells[0].dbDuration - probe.duration), 1.0) << probe.duration;
        }
        // The title always carries 8 audio and 32 subpicture slots, found or not.
        EXPECT_EQ(t.nAudio, 8);
        EXPECT_EQ(t.nSubpictures, 32);
        // Each audio stream libavformat finds is labelled at its index; an LPCM
        // label takes the place of another coding's at the same index.
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            const std::string& label = t.szAudioLabel[size_t(k)];
            char want[32];
            // LPCM at 0xA0 + k is tested first, so it wins over an AC-3 stream at 0x80 + k; the
            // codings expected are 4 for LPCM, 0 for AC-3, 2 for MPEG audio and 0 for a free slot.
            if (Has(probe, AV_CODEC_ID_PCM_DVD, 0xA0 + k)) {
                std::snprintf(want, sizeof want, "[%02d] LPCM audio", k);
                EXPECT_EQ(label, want);
                EXPECT_EQ(t.iAudioCoding[size_t(k)], 4);
            } else if (Has(probe, AV_CODEC_ID_AC3, 0x80 + k)) {
                std::snprintf(want, sizeof want, "[%02d] AC3 audio", k);
                EXPECT_EQ(label, want);
                EXPECT_EQ(t.iAudioCoding[size_t(k)], 0);
            } else if (Has(probe, AV_CODEC_ID_MP2, 0xC0 + k)) {
                std::snprintf(want, sizeof want, "[%02d] MPA (", k);
                // rfind at position 0 is a starts-with test, since only the "[kk] MPA (" prefix of
                // the label is fixed here.
                EXPECT_EQ(label.rfind(want, 0), 0u) << label;
                EXPECT_EQ(t.iAudioCoding[size_t(k)], 2);
            } else {
                std::snprintf(want, sizeof want, "[%02d] Free channel", k);
                EXPECT_EQ(label, want);
                EXPECT_EQ(t.iAudioCoding[size_t(k)], 0);
            }
        }
        for (int k = 0; k < 32; ++k) {
            char want[32];
            std::snprintf(want, sizeof want,
                          Has(probe, AV_CODEC_ID_DVD_SUBTITLE, 0x20 + k) ? "[%02d] subtitle"
                                                                         : "[%02d] Free channel",
                          k);
            EXPECT_EQ(t.szSubpictureLabel[size_t(k)], want);
        }
        // Palette entries 0 and 15 are checked in every case.
        EXPECT_EQ(t.palette[0], (std::array<uint8_t, 3>{0, 128, 128}));
        EXPECT_EQ(t.palette[15], (std::array<uint8_t, 3>{255, 128, 128}));
    }
    // The fixture of the first case has what the labels above rely on.
    const Probe first = ProbeWithLibav(dvdfix::ProgramStream(Cases()[0].spec));
    EXPECT_TRUE(Has(first, AV_CODEC_ID_AC3, 0x82));
    EXPECT_TRUE(Has(first, AV_CODEC_ID_PCM_DVD, 0xA0));
}

// Two files scanned together become one title with a cell per file, and the progress callbacks
// must see one begin, three updates and an end, with the begin's handle passed back to update.
TEST(MpegScan, SeveralFilesMakeOneCellEach) {
    const std::vector<ScanCase> cases = Cases();
    const std::string a = dvdfix::ProgramStream(cases[0].spec),
                      b = dvdfix::ProgramStream(cases[1].spec);
    dvd::TitleList list;
    dvd::MpegScan scan;
    int updates = 0;
    dvd::ProgressCallbacks progress;
    int token = 0;
    progress.begin = [&](const char* text) -> void* {
        EXPECT_STREQ(text, "Scanning input stream");
        return &token;
    };
    progress.update = [&](void* h, const char* text, int, double, double) {
        EXPECT_EQ(h, &token);
        EXPECT_EQ(std::string(text).rfind("Scanning ", 0), 0u);
        ++updates;
    };
    bool ended = false;
    progress.end = [&](void*) { ended = true; };
    scan.SetProgressCallbacks(progress);
    ASSERT_TRUE(scan.MPEG2DecScanFiles({a, b}, 0, 0, true, false, true, &list)) << scan.LastError();
    EXPECT_TRUE(ended);
    EXPECT_EQ(updates, 1 + 2);  // pictures 0 of the first; 0 and 50 of the second
    const dvd::DVDTitleInfo& t = list.DVDGetTitleList()[0];
    ASSERT_EQ(t.nCells, 2);
    // Sector counts are file sizes divided by 2048, rounded down; the second cell starts right
    // after the first, at sa.
    const int64_t sa = int64_t(std::filesystem::file_size(a) / 2048),
                  sb = int64_t(std::filesystem::file_size(b) / 2048);
    EXPECT_EQ(t.pCells[0].llFirstSector, 0);
    EXPECT_EQ(t.pCells[0].llLastSector, sa - 1);
    EXPECT_EQ(t.pCells[1].llFirstSector, sa);
    EXPECT_EQ(t.pCells[1].llLastSector, sa + sb - 1);
    // The second cell is numbered 2 for its vob and cell ids, with chapter 1 and angle 1.
    EXPECT_EQ(t.pCells[1].wVobId, 2);
    EXPECT_EQ(t.pCells[1].bCellId, 2);
    EXPECT_EQ(t.pCells[1].llChapter, 1);
    EXPECT_EQ(t.pCells[1].bAngle, 1);
    EXPECT_EQ(t.szLabel, "[00] Length  00:00:05");

    // Without the report flag only the first picture is counted.
    ASSERT_TRUE(scan.MPEG2DecScanFiles({a, b}, 0, 0, true, false, false, &list));
    // The list is rescanned in place, and the new result replaces the earlier duration and label.
    EXPECT_EQ(list.DVDGetTitleList()[0].pCells[0].dbDuration, 0.0);
    EXPECT_EQ(list.DVDGetTitleList()[0].szLabel, "[00] Length  00:00:00");
}

// A missing file fails and leaves the list empty.
TEST(MpegScan, Failures) {
    dvd::TitleList list;
    dvd::MpegScan scan;
    EXPECT_FALSE(scan.MPEG2DecScanFiles({fixtures::TempDir() + "/none.mpg"}, 0, 0, true, false,
                                        true, &list));
    EXPECT_TRUE(list.DVDGetTitleList().empty());
    const std::string folder = dvdfix::NewFolder("scan");
    // 20000 bytes of 0x55 hold no sequence header, so the scan in mode 4 fails with that message
    // and the list stays empty.
    dvdfix::WriteFile(folder + "/noise.mpg", std::vector<uint8_t>(20000, 0x55));
    EXPECT_FALSE(scan.MPEG2DecScanFiles({folder + "/noise.mpg"}, 0, 4, true, false, true, &list));
    EXPECT_EQ(scan.LastError(), "Failed to parse file, no sequence header found");
    EXPECT_TRUE(list.DVDGetTitleList().empty());
    // Damaged copies: a result, never a crash.
    const std::string file = dvdfix::ProgramStream(Cases()[0].spec);
    // The results for damaged copies are ignored; only that each call returns is tested.
    for (uint32_t seed = 1; seed <= 4; ++seed)
        scan.MPEG2DecScanFiles({fixtures::BitFlippedCopy(file, seed, 300, 0)}, 0, 0, true, false,
                               true, &list);
    scan.MPEG2DecScanFiles({fixtures::TruncatedFractionCopy(file, 0.4)}, 0, 0, true, false, true,
                           &list);
}

}  // namespace
