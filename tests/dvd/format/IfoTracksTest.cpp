// A dvdauthor title whose audio tracks of different codings share stream
// numbers (AC-3 0x80 and 0x81, MPEG audio 0xC0, LPCM 0xA0): every track is
// listed, each chosen in turn through the "ifo" format is the one heard, and
// it sounds within one picture after seeks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "EngineFixtures.h"
#include "IfoTestSupport.h"
#include "nav/TitleList.h"

namespace {

using enginetest::CodingTrack;

constexpr int kRate = 44100;
constexpr int kFrameSamples = kRate / 25;  // PCM frames of one picture

// PCM (interleaved stereo) of the packets read until `frames` stereo frames
// are there or the title ends.
std::vector<int16_t> ReadPcm(AVFormatContext* ic, size_t frames) {
    std::vector<int16_t> pcm;
    qbav::PacketPtr pkt(av_packet_alloc());
    while (pcm.size() < 2 * frames && av_read_frame(ic, pkt.get()) >= 0) {
        if (pkt->stream_index == 1) {
            const int16_t* s = reinterpret_cast<const int16_t*>(pkt->data);
            pcm.insert(pcm.end(), s, s + pkt->size / 2);
        }
        av_packet_unref(pkt.get());
    }
    return pcm;
}

// The first stereo frame whose left sample is loud.
size_t FirstLoud(const std::vector<int16_t>& pcm) {
    size_t i = 0;
    while (i < pcm.size() / 2 && std::abs(int(pcm[2 * i])) < 2000) ++i;
    return i;
}

// The quietest 10 ms of the left channel from `from` on: its RMS.
double QuietestStretch(const std::vector<int16_t>& pcm, size_t from) {
    const size_t window = kRate / 100;
    double quietest = 1e9;
    for (size_t at = from; at + window <= pcm.size() / 2; at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) sum += double(pcm[2 * i]) * pcm[2 * i];
        quietest = std::min(quietest, std::sqrt(sum / double(window)));
    }
    return quietest;
}

class IfoTracks : public testing::TestWithParam<CodingTrack> {};

TEST_P(IfoTracks, ListedChosenAndHeardAfterSeeks) {
    const CodingTrack& track = GetParam();
    const dvdfix::TitleSet& set = enginetest::CodingsSet();

    // The title list names all four tracks by coding and stream number.
    dvd::TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(set.ifo)) << list.LastError();
    const dvd::DVDTitleInfo& title = list.DVDGetTitleList().at(0);
    ASSERT_EQ(title.nAudio, 4);
    int listed = 0;
    char id[16];
    std::snprintf(id, sizeof id, "(0x%02X)", track.streamId);
    for (int k = 0; k < title.nAudio; ++k)
        if (title.iAudioCoding[size_t(k)] == track.coding &&
            title.iAudioStream[size_t(k)] == track.stream) {
            ++listed;
            EXPECT_NE(title.szAudioLabel[size_t(k)].find(id), std::string::npos)
                << title.szAudioLabel[size_t(k)];
        }
    EXPECT_EQ(listed, 1);

    IFOInfo options;
    options.iAudioTrack = track.stream;
    options.iAudioCoding = track.coding;
    options.iFrameRateCode = 2;
    qbav::InputFormatPtr ic = ifotest::OpenRaw(set.ifo, options);
    ASSERT_TRUE(ic);
    ASSERT_EQ(ic->streams[1]->codecpar->sample_rate, kRate);

    // The chosen track is the one heard: its sound starts at its own time.
    const std::vector<int16_t> start = ReadPcm(ic.get(), kRate);
    const size_t expected = size_t(track.leadMs) * kRate / 1000;
    const size_t loud = FirstLoud(start);
    EXPECT_GE(loud + 50, expected);
    EXPECT_LT(loud, expected + 450);

    for (const double target : {5.0, 10.0, 2.0}) {
        SCOPED_TRACE("seek to " + std::to_string(target) + " s");
        ASSERT_GE(av_seek_frame(ic.get(), -1, int64_t(target * AV_TIME_BASE), 0), 0);
        const size_t frames = kRate * 3 / 10;
        const std::vector<int16_t> pcm = ReadPcm(ic.get(), frames);
        ASSERT_GE(pcm.size(), 2 * frames);
        // Sound within one picture, and on without a gap.
        EXPECT_LT(FirstLoud(pcm), size_t(kFrameSamples));
        EXPECT_GT(QuietestStretch(pcm, kFrameSamples), 5000.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, IfoTracks, testing::ValuesIn(enginetest::kCodingTracks),
                         [](const testing::TestParamInfo<CodingTrack>& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Stream%02X", info.param.streamId);
                             return std::string(name);
                         });

}  // namespace
